/*
 * Each test builds a parameter with make, which gives it a type's default properties and, for
 * choices, three options before setting its value from the default. Values then go in as
 * command-line text or as numbers at a time, and come back out as JSON at a time. The tests check
 * how text is parsed for each type, why bad text is refused, and how static values, keyframes and
 * the animates property interact.
 */
#include <gtest/gtest.h>

#include "host/Objects.h"
#include "host/ParamValue.h"
#include "ofxParam.h"

using namespace ofxhost;

namespace {
// The three choice options make 0 to 2 the valid indices, which the refusal case for "3" depends
// on.
std::unique_ptr<Param> make(const char* type) {
    auto p = std::make_unique<Param>(nullptr, "p", type);
    p->defineDefaults();
    if (std::string(type) == kOfxParamTypeChoice)
        p->props.defineString(kOfxParamPropChoiceOption, {"Zero", "One", "Two"});
    p->initialiseFromDefault();
    return p;
}
}  // namespace

// Choice text may be an index or an option label, so "One" reads as 1. Boolean "0" reads as false.
// Multi-dimensional types split on commas and allow a space after one, while a string keeps its
// commas as they are. Doubles in arrays come back as 1.0, not 1.
TEST(ParamValue, TextValuesByType) {
    struct Case {
        const char* type;
        const char* text;
        const char* json;  // value after setting, as JSON text
    } cases[] = {
        {kOfxParamTypeDouble, "0.25", "0.25"},
        {kOfxParamTypeInteger, "-7", "-7"},
        {kOfxParamTypeBoolean, "true", "true"},
        {kOfxParamTypeBoolean, "0", "false"},
        {kOfxParamTypeChoice, "2", "2"},
        {kOfxParamTypeChoice, "One", "1"},
        {kOfxParamTypeRGBA, "1,0.5,0,1", "[1.0,0.5,0.0,1.0]"},
        {kOfxParamTypeDouble2D, "3, 4", "[3.0,4.0]"},
        {kOfxParamTypeInteger3D, "1,2,3", "[1,2,3]"},
        {kOfxParamTypeString, "a, b", "\"a, b\""},
    };
    for (const auto& c : cases) {
        auto p = make(c.type);
        std::string error;
        // Every value is set at time 0.
        ASSERT_TRUE(setParamFromText(*p, c.text, 0, error)) << c.type << " " << error;
        EXPECT_EQ(paramValueJson(*p, 0).dump(), c.json) << c.type << " " << c.text;
    }
}

// Each refusal must return false and leave an error containing the expected phrase. A double given
// "1,2" fails on its dimension count, not on the numbers, and a group takes no text at all.
TEST(ParamValue, BadTextIsRefusedWithReason) {
    struct Case {
        const char* type;
        const char* text;
        const char* reason;
    } cases[] = {
        {kOfxParamTypeDouble, "abc", "is not a number"},
        {kOfxParamTypeDouble, "1,2", "expected 1 comma-separated"},
        {kOfxParamTypeInteger, "1.5", "expected whole numbers"},
        {kOfxParamTypeBoolean, "maybe", "expected true or false"},
        {kOfxParamTypeChoice, "3", "option index must be 0 to 2"},
        {kOfxParamTypeChoice, "Three", "not an option"},
        {kOfxParamTypeRGB, "1,2", "expected 3"},
        {kOfxParamTypeGroup, "1", "has no value"},
    };
    for (const auto& c : cases) {
        auto p = make(c.type);
        std::string error;
        EXPECT_FALSE(setParamFromText(*p, c.text, 0, error)) << c.type << " " << c.text;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
}

// A static 2 reads as 2 at any time. Keys 0 at time 0 and 10 at time 10 then give 5 at time 5 and
// set the animating flag. Once keys exist, the plain write of 4 at time 0 replaces that key, so
// time 5 lies halfway from 4 to 10 and reads 7.
TEST(ParamValue, KeysTakeOverFromStaticValue) {
    auto p = make(kOfxParamTypeDouble);
    writeParamNumbers(*p, {2}, 0, false);
    EXPECT_EQ(paramValueJson(*p, 5).get<double>(), 2);
    writeParamNumbers(*p, {0}, 0, true);
    writeParamNumbers(*p, {10}, 10, true);
    EXPECT_EQ(paramValueJson(*p, 5).get<double>(), 5);
    EXPECT_EQ(p->props.getInt(kOfxParamPropIsAnimating), 1);
    // With keys, a plain write lands on a key at the given time.
    writeParamNumbers(*p, {4}, 0, false);
    EXPECT_EQ(paramValueJson(*p, 5).get<double>(), 7);
    // A parameter that does not animate keeps a single value.
    auto fixed = make(kOfxParamTypeDouble);
    // With animates off, the keyed write at time 7 adds no key and becomes the single value at
    // every time.
    fixed->props.defineInt(kOfxParamPropAnimates, {0});
    writeParamNumbers(*fixed, {3}, 7, true);
    EXPECT_EQ(fixed->curve.numKeys(), 0);
    EXPECT_EQ(paramValueJson(*fixed, 0).get<double>(), 3);
}
