// Parameter values as the host sees them: reading a value at a time as
// JSON, and setting a value from the text a user typed (--param NAME=VALUE).
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "host/Objects.h"

namespace ofxhost {

// The value at a time: a number, a list of numbers, true/false, or text.
nlohmann::json paramValueJson(const Param& param, double time);

// VALUE is a number, a comma list for vectors and colours, true/false, or
// text; a choice takes its index or the text of one of its options.
// Sets the static value, or a key at time when the parameter has keys.
bool setParamFromText(Param& param, const std::string& text, double time, std::string& error);
bool setParamFromJson(Param& param, const nlohmann::json& value, double time, std::string& error);

// Writes numbers: a key at time when atTime is set (or the parameter already
// has keys and animates), otherwise the static value.
void writeParamNumbers(Param& param, const std::vector<double>& values, double time, bool atTime);

// Short type name ("Double", "Choice", …) for messages and JSON.
std::string shortParamType(const std::string& type);

}  // namespace ofxhost
