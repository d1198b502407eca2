/*
 * Implements the tagged parameter value. Each constructor with an argument sets the tag and fills
 * one store: the scalar union, the text or the four components. The scalar and string readers
 * switch on the tag to convert from that store. Text is parsed and doubles are printed with
 * from_chars and to_chars, so the results never depend on the process locale. The vector readers
 * ignore the tag and read the components directly; these stay zero for scalar kinds. Narrowing to
 * float or int goes through toFiniteFloat and truncateToInt.
 */
#include "core/ParameterValue.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

#include "core/NumericNarrowing.h"

namespace {

// The six blanks that isspace finds in the C locale, tested directly so the host's locale cannot
// change what is skipped.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Start of the number in text: leading white space skipped. A '+' sign is
// skipped too (from_chars only takes '-'); plusSeen tells whether a '+' was
// seen so that "+-1" stays invalid.
const char* numberStart(const std::string& text, bool& plusSeen) {
    // Example: for "  +-1" the blanks and the '+' are passed over, plusSeen becomes true and the
    // returned pointer rests on '-'.
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end && isSpace(*p)) ++p;
    plusSeen = false;
    if (p < end && *p == '+') {
        plusSeen = true;
        ++p;
    }
    return p;
}

// Leading decimal number of the text; 0.0 when there is none or it is out
// of range. Locale-independent, and "inf"/"nan"/hex forms are not numbers.
double leadingDouble(const std::string& text) {
    bool plusSeen = false;
    const char* p = numberStart(text, plusSeen);
    const char* end = text.data() + text.size();
    const char* q = p;
    // The '-' is stepped over only to test what follows it; from_chars still starts at p and reads
    // the sign itself. After a '+' the '-' stays in place, so "+-1" fails the test below.
    if (q < end && *q == '-' && !plusSeen) ++q;
    // A decimal number begins with a digit, or with '.' and a digit.
    if (!(q < end && (isDigit(*q) || (*q == '.' && q + 1 < end && isDigit(q[1]))))) return 0.0;
    double value = 0.0;
    // General format takes fixed or exponent forms and stops at the first character that cannot
    // continue the number: "  12.5kg" reads as 12.5 and "0x1A" reads as 0.
    auto result = std::from_chars(p, end, value, std::chars_format::general);
    // A value beyond the double range, such as "1e999", gives result_out_of_range and reads as 0.0
    // rather than infinity.
    if (result.ec != std::errc()) return 0.0;
    return value;
}

// Leading base-10 integer of the text; 0 when there is none or it does not
// fit an int.
int leadingInt(const std::string& text) {
    bool plusSeen = false;
    const char* p = numberStart(text, plusSeen);
    const char* end = text.data() + text.size();
    // from_chars for integers accepts a leading '-' but not '+', so without this test "+-1" would
    // read as -1.
    if (plusSeen && p < end && *p == '-') return 0;
    int value = 0;
    // Reading stops at the first non-digit: "12.9" gives 12 and " -7px" gives -7.
    auto result = std::from_chars(p, end, value, 10);
    // Text with no digits, or a value such as "99999999999" that is beyond int, reads as 0.
    if (result.ec != std::errc()) return 0;
    return value;
}

// "%f" of the C locale, whatever locale the host process runs in.
std::string fixed6(double value) {
    char buffer[400];  // the largest double needs 309 digits + 7
    // Six fixed decimals, as "%f" prints them: 1.5 gives "1.500000" and -0.25 gives "-0.250000".
    auto result = std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::fixed, 6);
    if (result.ec != std::errc()) return std::string();
    return std::string(buffer, result.ptr);
}

// The number of meaningful components of a vector tag, which bounds the asString loop; 0 for every
// other tag.
int vectorSize(int32_t type) {
    switch (type) {
        case ParameterValue::VEC2:
            return 2;
        case ParameterValue::VEC3:
            return 3;
        case ParameterValue::VEC4:
            return 4;
        default:
            return 0;
    }
}

}  // namespace

ParameterValue::ParameterValue() = default;

ParameterValue::ParameterValue(double value) : type(DOUBLE) { scalar.d = value; }

ParameterValue::ParameterValue(int value) : type(INT) { scalar.i = value; }

ParameterValue::ParameterValue(bool value) : type(BOOL) { scalar.b = value; }

ParameterValue::ParameterValue(const std::string& value) : type(STRING), text(value) {}

ParameterValue::ParameterValue(const char* value) : type(STRING), text(value ? value : "") {}

// The unused components stay 0.0, so asVec4 on a vec2 writes z = w = 0.
ParameterValue::ParameterValue(double x, double y) : type(VEC2), components{x, y, 0.0, 0.0} {}

ParameterValue::ParameterValue(double x, double y, double z) : type(VEC3), components{x, y, z, 0.0} {}

ParameterValue::ParameterValue(double x, double y, double z, double w) : type(VEC4), components{x, y, z, w} {}

double ParameterValue::asDouble() const {
    switch (type) {
        case DOUBLE:
            return scalar.d;
        case INT:
            return static_cast<double>(scalar.i);
        case BOOL:
            return scalar.b ? 1.0 : 0.0;
        case STRING:
            return leadingDouble(text);
        default:
            return 0.0;
    }
}

float ParameterValue::asFloat() const { return toFiniteFloat(asDouble()); }

int ParameterValue::asInt() const {
    switch (type) {
        case DOUBLE:
            return truncateToInt(scalar.d);
        case INT:
            return scalar.i;
        case BOOL:
            return scalar.b ? 1 : 0;
        case STRING:
            return leadingInt(text);
        default:
            return 0;
    }
}

bool ParameterValue::asBool() const {
    switch (type) {
        case DOUBLE:
            // Any non-zero double is true, NaN included, since NaN compares unequal to 0.0.
            return scalar.d != 0.0;
        case INT:
            return scalar.i != 0;
        case BOOL:
            return scalar.b;
        case STRING:
            if (text == "true" || text == "True" || text == "TRUE" || text == "1") return true;
            if (text == "false" || text == "False" || text == "FALSE" || text == "0") return false;
            // Text outside the named forms falls back on emptiness: "yes", " " and "0.0" all read
            // as true.
            return !text.empty();
        default:
            return false;
    }
}

std::string ParameterValue::asString() const {
    switch (type) {
        case DOUBLE:
            return fixed6(scalar.d);
        case INT:
            return std::to_string(scalar.i);
        case BOOL:
            // Both texts are among the ones asBool names, so a bool comes back unchanged through
            // its string.
            return scalar.b ? "true" : "false";
        case STRING:
            return text;
        case VEC2:
        case VEC3:
        case VEC4: {
            std::string out = "(";
            // Example: a VEC3 of 1, 2, 3 gives "(1.000000, 2.000000, 3.000000)".
            for (int k = 0; k < vectorSize(type); ++k) {
                if (k > 0) out += ", ";
                out += fixed6(components[k]);
            }
            out += ")";
            return out;
        }
        default:
            return std::string();
    }
}

void ParameterValue::asVec2(float& x, float& y) const {
    // Reads the stored components whatever the tag, so a scalar or string value writes zeros here.
    x = toFiniteFloat(components[0]);
    y = toFiniteFloat(components[1]);
}

void ParameterValue::asVec3(float& x, float& y, float& z) const {
    asVec2(x, y);
    z = toFiniteFloat(components[2]);
}

void ParameterValue::asVec4(float& x, float& y, float& z, float& w) const {
    asVec3(x, y, z);
    w = toFiniteFloat(components[3]);
}

std::string ParameterValue::getType() const {
    switch (type) {
        case DOUBLE:
            return "double";
        case INT:
            return "int";
        case BOOL:
            return "bool";
        case STRING:
            return "string";
        case VEC2:
            return "vec2";
        case VEC3:
            return "vec3";
        case VEC4:
            return "vec4";
        default:
            return "unknown";
    }
}

double ParameterValue::component(int index) const {
    // The bounds are the array's size, not the kind's width: component(3) of a vec2 returns its
    // zero fourth slot.
    if (index < 0 || index > 3) return 0.0;
    return components[index];
}
