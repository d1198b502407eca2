/*
 * Tests AnimationCurve: keys set out of order and replaced by time, values read with linear or
 * step interpolation and held flat outside the key range, and derivatives and integrals checked
 * against a hand-worked ramp. Key lookup by time with a direction argument and by index is checked
 * along the way.
 */
#include <gtest/gtest.h>

#include "host/Animation.h"

using ofxhost::AnimationCurve;
using ofxhost::Interpolation;

TEST(AnimationCurve, ValuesBetweenBeforeAndAfterKeys) {
    AnimationCurve c;
    // The key at 10 is set before the key at 0, so lookups must not depend on insertion order.
    c.setKey(10, {1.0, 10.0});
    c.setKey(0, {0.0, 0.0});
    struct Case {
        double t;
        Interpolation interp;
        double v0, v1;
    } cases[] = {
        {-5, Interpolation::Linear, 0, 0},  {0, Interpolation::Linear, 0, 0},   {2.5, Interpolation::Linear, 0.25, 2.5},
        {10, Interpolation::Linear, 1, 10}, {99, Interpolation::Linear, 1, 10}, {9.9, Interpolation::Step, 0, 0},
        {10, Interpolation::Step, 1, 10},
    };
    for (const auto& k : cases) {
        const auto v = c.valueAt(k.t, k.interp);
        ASSERT_EQ(v.size(), 2u);
        EXPECT_DOUBLE_EQ(v[0], k.v0) << "t=" << k.t;
        EXPECT_DOUBLE_EQ(v[1], k.v1) << "t=" << k.t;
    }
}

TEST(AnimationCurve, KeyLookupReplaceAndDelete) {
    AnimationCurve c;
    c.setKey(1, {1});
    c.setKey(5, {5});
    c.setKey(5, {50});  // same time replaces
    EXPECT_EQ(c.numKeys(), 2);
    // keyIndex with direction 0 needs an exact time; -1 takes the nearest key before, 1 the
    // nearest after, and -1 is returned when there is none, as after 5 or before 1.
    EXPECT_EQ(c.keyIndex(5, 0), 1);
    EXPECT_EQ(c.keyIndex(3, 0), -1);
    EXPECT_EQ(c.keyIndex(3, -1), 0);
    EXPECT_EQ(c.keyIndex(3, 1), 1);
    EXPECT_EQ(c.keyIndex(5, 1), -1);
    EXPECT_EQ(c.keyIndex(1, -1), -1);
    double t = 0;
    ASSERT_TRUE(c.keyTime(1, t));
    EXPECT_EQ(t, 5);
    EXPECT_FALSE(c.keyTime(2, t));
    EXPECT_EQ(c.valueAt(5, Interpolation::Linear)[0], 50);
    EXPECT_TRUE(c.deleteKey(1));
    EXPECT_FALSE(c.deleteKey(1));
    EXPECT_EQ(c.numKeys(), 1);
}

TEST(AnimationCurve, DerivativeAndIntegral) {
    AnimationCurve c;
    c.setKey(0, {0});
    c.setKey(4, {8});
    // Slope is 8 / 4 = 2 inside the ramp and 0 beyond the last key, where the value stays 8.
    EXPECT_DOUBLE_EQ(c.derivativeAt(2, Interpolation::Linear)[0], 2.0);
    EXPECT_DOUBLE_EQ(c.derivativeAt(6, Interpolation::Linear)[0], 0.0);
    // Ramp 0..8 over 0..4 (area 16) then a constant 8 for 2 frames (16).
    EXPECT_DOUBLE_EQ(c.integral(0, 6, Interpolation::Linear)[0], 32.0);
    EXPECT_DOUBLE_EQ(c.integral(6, 0, Interpolation::Linear)[0], -32.0);
    // Step holds 0 over 0..4 and 8 over 4..6, so only the last 2 frames add 8 * 2 = 16.
    EXPECT_DOUBLE_EQ(c.integral(0, 6, Interpolation::Step)[0], 16.0);
}
