/*
 * Converts preset numbers to and from text with to_chars and from_chars, which ignore the process
 * locale. Reading skips leading white space and accepts one leading '+'. It then rejects
 * unparsable, out-of-range and non-finite values. readPresetFloat also requires the value to fit a
 * float.
 */
#include "presets/PresetNumberText.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Start of the number: white space skipped, and a '+' sign, which
// from_chars does not take (a '-' after it stays invalid).
const char* numberStart(const std::string& text, bool& plusSeen) {
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end && isSpace(*p)) ++p;
    // For "  +2.5" the returned pointer is at "2.5" and plusSeen is true.
    plusSeen = p < end && *p == '+';
    if (plusSeen) ++p;
    return p;
}

}  // namespace

std::string formatPresetNumber(double value) {
    char buffer[64];
    // With 10 significant digits, 1.0/3 gives "0.3333333333" and 0.5 gives "0.5".
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 10);
    return std::string(buffer, result.ptr);
}

bool readPresetDouble(const std::string& text, double& value, std::string& error) {
    bool plusSeen = false;
    const char* p = numberStart(text, plusSeen);
    const char* end = text.data() + text.size();
    // Without this, "+-1" would read as -1, because from_chars accepts the '-' left after the '+'.
    if (plusSeen && p < end && *p == '-') {
        error = "no number in '" + text + "'";
        return false;
    }
    double parsed = 0.0;
    // result.ptr is not checked, so "1.5abc" reads as 1.5.
    auto result = std::from_chars(p, end, parsed, std::chars_format::general);
    if (result.ec == std::errc::invalid_argument) {
        error = "no number in '" + text + "'";
        return false;
    }
    if (result.ec == std::errc::result_out_of_range) {
        error = "number out of range in '" + text + "'";
        return false;
    }
    // from_chars in general format accepts "inf" and "nan"; both are refused here.
    if (!std::isfinite(parsed)) {
        error = "not a finite number: '" + text + "'";
        return false;
    }
    value = parsed;
    return true;
}

bool readPresetFloat(const std::string& text, double& value, std::string& error) {
    double parsed = 0.0;
    if (!readPresetDouble(text, parsed, error)) return false;
    // For example, 1e39 is a finite double but exceeds the float maximum of about 3.4e38, so it is
    // refused.
    if (std::fabs(parsed) > static_cast<double>(std::numeric_limits<float>::max())) {
        error = "number out of range in '" + text + "'";
        return false;
    }
    value = parsed;
    return true;
}

bool readPresetInt(const std::string& text, int& value, std::string& error) {
    bool plusSeen = false;
    const char* p = numberStart(text, plusSeen);
    const char* end = text.data() + text.size();
    if (plusSeen && p < end && *p == '-') {
        error = "no number in '" + text + "'";
        return false;
    }
    int parsed = 0;
    // Integer parsing stops at a decimal point, so "2.7" reads as 2.
    auto result = std::from_chars(p, end, parsed, 10);
    if (result.ec == std::errc::invalid_argument) {
        error = "no number in '" + text + "'";
        return false;
    }
    if (result.ec == std::errc::result_out_of_range) {
        error = "number out of range in '" + text + "'";
        return false;
    }
    value = parsed;
    return true;
}
