#pragma once
// The value of one parameter at one time, independent of the host's
// parameter classes: a small tagged value of kind double, int, bool, string,
// vec2, vec3 or vec4 with lenient conversions between the kinds.
//
// Copies are plain member-wise copies: every field travels, so a value never
// carries components or text left over from an earlier assignment.

#include <cstdint>
#include <string>

class ParameterValue {
  public:
    // The tag values are stable: presets and logs refer to them by number.
    enum Type : int32_t {
        DOUBLE = 0,
        INT = 1,
        BOOL = 2,
        STRING = 3,
        VEC2 = 4,
        VEC3 = 5,
        VEC4 = 6,
    };

    ParameterValue();  // the double 0.0
    ParameterValue(double value);
    ParameterValue(int value);
    ParameterValue(bool value);
    ParameterValue(const std::string& value);
    ParameterValue(const char* value);  // null reads as the empty text
    ParameterValue(double x, double y);
    ParameterValue(double x, double y, double z);
    ParameterValue(double x, double y, double z, double w);

    // Numbers read from text take the leading decimal number (white space
    // first is skipped, anything after it ignored); text that does not start
    // with a number, or a number out of range, reads as 0. Vector kinds read
    // as 0 / false.
    double asDouble() const;
    // The double narrowed to the nearest finite float (NaN reads as 0).
    float asFloat() const;
    // Doubles truncate toward zero; NaN reads as 0 and values beyond the int
    // range saturate at its ends.
    int asInt() const;
    // "true"/"True"/"TRUE"/"1" and "false"/"False"/"FALSE"/"0" are the named
    // texts; any other non-empty text is true, the empty text false.
    bool asBool() const;
    // Doubles and vector components in six-decimal fixed notation ("%f"),
    // vectors as "(x, y)", "(x, y, z)" or "(x, y, z, w)".
    std::string asString() const;

    // Write the first two, three or four components narrowed to finite
    // floats as asFloat does, whatever the kind (scalar kinds hold zero
    // components).
    void asVec2(float& x, float& y) const;
    void asVec3(float& x, float& y, float& z) const;
    void asVec4(float& x, float& y, float& z, float& w) const;

    // "double", "int", "bool", "string", "vec2", "vec3", "vec4".
    std::string getType() const;
    int32_t getTypeTag() const { return type; }

    // One component (0..3) of a vector kind; 0 for other indices.
    double component(int index) const;

  private:
    int32_t type = DOUBLE;
    union {
        double d;
        int32_t i;
        bool b;
    } scalar{0.0};
    std::string text;
    double components[4] = {0.0, 0.0, 0.0, 0.0};
};
