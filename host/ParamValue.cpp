/*
 * Converts between a parameter's stored value and what users and JSON supply. setParamFromText
 * dispatches on the parameter's kind (text, valueless, boolean, choice, or a fixed number of
 * numeric components), validates the input and passes numbers to writeParamNumbers;
 * setParamFromJson first renders JSON into that same text form. Numbers set through these
 * functions are stored by writeParamNumbers, which pads or cuts to the component count, rounds
 * integers, clamps to the declared range, chooses between a key and the static value, and
 * refreshes the animating property. paramValueJson reads values back at a given time.
 */
#include "host/ParamValue.h"

#include "host/CommandLine.h"

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <sstream>

#include "ofxParam.h"

namespace ofxhost {

namespace {

// Accepts a string only when strtod reads all of it as one finite number, with spaces allowed
// around it: " 5 " passes, while "5x", "", "inf" and "1e999" (ERANGE) fail.
bool parseNumber(const std::string& s, double& v) {
    const char* b = s.c_str();
    while (*b == ' ') ++b;
    char* end = nullptr;
    errno = 0;
    v = std::strtod(b, &end);
    if (end == b || errno == ERANGE) return false;
    while (*end == ' ') ++end;
    return *end == 0 && std::isfinite(v);
}

// getline drops a trailing empty field, so one is added back: "1,2," gives three items and ""
// gives none, which the component-count check then rejects.
std::vector<std::string> splitComma(const std::string& text) {
    std::vector<std::string> out;
    std::stringstream ss(text);
    std::string item;
    while (std::getline(ss, item, ',')) out.push_back(item);
    if (!text.empty() && text.back() == ',') out.push_back("");
    return out;
}

bool isBoolean(const Param& p) { return p.type == kOfxParamTypeBoolean; }
bool isChoice(const Param& p) { return p.type == kOfxParamTypeChoice; }

}  // namespace

// Strips the prefix only when the type starts with it; other strings come back unchanged.
std::string shortParamType(const std::string& type) {
    const std::string prefix = "OfxParamType";
    return type.rfind(prefix, 0) == 0 ? type.substr(prefix.size()) : type;
}

// Text parameters return their text and valueless ones (zero components) return null. For a
// boolean, a non-zero first number is true. Integer kinds are rounded to the nearest whole number;
// one component gives a bare number and more give an array.
nlohmann::json paramValueJson(const Param& p, double time) {
    if (p.kind.text) return p.text;
    if (p.kind.components == 0) return nullptr;
    const std::vector<double> v = p.numbersAt(time);
    if (isBoolean(p)) return !v.empty() && v[0] != 0.0;
    if (v.size() == 1) {
        if (p.kind.integer) return static_cast<long long>(std::llround(v[0]));
        return v[0];
    }
    nlohmann::json a = nlohmann::json::array();
    for (double x : v) {
        if (p.kind.integer)
            a.push_back(static_cast<long long>(std::llround(x)));
        else
            a.push_back(x);
    }
    return a;
}

void writeParamNumbers(Param& p, const std::vector<double>& values, double time, bool atTime) {
    // Short input is padded with zeros and long input cut, so {5} for a three-component parameter
    // becomes {5, 0, 0}.
    std::vector<double> v = values;
    v.resize(p.kind.components, 0.0);
    if (p.kind.integer)
        for (double& x : v) x = std::round(x);
    // As hosts do, a value is held within the declared minimum and maximum,
    // whoever sets it.
    if (p.props.find(kOfxParamPropMin) && p.props.find(kOfxParamPropMax)) {
        for (size_t i = 0; i < v.size(); ++i) {
            // Bounds are read per component, with a missing one defaulting to ±DBL_MAX; an
            // inverted pair (min > max) leaves that component unclamped.
            const double lo = p.props.getDouble(kOfxParamPropMin, static_cast<int>(i), -DBL_MAX);
            const double hi = p.props.getDouble(kOfxParamPropMax, static_cast<int>(i), DBL_MAX);
            if (lo <= hi) v[i] = std::clamp(v[i], lo, hi);
        }
    }
    const bool animates = p.props.getInt(kOfxParamPropAnimates, 0, 0) != 0;
    // A key is written only for an animating parameter that is set at a time or already has keys;
    // in every other case the static value changes and any existing keys stay.
    if (animates && (atTime || !p.curve.empty())) {
        p.curve.setKey(time, v);
    } else {
        p.value = v;
    }
    // The animating property always follows whether keys exist after the write.
    p.props.defineInt(kOfxParamPropIsAnimating, {p.curve.empty() ? 0 : 1}, true, 1);
}

bool setParamFromText(Param& p, const std::string& text, double time, std::string& error) {
    // Built before the dispatch, so every validation error shares one prefix naming the text, the
    // parameter and its type.
    const std::string what =
        "bad value " + quoteValue(text) + " for parameter '" + p.name + "' (" + shortParamType(p.type) + "): ";
    if (p.kind.text) {
        p.text = text;
        return true;
    }
    if (p.kind.components == 0) {
        if (p.type == kOfxParamTypePushButton) return true;  // pressing it is the change itself
        error = "parameter '" + p.name + "' (" + shortParamType(p.type) + ") has no value to set";
        return false;
    }
    if (isBoolean(p)) {
        double v = 0;
        // Words are matched exactly and are case sensitive; a number must be exactly 0 or 1, so
        // "1.0" passes and "2" fails.
        if (text == "true" || text == "on" || text == "yes")
            v = 1;
        else if (text == "false" || text == "off" || text == "no")
            v = 0;
        else if (!parseNumber(text, v) || (v != 0 && v != 1))
            return error = what + "expected true or false", false;
        writeParamNumbers(p, {v}, time, false);
        return true;
    }
    if (isChoice(p)) {
        const std::vector<std::string> options = p.props.getStrings(kOfxParamPropChoiceOption);
        double v = 0;
        // Numeric text is taken as the index; otherwise the last option with equal text wins, so
        // with options {a, b} the inputs "b" and "1" are the same.
        if (!parseNumber(text, v)) {
            int found = -1;
            for (size_t i = 0; i < options.size(); ++i)
                if (options[i] == text) found = static_cast<int>(i);
            if (found < 0) return error = what + "not an option index or option text", false;
            v = found;
        }
        // The index must be whole and within the options, so a choice with no options refuses
        // every value.
        if (v != std::floor(v) || v < 0 || v >= static_cast<double>(options.size()))
            return error = what + "option index must be 0 to " + std::to_string(static_cast<int>(options.size()) - 1),
                   false;
        writeParamNumbers(p, {v}, time, false);
        return true;
    }
    // Every other kind needs exactly one number per component, e.g. "1,2,3" for three components;
    // integer kinds refuse fractions rather than rounding them.
    const std::vector<std::string> items = splitComma(text);
    if (static_cast<int>(items.size()) != p.kind.components)
        return error = what + "expected " + std::to_string(p.kind.components) + " comma-separated number(s)", false;
    std::vector<double> v(items.size());
    for (size_t i = 0; i < items.size(); ++i) {
        if (!parseNumber(items[i], v[i])) return error = what + quoteValue(items[i]) + " is not a number", false;
        if (p.kind.integer && v[i] != std::floor(v[i])) return error = what + "expected whole numbers", false;
    }
    writeParamNumbers(p, v, time, false);
    return true;
}

// Non-string values are rendered as text and parsed again, so JSON input meets the same checks as
// typed input; 17 significant digits make each double round-trip exactly.
bool setParamFromJson(Param& p, const nlohmann::json& value, double time, std::string& error) {
    if (value.is_string()) return setParamFromText(p, value.get<std::string>(), time, error);
    if (value.is_boolean()) return setParamFromText(p, value.get<bool>() ? "true" : "false", time, error);
    if (value.is_number()) {
        std::ostringstream s;
        s.precision(17);
        s << value.get<double>();
        return setParamFromText(p, s.str(), time, error);
    }
    if (value.is_array()) {
        std::ostringstream s;
        s.precision(17);
        for (size_t i = 0; i < value.size(); ++i) {
            if (!value[i].is_number())
                return error = "bad value for parameter '" + p.name + "': list items must be numbers", false;
            s << (i ? "," : "") << value[i].get<double>();
        }
        return setParamFromText(p, s.str(), time, error);
    }
    // null is accepted only for a push button, which has no value to store.
    if (value.is_null() && p.type == kOfxParamTypePushButton) return true;
    error = "bad value for parameter '" + p.name + "'";
    return false;
}

}  // namespace ofxhost
