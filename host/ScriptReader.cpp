/*
 * Reads a script file under a size limit and parses it as JSON while tracking nesting depth. Parse
 * failures become line-and-column messages instead of library exceptions. The same file provides
 * the typed field readers that actions use to take optional numbers, whole numbers, flags, text
 * and pixel scales from an action object. An absent key is always success and leaves the output
 * unchanged. The number, integer, flag and text readers return false with an error naming the
 * field, while pixelScaleField just returns false.
 */
#include "host/ScriptReader.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace ofxhost {

using nlohmann::json;

namespace {

// Stream formatting prints bounds compactly, e.g. 60000 rather than the 60000.000000 that
// std::to_string gives.
std::string numberText(double v) {
    std::ostringstream s;
    s << v;
    return s.str();
}

// Where a syntax error is (line and column, counted from 1) and what the
// parser expected there.
std::string syntaxErrorText(const std::string& text, const json::parse_error& e) {
    // e.byte counts the failing byte from 1, so byte - 1 is the offset before which lines and
    // columns are counted, clamped to the text length.
    const size_t at = std::min<size_t>(e.byte > 0 ? e.byte - 1 : 0, text.size());
    size_t line = 1, column = 1;
    for (size_t i = 0; i < at; ++i) {
        if (text[i] == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
    // The library's message ends in what it found and what it expected.
    std::string what = e.what();
    // Keeps only the text after the first ": " that follows "parse error", dropping the library's
    // own position prefix; with no such separator the whole message stays.
    const size_t detail = what.find(": ", what.find("parse error"));
    what = detail == std::string::npos ? what : what.substr(detail + 2);
    return "line " + std::to_string(line) + ", column " + std::to_string(column) + ": " + what;
}

}  // namespace

// Checks the size first, then parses with a callback that records the deepest nesting seen; past
// the limit the callback returns false, so the parser discards that value instead of keeping it.
bool parseScript(const std::string& text, json& out, std::string& error) {
    if (text.size() > static_cast<size_t>(kMaxScriptBytes))
        return error = "is " + std::to_string(text.size()) + " bytes, more than the " +
                       std::to_string(kMaxScriptBytes) + " a script may have",
               false;
    // The parser itself keeps no recursion, but copying, comparing and
    // writing a tree do: depth is checked while parsing, before anything
    // walks the tree.
    int deepest = 0;
    const auto depthOf = [&deepest](int depth, json::parse_event_t, json&) {
        deepest = std::max(deepest, depth);
        return deepest <= kMaxScriptDepth;
    };
    json parsed;
    try {
        // The third argument makes syntax errors throw, so they reach the catch blocks rather than
        // yielding a discarded value.
        parsed = json::parse(text, depthOf, true);
    } catch (const json::parse_error& e) {
        return error = "is not valid JSON: " + syntaxErrorText(text, e), false;
    } catch (const json::exception&) {
        // A number too large for a double (out_of_range 406) is thrown as
        // its own kind; its text would quote the script's bytes.
        return error = "is not valid JSON: a number is beyond the range of a double", false;
    }
    // The callback only discards over-deep values; this turns any such depth into an error, e.g.
    // 65 nested lists against kMaxScriptDepth of 64.
    if (deepest > kMaxScriptDepth)
        return error = "is nested deeper than " + std::to_string(kMaxScriptDepth) + " levels", false;
    // A discarded root or any root that is not an object, such as a list, is refused.
    if (parsed.is_discarded() || !parsed.is_object()) return error = "is not a JSON object", false;
    out = std::move(parsed);
    return true;
}

// Checks that the path is a regular file within the size limit before opening it, so a directory
// or an oversized file fails without being read.
bool readScript(const std::string& path, json& out, std::string& error) {
    const std::string what = "cannot read script '" + path + "'";
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return error = what + " (not a regular file)", false;
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec) return error = what + " (" + ec.message() + ")", false;
    if (size > static_cast<std::uintmax_t>(kMaxScriptBytes))
        return error = what + ": it is " + std::to_string(size) + " bytes, larger than the " +
                       std::to_string(kMaxScriptBytes) + " a script may have",
               false;
    std::ifstream file(path, std::ios::binary);
    if (!file) return error = what, false;
    // Reads the whole file in binary mode, so bytes are kept as they are; bad() catches a read
    // that failed partway.
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (file.bad()) return error = what, false;
    // parseScript's messages start with a verb ("is not valid JSON..."), so prefixing the script's
    // path gives a full sentence.
    if (!parseScript(text, out, error)) return error = "script '" + path + "' " + error, false;
    return true;
}

// Integer literals pass too, since is_number covers them and get<double> converts them.
bool numberField(const json& a, const char* key, double lo, double hi, double& out, std::string& error) {
    const auto it = a.find(key);
    if (it == a.end()) return true;
    if (!it->is_number()) return error = std::string("\"") + key + "\" must be a number", false;
    const double v = it->get<double>();
    if (!std::isfinite(v) || v < lo || v > hi)
        return error = std::string("\"") + key + "\" must be between " + numberText(lo) + " and " + numberText(hi) +
                       ", got " + numberText(v),
               false;
    out = v;
    return true;
}

bool intValue(const json& v, const std::string& what, long long lo, long long hi, int& out, std::string& error) {
    // Whole means an integer literal or a finite float with no fraction, so 3.0 is accepted and
    // 3.5 rejected.
    const bool integral = v.is_number_integer() || (v.is_number_float() && std::isfinite(v.get<double>()) &&
                                                    v.get<double>() == std::floor(v.get<double>()));
    if (!integral) return error = what + " must be a whole number", false;
    // Bounds are compared as doubles; e.g. 2.0 checked against [1, 4] passes and is stored as 2.
    const double d = v.get<double>();
    if (d < static_cast<double>(lo) || d > static_cast<double>(hi))
        return error =
                   what + " must be between " + std::to_string(lo) + " and " + std::to_string(hi) + ", got " + v.dump(),
               false;
    out = static_cast<int>(d);
    return true;
}

bool intField(const json& a, const char* key, long long lo, long long hi, int& out, std::string& error) {
    const auto it = a.find(key);
    if (it == a.end()) return true;
    return intValue(*it, std::string("\"") + key + "\"", lo, hi, out, error);
}

bool flagField(const json& a, const char* key, bool& out, std::string& error) {
    const auto it = a.find(key);
    if (it == a.end()) return true;
    if (!it->is_boolean()) return error = std::string("\"") + key + "\" must be true or false", false;
    out = it->get<bool>();
    return true;
}

bool textField(const json& a, const char* key, std::string& out, std::string& error) {
    const auto it = a.find(key);
    if (it == a.end()) return true;
    if (!it->is_string()) return error = std::string("\"") + key + "\" must be text", false;
    out = it->get<std::string>();
    return true;
}

// Both scales are reset to 1 before looking, so an absent key or a rejected shape leaves 1, 1;
// each number must be finite, above 0 and at most 1e6.
bool pixelScaleField(const json& a, double out[2]) {
    out[0] = out[1] = 1.0;
    auto it = a.find("pixelScale");
    if (it == a.end()) return true;
    const auto usable = [](const json& v) {
        return v.is_number() && std::isfinite(v.get<double>()) && v.get<double>() > 0 && v.get<double>() <= 1e6;
    };
    if (usable(*it)) {
        out[0] = out[1] = it->get<double>();
        return true;
    }
    if (it->is_array() && it->size() == 2 && usable((*it)[0]) && usable((*it)[1])) {
        out[0] = (*it)[0].get<double>();
        out[1] = (*it)[1].get<double>();
        return true;
    }
    return false;
}

}  // namespace ofxhost
