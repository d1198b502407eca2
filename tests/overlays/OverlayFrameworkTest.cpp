// Coordinates, visibility expressions, state colours and the image size.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "OverlayFakes.h"
#include "overlays/OverlayColor.h"
#include "overlays/OverlayCoordinates.h"
#include "overlays/OverlayVisibility.h"
#include "overlays/PointOverlay.h"

using namespace OFX;
using overlay_test::FakeEffect;
using CS = XMLEffectDefinition::OverlayCoordSystem;

namespace {
// Used to feed unusable sizes, scales and points.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();
}  // namespace

TEST(OverlayCoordinates, ParamToUVAndBackInEverySystem) {
    // Centered adds 0.5, so (-0.5, -0.5) maps to (0, 0); centered aspect divides x by width /
    // height before adding 0.5, so 0.5 on 1920 x 1080 gives 0.5 + 0.28125 = 0.78125, while y is
    // only shifted (0.2 becomes 0.7).
    struct Case {
        CS system;
        ImageSize size;
        double x, y, u, v;
    } cases[] = {
        {XMLEffectDefinition::COORD_UV, {1920, 1080}, 0.25, 0.75, 0.25, 0.75},
        {XMLEffectDefinition::COORD_CENTERED, {1920, 1080}, 0.0, 0.0, 0.5, 0.5},
        {XMLEffectDefinition::COORD_CENTERED, {1920, 1080}, -0.5, -0.5, 0.0, 0.0},
        {XMLEffectDefinition::COORD_CENTERED_ASPECT, {1920, 1080}, 0.5, 0.0, 0.78125, 0.5},
        {XMLEffectDefinition::COORD_CENTERED_ASPECT, {1080, 1920}, 0.1, 0.2, 0.5 + 0.1 / 0.5625, 0.7},
        // A size that is not positive falls back to the centered mapping.
        {XMLEffectDefinition::COORD_CENTERED_ASPECT, {0, 1080}, 0.5, 0.0, 1.0, 0.5},
    };
    // Each case is checked both ways: param to UV, then the expected UV back to the param.
    for (const Case& c : cases) {
        // Labels any failure with the system and input of its case.
        SCOPED_TRACE(testing::Message() << "system " << c.system << " param " << c.x << "," << c.y);
        const OfxPointD uv = paramToUV(c.system, c.size, c.x, c.y);
        EXPECT_NEAR(uv.x, c.u, 1e-12);
        EXPECT_NEAR(uv.y, c.v, 1e-12);
        const OfxPointD p = uvToParam(c.system, c.size, c.u, c.v);
        EXPECT_NEAR(p.x, c.x, 1e-12);
        EXPECT_NEAR(p.y, c.y, 1e-12);
    }
}

TEST(OverlayCoordinates, CanonicalPositionsSizesAndTolerance) {
    // The normalized corner (1, 1) lands on the full pixel size.
    const OfxPointD px = normalizedToPixel({1920, 1080}, 1.0, 1.0);
    EXPECT_EQ(px.x, 1920.0);
    EXPECT_EQ(px.y, 1080.0);
    // The image size here is not positive, and the pixel (100, 100) is expected at the centre
    // (0.5, 0.5).
    const OfxPointD uv = pixelToNormalized({0, -5}, 100, 100);
    EXPECT_EQ(uv.x, 0.5);
    EXPECT_EQ(uv.y, 0.5);

    // Unusable sizes and pixel scales fall back or are capped, never kept.
    const ImageSize s = sanitizeImageSize(NaN, -3);
    EXPECT_EQ(s.width, DEFAULT_IMAGE_WIDTH);
    EXPECT_EQ(s.height, DEFAULT_IMAGE_HEIGHT);
    // A huge width is capped at MAX_IMAGE_SIDE.
    EXPECT_EQ(sanitizeImageSize(1e300, 0).width, MAX_IMAGE_SIDE);
    // An infinite pixel scale falls back to 1.0, while a huge finite one is capped at
    // MAX_PIXEL_SCALE.
    const OfxPointD ps = sanitizePixelScale({Inf, 1e300});
    EXPECT_EQ(ps.x, 1.0);
    EXPECT_EQ(ps.y, MAX_PIXEL_SCALE);

    // The tolerance is a square: 24 units along both axes is still near.
    EXPECT_TRUE(isNear({100, 100}, {124, 124}, HIT_TOLERANCE));
    // 25.5 along one axis is outside, and a point with a NaN coordinate is never near.
    EXPECT_FALSE(isNear({100, 100}, {125.5, 100}, HIT_TOLERANCE));
    EXPECT_FALSE(isNear({NaN, 100}, {100, 100}, HIT_TOLERANCE));
}

// Anything unparseable or unknown, such as a missing name, a non-numeric right side or an empty
// left side, leaves the overlay visible.
TEST(OverlayVisibility, ExpressionsAgainstParameters) {
    FakeEffect fx;
    fx.choices["mode"] = 2;
    fx.ints["count"] = 3;
    fx.doubles["amount"] = 0.75;
    fx.bools["enabled"] = true;
    fx.bools["off"] = false;
    struct Case {
        const char* expression;
        bool visible;
    } cases[] = {
        {"", true},
        {"mode == 2", true},
        {"mode==1", false},
        {"mode==2.5", false},
        {"mode != 2", false},
        {"count>=3", true},
        {"count > 3", false},
        {"amount < 0.8", true},
        {"amount <= 0.5", false},
        {"enabled == 1", true},
        {"missing == 1", true},  // no such parameter
        {"mode == abc", true},   // right side not a number
        {" == 2", true},         // empty left side
        {"enabled", true},
        {"off", false},
        {"!off", true},  // no negation: no parameter has that name
        {"nothing", true},
    };
    // A bare name is visible when its bool is true and hidden when false; "mode==2.5" is false, so
    // the comparison is numeric and 2 is not rounded to match.
    for (const Case& c : cases) EXPECT_EQ(evaluateVisibility(c.expression, &fx, 0.0), c.visible) << c.expression;
    // With no effect to ask, every expression is visible, even one naming a false bool.
    EXPECT_TRUE(evaluateVisibility("off", nullptr, 0.0));
}

TEST(OverlayVisibility, OperatorSearchAndTrim) {
    // Operators are reported by position and length: "a>=1" has a two-character operator at index
    // 1.
    EXPECT_EQ(findOperator("a>=1").position, 1u);
    EXPECT_EQ(findOperator("a>=1").length, 2u);
    EXPECT_EQ(findOperator("a<b!=c").position, 3u);  // "!=" is looked for first
    // Length 0 means no operator was found.
    EXPECT_EQ(findOperator("plain").length, 0u);
    // Spaces and tabs go from both ends; a string of only whitespace becomes empty.
    EXPECT_EQ(trim(" \tname \t"), "name");
    EXPECT_EQ(trim(" \t "), "");
    // An unknown operator compares as true.
    EXPECT_TRUE(evaluateComparison(1, "~", 2));
}

// Not dragging leaves the colour unchanged; while dragging, white becomes 0.7 grey, red (1, 0, 0)
// becomes (1, 0.4, 0.2) and (0.3, 0.9, 1) becomes (0, 0.6, 0.7).
TEST(OverlayColor, StateColours) {
    struct Case {
        OverlayColor color;
        bool dragging;
        float r, g, b;
    } cases[] = {
        {OverlayColor(), false, 1, 1, 1},
        {OverlayColor(), true, 0.7f, 0.7f, 0.7f},
        {OverlayColor(1, 0, 0), true, 1, 0.4f, 0.2f},
        {OverlayColor(1, 1, 0), true, 1, 1, 0.2f},  // brightness 0.667: brightened
        {OverlayColor(0.3f, 0.9f, 1), true, 0, 0.6f, 0.7f},
        {OverlayColor(0.2f, 0.3f, 0.4f), false, 0.2f, 0.3f, 0.4f},
    };
    for (const Case& c : cases) {
        const OverlayColor s = stateColor(c.color, c.dragging);
        EXPECT_NEAR(s.r, c.r, 1e-6);
        EXPECT_NEAR(s.g, c.g, 1e-6);
        EXPECT_NEAR(s.b, c.b, 1e-6);
    }
}

TEST(OverlayImageSize, FollowsTheSourceAndKeepsTheLastKnownSize) {
    FakeEffect fx;
    PointOverlay overlay(&fx, "p", PointOverlay::CROSSHAIR);
    fx.hasSource = false;
    // With no source on the first update, the size starts at the 1920 width default.
    overlay.updateImageDimensions(0);
    EXPECT_EQ(overlay.getImageSize().width, 1920.0);
    fx.hasSource = true;
    fx.width = 640;
    fx.height = 480;
    overlay.updateImageDimensions(0);
    EXPECT_EQ(overlay.getImageSize().height, 480.0);
    fx.hasSource = false;  // disconnected: the last size stays
    overlay.updateImageDimensions(0);
    EXPECT_EQ(overlay.getImageSize().width, 640.0);
    fx.hasSource = true;
    // A zero or NaN source size resets both sides to the defaults instead of keeping 640 x 480.
    fx.width = 0;
    fx.height = NaN;
    overlay.updateImageDimensions(0);
    EXPECT_EQ(overlay.getImageSize().width, 1920.0);
    EXPECT_EQ(overlay.getImageSize().height, 1080.0);
}
