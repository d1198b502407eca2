/*
 * Tests three numeric helpers case by case. truncateToInt must cut toward zero, clamp to the int
 * range (infinities included) and map NaN to 0. choiceIndex must keep an index inside the option
 * count, giving 0 for NaN, negative input or zero options. digitsForIncrement gives the decimal
 * digits shown for a step.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

#include "plugin/NumericConversion.h"

namespace {

TEST(TruncateToInt, TruncatesTowardZeroAndClampsToTheIntRange) {
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double in;
        int out;
    } cases[] = {
        {-0.7, 0},
        {10.9, 10},
        {-10.9, -10},
        {3.0, 3},
        {1e12, INT_MAX},
        {-1e12, INT_MIN},
        {inf, INT_MAX},
        {-inf, INT_MIN},
        {2147483647.9, INT_MAX},
        {-2147483648.5, INT_MIN},
        {std::nan(""), 0},
    };
    for (const auto& c : cases) EXPECT_EQ(truncateToInt(c.in), c.out) << c.in;
}

TEST(ChoiceIndex, StaysWithinTheOptions) {
    EXPECT_EQ(choiceIndex(1.0, 2), 1);
    EXPECT_EQ(choiceIndex(1.9, 3), 1);
    EXPECT_EQ(choiceIndex(5.0, 2), 1);
    EXPECT_EQ(choiceIndex(-1.0, 2), 0);
    EXPECT_EQ(choiceIndex(std::nan(""), 2), 0);
    EXPECT_EQ(choiceIndex(3.0, 0), 0);
}

// {0.25, 1} expects one digit although 0.25 has two decimals, and {5.0, 1} shows that steps of one
// or more still get at least one digit.
TEST(DigitsForIncrement, ShowsOneStepAndAtLeastOneDigit) {
    const struct {
        double increment;
        int digits;
    } cases[] = {{0.001, 3}, {0.01, 2}, {0.1, 1}, {0.25, 1}, {5.0, 1}, {0.0001, 4}, {0.003, 3}};
    for (const auto& c : cases) EXPECT_EQ(digitsForIncrement(c.increment), c.digits) << c.increment;
}

}  // namespace
