// Reading a run script and the typed, range-checked fields of its actions.
// Every field of the wrong JSON type or out of range is an error naming the
// field, never a library exception or a silently converted number.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace ofxhost {

// Scripts nest objects and lists no deeper than this.
constexpr int kMaxScriptDepth = 64;
// Scripts are files of at most this many bytes.
constexpr long long kMaxScriptBytes = 64ll << 20;
// Times (frames) a script may name, either side of 0.
constexpr double kMaxScriptTime = 1e9;
// Coordinates (probes, windows) a script may name, either side of 0.
constexpr int kMaxScriptCoordinate = 1 << 20;

// Parses the script text: a JSON object within the depth limit.
bool parseScript(const std::string& text, nlohmann::json& out, std::string& error);
// Reads and parses a script file (a regular file within the size limit).
bool readScript(const std::string& path, nlohmann::json& out, std::string& error);

// Optional fields: absent leaves out unchanged; present but of the wrong type
// or beyond [lo, hi] (or not finite) is an error naming the field.
bool numberField(const nlohmann::json& a, const char* key, double lo, double hi, double& out, std::string& error);
bool intField(const nlohmann::json& a, const char* key, long long lo, long long hi, int& out, std::string& error);
bool flagField(const nlohmann::json& a, const char* key, bool& out, std::string& error);
bool textField(const nlohmann::json& a, const char* key, std::string& out, std::string& error);
// "pixelScale": a number or [sx, sy], each above 0 (default 1, 1). False
// when present and of another shape.
bool pixelScaleField(const nlohmann::json& a, double out[2]);
// One integer in [lo, hi] (an element of a list field, named by what).
bool intValue(const nlohmann::json& v, const std::string& what, long long lo, long long hi, int& out,
              std::string& error);

}  // namespace ofxhost
