// Rules of the render path that need no host: which images can be rendered
// and how repetition counts are read.

#include <gtest/gtest.h>

#include <string>

#include "effect/ExecutionCount.h"
#include "effect/ImageValidation.h"

namespace {

TEST(ImageShape, OnlyFloatRGBAWithWholeRowsIsAccepted) {
    struct Case {
        int width, height, rowBytes;
        bool floatDepth, rgba;
        bool ok;
    } cases[] = {
        {37, 23, 37 * 16, true, true, true},
        {37, 23, 37 * 16 + 12, true, true, true},   // padded rows
        {37, 23, 37 * 16 - 1, true, true, false},   // a row does not fit
        {37, 23, -37 * 16, true, true, true},       // rows stored top-down
        {37, 23, -37 * 16 - 12, true, true, true},  // padded, top-down
        {37, 23, -37 * 16 + 1, true, true, false},  // a row does not fit either way
        {0, 23, 0, true, true, false},
        {37, -1, 37 * 16, true, true, false},
        {37, 23, 37 * 16, false, true, false},
        {37, 23, 37 * 16, true, false, false},
        {200000000, 1, 2147483647, true, true, false},  // width x 16 exceeds any int row
    };
    for (const Case& c : cases) {
        const std::string problem = describeImageProblem(c.width, c.height, c.rowBytes, c.floatDepth, c.rgba);
        EXPECT_EQ(c.ok, problem.empty()) << c.width << "x" << c.height << " rowBytes " << c.rowBytes << ": " << problem;
    }
}

TEST(ExecutionCounts, TextsParametersAndTheCap) {
    struct Case {
        const char* text;
        int paramValue;
        int expected;
    } cases[] = {
        {"", 0, 1},
        {"1", 0, 1},
        {"3", 0, 3},
        {"0", 0, 1},
        {"-4", 0, 1},
        {"abc", 0, 1},
        {"12x", 0, 12},
        {"100000000000000000000", 0, MAX_EXECUTION_COUNT},
        {"100000", 0, MAX_EXECUTION_COUNT},
        {"param:passes", 3, 3},
        {"param:passes", 1000000, MAX_EXECUTION_COUNT},
        {"param:passes", -2, 1},
    };
    for (const Case& c : cases) {
        std::string asked;
        const int count = resolveExecutionCount(
            c.text,
            [&](const std::string& name) {
                asked = name;
                return c.paramValue;
            },
            "Executions");
        EXPECT_EQ(c.expected, count) << "'" << c.text << "'";
        if (std::string(c.text).rfind("param:", 0) == 0) {
            EXPECT_EQ("passes", asked);
        }
    }
}

}  // namespace
