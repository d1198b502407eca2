/*
 * Pins down how ParameterValue holds one kind (double, int, bool, string, or a vector of two to
 * four components) and converts between kinds. Text reads as its leading number, doubles narrow to
 * ints and floats by clamping, text output uses fixed notation, and numbers ignore the process
 * locale. The narrowing helpers toFiniteFloat and frameNumberAt are held to the same ranges as the
 * value's own accessors.
 */
#include "core/ParameterValue.h"
#include "core/NumericNarrowing.h"

#include <clocale>
#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

namespace {

TEST(ParameterValue, KindsAndTypeNames) {
    EXPECT_EQ(ParameterValue().getType(), "double");
    EXPECT_EQ(ParameterValue().asDouble(), 0.0);
    EXPECT_EQ(ParameterValue(1.5).getType(), "double");
    EXPECT_EQ(ParameterValue(3).getType(), "int");
    EXPECT_EQ(ParameterValue(true).getType(), "bool");
    EXPECT_EQ(ParameterValue(std::string("x")).getType(), "string");
    EXPECT_EQ(ParameterValue("x").getType(), "string");
    // A null C string is held as an empty string.
    EXPECT_EQ(ParameterValue(static_cast<const char*>(nullptr)).asString(), "");
    EXPECT_EQ(ParameterValue(1.0, 2.0).getType(), "vec2");
    EXPECT_EQ(ParameterValue(1.0, 2.0, 3.0).getType(), "vec3");
    EXPECT_EQ(ParameterValue(1.0, 2.0, 3.0, 4.0).getType(), "vec4");
}

TEST(ParameterValue, TextToNumbers) {
    struct Case {
        const char* text;
        double asDouble;
        int asInt;
    };
    // Leading whitespace is skipped, the leading number is read and the rest ignored. The double
    // and the int are parsed separately, so "1e3x" reads 1000 as a double but only the "1" as an
    // int. inf, nan and out-of-range results read as 0.
    const Case cases[] = {
        {"3.7abc", 3.7, 3},
        {"  \t-2.5 rest", -2.5, -2},
        {"+4", 4.0, 4},
        {".5", 0.5, 0},
        {"1e3x", 1000.0, 1},
        {"abc", 0.0, 0},
        {"", 0.0, 0},
        {"+-1", 0.0, 0},
        {"inf", 0.0, 0},
        {"nan", 0.0, 0},
        {"1e999", 0.0, 1},                  // double out of range; int reads the "1"
        {"99999999999", 99999999999.0, 0},  // int out of range
    };
    for (const Case& c : cases) {
        ParameterValue v(std::string(c.text));
        EXPECT_DOUBLE_EQ(v.asDouble(), c.asDouble) << '"' << c.text << '"';
        EXPECT_EQ(v.asInt(), c.asInt) << '"' << c.text << '"';
    }
}

TEST(ParameterValue, TextToBool) {
    // Only the spellings of false and 0 below, and the empty string, read as false; any other
    // text, even a single space, is true.
    for (const char* t : {"true", "True", "TRUE", "1", "yes", "anything", " "})
        EXPECT_TRUE(ParameterValue(t).asBool()) << t;
    for (const char* t : {"false", "False", "FALSE", "0", ""})
        EXPECT_FALSE(ParameterValue(t).asBool()) << '"' << t << '"';
}

TEST(ParameterValue, ScalarConversions) {
    // Doubles truncate toward zero: -2.9 gives -2, not -3.
    EXPECT_EQ(ParameterValue(-2.9).asInt(), -2);
    EXPECT_EQ(ParameterValue(2.9).asInt(), 2);
    EXPECT_TRUE(ParameterValue(0.25).asBool());
    EXPECT_FALSE(ParameterValue(0.0).asBool());
    EXPECT_EQ(ParameterValue(7).asDouble(), 7.0);
    EXPECT_TRUE(ParameterValue(-1).asBool());
    EXPECT_EQ(ParameterValue(true).asInt(), 1);
    EXPECT_EQ(ParameterValue(true).asDouble(), 1.0);
    EXPECT_EQ(ParameterValue(false).asString(), "false");
    EXPECT_EQ(ParameterValue(-12).asString(), "-12");
    EXPECT_FLOAT_EQ(ParameterValue(0.1).asFloat(), 0.1f);
    // Doubles outside the int range or NaN never reach undefined behaviour.
    EXPECT_EQ(ParameterValue(1e20).asInt(), std::numeric_limits<int>::max());
    EXPECT_EQ(ParameterValue(-1e20).asInt(), std::numeric_limits<int>::min());
    EXPECT_EQ(ParameterValue(std::nan("")).asInt(), 0);
    // Vector kinds read as zero scalars.
    EXPECT_EQ(ParameterValue(1.0, 2.0).asDouble(), 0.0);
    EXPECT_EQ(ParameterValue(1.0, 2.0).asInt(), 0);
    EXPECT_FALSE(ParameterValue(1.0, 2.0).asBool());
}

// Values handed to kernels as floats or ints are always finite and in range:
// a double beyond the float range would arrive as an infinity (and its
// conversion is undefined behaviour).
TEST(NumericNarrowing, FloatsAndFrameNumbersStayInRange) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const float fmax = std::numeric_limits<float>::max();
    struct Case {
        double value;
        float asFloat;
    } cases[] = {
        {0.25, 0.25f},   {-3.5, -3.5f}, {3e38, 3e38f}, {3e39, fmax},
        {-1e308, -fmax}, {inf, fmax},   {-inf, -fmax}, {nan, 0.0f},
    };
    // Each value goes through three paths: the free helper, the scalar accessor and all four
    // vector components. Each one clamps to the float range and maps NaN to 0.
    for (const Case& c : cases) {
        EXPECT_EQ(toFiniteFloat(c.value), c.asFloat) << c.value;
        EXPECT_EQ(ParameterValue(c.value).asFloat(), c.asFloat) << c.value;
        float x = 1, y = 1, z = 1, w = 1;
        ParameterValue(c.value, c.value, c.value, c.value).asVec4(x, y, z, w);
        EXPECT_TRUE(x == c.asFloat && y == c.asFloat && z == c.asFloat && w == c.asFloat) << c.value;
    }
    // Time in seconds maps to a frame at 24 per second (1.5 gives 36, -1 gives -24); results past
    // the int range clamp, and NaN gives 0.
    struct Frame {
        double time;
        int frameNumber;
    } frames[] = {{0.0, 0},
                  {1.5, 36},
                  {-1.0, -24},
                  {1e9, std::numeric_limits<int>::max()},
                  {-1e9, std::numeric_limits<int>::min()},
                  {nan, 0}};
    for (const Frame& f : frames) EXPECT_EQ(frameNumberAt(f.time), f.frameNumber) << f.time;
}

TEST(ParameterValue, FixedNotationText) {
    EXPECT_EQ(ParameterValue(0.5).asString(), "0.500000");
    EXPECT_EQ(ParameterValue(-1.0 / 3.0).asString(), "-0.333333");
    EXPECT_EQ(ParameterValue(1.0, 2.0).asString(), "(1.000000, 2.000000)");
    EXPECT_EQ(ParameterValue(1.0, 2.0, 3.5).asString(), "(1.000000, 2.000000, 3.500000)");
    EXPECT_EQ(ParameterValue(0.0, 0.25, 0.5, 1.0).asString(), "(0.000000, 0.250000, 0.500000, 1.000000)");
    // 1e300 in fixed notation has 301 integer digits, then the point and six decimals: 308
    // characters.
    EXPECT_EQ(ParameterValue(1e300).asString().size(), 301u + 7u);
}

TEST(ParameterValue, NumbersIgnoreTheProcessLocale) {
    // Hosts may switch LC_NUMERIC to a locale with a decimal comma.
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    // The name is copied before switching because the string setlocale returns may be overwritten
    // by its next call.
    std::string saved = previous ? previous : "C";
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8") && !std::setlocale(LC_NUMERIC, "fr_FR.UTF-8"))
        GTEST_SKIP() << "no locale with a decimal comma installed";
    EXPECT_EQ(ParameterValue(0.5).asString(), "0.500000");
    EXPECT_DOUBLE_EQ(ParameterValue("3.7").asDouble(), 3.7);
    std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(ParameterValue, VectorAccessorsAndCopies) {
    float x = -1, y = -1, z = -1, w = -1;
    ParameterValue(1.0, 2.0, 3.0).asVec4(x, y, z, w);
    EXPECT_EQ(x, 1.0f);
    EXPECT_EQ(y, 2.0f);
    EXPECT_EQ(z, 3.0f);
    EXPECT_EQ(w, 0.0f);  // components a kind does not use are 0
    // A scalar kind fills vector outputs with zeros, not with its value.
    ParameterValue(5.0).asVec2(x, y);
    EXPECT_EQ(x, 0.0f);
    EXPECT_EQ(y, 0.0f);

    // Assigning a value of another kind replaces every field: nothing of the
    // earlier vector or text survives.
    ParameterValue v(9.0, 8.0, 7.0, 6.0);
    v = ParameterValue(2);
    v.asVec4(x, y, z, w);
    EXPECT_EQ(x + y + z + w, 0.0f);
    ParameterValue s("some text");
    s = ParameterValue(0.5);
    EXPECT_EQ(s.asString(), "0.500000");
    ParameterValue copy(v);
    EXPECT_EQ(copy.getType(), "int");
    EXPECT_EQ(copy.asInt(), 2);
    // The copy keeps the int kind with zeroed vector components.
    EXPECT_EQ(copy.component(0), 0.0);
}

}  // namespace
