// The seven overlay types: their marks, hit tests, drags and edit blocks,
// against a 1920 x 1080 source (M = 1080, image centre (960, 540)).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>

#include "OverlayFakes.h"
#include "overlays/CenterPointOverlay.h"
#include "overlays/EllipseOverlay.h"
#include "overlays/LineOverlay.h"
#include "overlays/PointOverlay.h"
#include "overlays/RadiusOverlay.h"
#include "overlays/Scale2DOverlay.h"
#include "overlays/VSliderOverlay.h"
#include "overlays/VectorOverlay.h"

using namespace OFX;
using overlay_test::FakeEffect;
using overlay_test::RecordingTarget;

namespace {

// NaN marks a double parameter in DragCase.y and also serves as an unreadable value in the
// absurd-input test.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

using Make = std::function<std::unique_ptr<OverlayBase>(FakeEffect&)>;

OverlayPenEvent pen(double x, double y) { return {0.0, {1.0, 1.0}, {x, y}}; }

// Fixed magnitudes and slider positions are single precision.
void expectPoint(const OfxPointD& p, double x, double y) {
    EXPECT_NEAR(p.x, x, 1e-4);
    EXPECT_NEAR(p.y, y, 1e-4);
}

// One row drives a single pen-down, motion and pen-up sequence on a fresh effect.
struct DragCase {
    const char* name;
    Make make;
    OfxPointD down;
    const char* editBlock;  // nullptr: the pen-down misses
    OfxPointD motion;
    const char* param;
    double x, y;  // expected value(s); y is NaN for a double parameter
};

// Both starting positions are the image centre: UV (0.5, 0.5) or centred (0, 0).
Make point(const char* style, XMLEffectDefinition::OverlayCoordSystem cs = XMLEffectDefinition::COORD_UV) {
    return [=](FakeEffect& fx) {
        fx.points["pos"] = cs == XMLEffectDefinition::COORD_UV ? OfxPointD{0.5, 0.5} : OfxPointD{0.0, 0.0};
        auto o = std::make_unique<PointOverlay>(&fx, "pos", PointOverlay::parseStyle(style));
        o->setCoordSystem(cs);
        return o;
    };
}
// The radius is in units of M, so r = 0.1 puts the edge 108 px from the centre, at x = 1068.
Make radius(double r) {
    return [=](FakeEffect& fx) {
        fx.doubles["r"] = r;
        fx.points["c"] = {0.5, 0.5};
        return std::make_unique<RadiusOverlay>(&fx, "r", "c");
    };
}
// "s" holds half extents in UV per axis, so the box spans 960 ± 384 and 540 ± 216, and its
// right/top corner is at (1344, 756).
Make scale() {
    return [](FakeEffect& fx) {
        fx.points["s"] = {0.2, 0.2};
        fx.points["c"] = {0.5, 0.5};
        return std::make_unique<Scale2DOverlay>(&fx, "s", "c");
    };
}
// At value 0.5 the slider thumb sits at y = 540, and its track starts at y = 108.
Make slider() {
    return [](FakeEffect& fx) {
        fx.doubles["v"] = 0.5;
        return std::make_unique<VSliderOverlay>(&fx, "v", 0.5f);
    };
}
// Direction is in degrees and the default length is 0.1 M = 108 px, so at 90 degrees the head is
// at (960, 648); the magnitude "m" is optional and an empty name leaves it out.
Make vector(double direction, bool withMagnitude) {
    return [=](FakeEffect& fx) {
        fx.doubles["d"] = direction;
        fx.points["c"] = {0.5, 0.5};
        if (withMagnitude) fx.doubles["m"] = 0.1;
        return std::make_unique<VectorOverlay>(&fx, "d", "c", withMagnitude ? "m" : "", 0.1f);
    };
}
// Ellipse radii are in units of M, so (0.1, 0.2) puts the X handle at x = 1068 and the Y handle at
// y = 540 + 216 = 756.
Make ellipse(bool withCenter = true) {
    return [=](FakeEffect& fx) {
        fx.points["e"] = {0.1, 0.2};
        if (withCenter) fx.points["c"] = {0.5, 0.5};
        return std::make_unique<EllipseOverlay>(&fx, "e", "c");
    };
}
// The line passes through centre "c" at angle "a" in degrees; at 0 it is horizontal through y =
// 540.
Make line() {
    return [](FakeEffect& fx) {
        fx.points["c"] = {0.5, 0.5};
        fx.doubles["a"] = 0.0;
        return std::make_unique<LineOverlay>(&fx, "c", "a");
    };
}

}  // namespace

TEST(OverlayTypes, DragsWriteTheirParametersInOneEditBlock) {
    const DragCase cases[] = {
        {"point", point("crosshair"), {970, 550}, "Drag pos", {480, 270}, "pos", 0.25, 0.25},
        {"point centered",
         point("dot", XMLEffectDefinition::COORD_CENTERED),
         {960, 540},
         "Drag pos",
         {960, 540},
         "pos",
         0.0,
         0.0},
        {"point miss", point("crosshair"), {990, 540}, nullptr, {}, "", 0, 0},
        {"radius edge", radius(0.1), {1088, 540}, "Drag radius", {1500, 540}, "r", 0.5, NaN},
        {"radius to centre", radius(0.1), {1068, 560}, "Drag radius", {960, 540}, "r", 0.001, NaN},
        {"radius far out", radius(0.1), {1068, 540}, "Drag radius", {9000, 540}, "r", 1.0, NaN},
        {"radius inside misses", radius(0.1), {1000, 540}, nullptr, {}, "", 0, 0},
        {"scale corner", scale(), {1340, 750}, "Drag scale corner", {1152, 648}, "s", 0.1, 0.1},
        {"scale right edge", scale(), {1344, 540}, "Drag scale X", {1920, 700}, "s", 0.5, 0.2},
        {"scale top edge", scale(), {960, 756}, "Drag scale Y", {0, 1080}, "s", 0.2, 0.5},
        {"slider track", slider(), {980, 90}, "Drag slider", {960, 540}, "v", 0.5, NaN},
        {"slider clamps", slider(), {960, 990}, "Drag slider", {960, 5000}, "v", 1.0, NaN},
        {"slider off track", slider(), {1000, 540}, nullptr, {}, "", 0, 0},
        {"vector head, left", vector(90, false), {960, 640}, "Drag vector", {860, 540}, "d", 180, NaN},
        {"vector shaft, below", vector(90, false), {965, 600}, "Drag vector", {960, 400}, "d", 270, NaN},
        {"vector inner shaft", vector(0, false), {980, 540}, nullptr, {}, "", 0, 0},
        {"vector magnitude", vector(0, true), {1060, 540}, "Drag vector", {1500, 540}, "m", 0.5, NaN},
        {"ellipse x", ellipse(), {1068, 540}, "Drag ellipse X", {1230, 0}, "e", 0.25, 0.2},
        {"ellipse y", ellipse(), {960, 756}, "Drag ellipse Y", {0, 1080}, "e", 0.1, 0.5},
        {"ellipse without centre", ellipse(false), {1068, 540}, nullptr, {}, "", 0, 0},
        {"line rotate down", line(), {1500, 545}, "Rotate line", {960, 100}, "a", -90, NaN},
        {"line rotate left", line(), {200, 530}, "Rotate line", {500, 540}, "a", 180, NaN},
        {"line move centre", line(), {965, 540}, "Drag line center", {480, 270}, "c", 0.25, 0.25},
    };
    for (const DragCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh effect, so the calls and open blocks belong to that case alone.
        FakeEffect fx;
        auto overlay = c.make(fx);
        const bool hit = overlay->penDown(pen(c.down.x, c.down.y));
        ASSERT_EQ(hit, c.editBlock != nullptr);
        if (!hit) {
            EXPECT_TRUE(fx.calls.empty());
            continue;
        }
        EXPECT_TRUE(overlay->isDragging());
        EXPECT_TRUE(overlay->penMotion(pen(c.motion.x, c.motion.y)));
        EXPECT_TRUE(overlay->penUp(pen(c.motion.x, c.motion.y)));
        EXPECT_FALSE(overlay->isDragging());
        // Every write lies inside the one edit block.
        ASSERT_GE(fx.calls.size(), 3u);
        EXPECT_EQ(fx.calls.front(), std::string("begin ") + c.editBlock);
        EXPECT_EQ(fx.calls.back(), "end");
        EXPECT_EQ(fx.openBlocks, 0);
        // NaN in y picks the double check; otherwise the parameter is a point.
        if (std::isnan(c.y)) {
            EXPECT_NEAR(fx.doubles[c.param], c.x, 1e-9);
        } else {
            expectPoint(fx.points[c.param], c.x, c.y);
        }
    }
}

TEST(OverlayTypes, PointStylesDrawTheirMarks) {
    struct Case {
        const char* style;
        std::size_t draws;
    } cases[] = {{"crosshair", 3}, {"target", 4}, {"cross", 2}, {"DIAMOND", 1}, {"axis", 3},
                 {"dot", 1},       {"SUN", 10},   {"star", 3},  {"", 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        FakeEffect fx;
        auto overlay = point(c.style)(fx);
        overlay->setLabel("P");
        RecordingTarget target;
        ASSERT_TRUE(overlay->draw(&target, {0.0, {2.0, 1.0}}));
        EXPECT_EQ(target.draws().size(), c.draws);
        ASSERT_EQ(target.calls.back().kind, "text");
        // The label is the last call, and it sits 22.5 px above the point.
        expectPoint(target.calls.back().points[0], 960, 540 - 22.5);
        EXPECT_EQ(target.calls.back().primitive, 7);
    }
    // Pixel scale applies per axis: psx 2, psy 1.
    FakeEffect fx;
    RecordingTarget target;
    point("crosshair")(fx)->draw(&target, {0.0, {2.0, 1.0}});
    const auto d = target.draws();
    // The horizontal arm spans ±30 px, which is 15 units times psx 2, while the vertical arm spans
    // 15 px at psy 1.
    expectPoint(d[0].points[0], 930, 540);
    expectPoint(d[0].points[1], 990, 540);
    expectPoint(d[1].points[0], 960, 525);
    EXPECT_EQ(d[2].primitive, kOfxDrawPrimitiveEllipse);
    // The circle's bounding box starts at 21 by 10.5 px off the centre.
    expectPoint(d[2].points[0], 960 - 21, 540 - 10.5);
    RecordingTarget sun;
    point("sun")(fx)->draw(&sun, {0.0, {2.0, 1.0}});
    expectPoint(sun.draws()[2].points[0], 960 + 22.5, 540);
    expectPoint(sun.draws()[2].points[1], 960 + 42, 540);
    RecordingTarget diamond;
    point("diamond")(fx)->draw(&diamond, {0.0, {2.0, 1.0}});
    // The diamond is one draw of eight points; its first two vertices lie 15 px above and 30 px
    // right of the centre.
    ASSERT_EQ(diamond.draws()[0].points.size(), 8u);
    expectPoint(diamond.draws()[0].points[0], 960, 555);
    expectPoint(diamond.draws()[0].points[1], 990, 540);
}

TEST(OverlayTypes, ShapesOfTheOtherTypes) {
    struct Case {
        const char* name;
        Make make;
        std::size_t draws;
        std::size_t firstPoints;
        OfxPointD first;  // first point of the first draw
    } cases[] = {
        {"radius", radius(0.1), 2, 2, {852, 432}},  {"scale", scale(), 6, 8, {576, 324}},
        {"slider", slider(), 5, 2, {960, 108}},     {"vector", vector(90, false), 4, 2, {960, 540}},
        {"ellipse", ellipse(), 3, 96, {1068, 540}}, {"line", line(), 4, 2, {960 - std::hypot(1920.0, 1080.0), 540}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeEffect fx;
        RecordingTarget target;
        ASSERT_TRUE(c.make(fx)->draw(&target, {0.0, {1.0, 1.0}}));
        const auto d = target.draws();
        ASSERT_EQ(d.size(), c.draws);
        ASSERT_EQ(d[0].points.size(), c.firstPoints);
        expectPoint(d[0].points[0], c.first.x, c.first.y);
    }
    // A few marks in full, with pixel scale 2.
    FakeEffect fx;
    RecordingTarget r;
    radius(0.1)(fx)->draw(&r, {0.0, {2.0, 2.0}});
    EXPECT_EQ(r.draws()[1].primitive, kOfxDrawPrimitiveRectangle);
    // The radius handle is a rectangle 8 px out from the edge point (1068, 540) at pixel scale 2.
    expectPoint(r.draws()[1].points[0], 1068 - 8, 540 - 8);
    RecordingTarget v;
    vector(0, false)(fx)->draw(&v, {0.0, {2.0, 2.0}});
    const double back = M_PI - 0.4363323129985824;
    // The arrowhead barb runs 24 px back from the head at x = 1068, along the angle back.
    expectPoint(v.draws()[1].points[1], 1068 + 24 * std::cos(back), 540 + 24 * std::sin(back));
    RecordingTarget s;
    slider()(fx)->draw(&s, {0.0, {2.0, 2.0}});
    // The slider thumb corner is 24 by 12 px from (960, 540) at pixel scale 2.
    expectPoint(s.draws()[4].points[0], 960 - 24, 540 - 12);
    RecordingTarget e;
    ellipse()(fx)->draw(&e, {0.0, {1.0, 1.0}});
    int widths = 0;
    for (const auto& call : e.calls)
        if (call.kind == "width") EXPECT_FLOAT_EQ(call.values[0], widths++ == 0 ? 1.5f : 2.5f);
    EXPECT_EQ(widths, 2);
    expectPoint(e.draws()[1].points[0], 1068 - 3.6, 540);
    expectPoint(e.draws()[2].points[1], 960, 756 + 12);
}

TEST(OverlayTypes, ScaleCentreIsUVWhileRadiusCentreFollowsTheSystem) {
    FakeEffect fx;
    fx.points["c"] = {0.0, 0.0};
    fx.points["s"] = {0.1, 0.1};
    fx.doubles["r"] = 0.1;
    Scale2DOverlay box(&fx, "s", "c");
    RadiusOverlay circle(&fx, "r", "c");
    box.setCoordSystem(XMLEffectDefinition::COORD_CENTERED);
    circle.setCoordSystem(XMLEffectDefinition::COORD_CENTERED);
    RecordingTarget a, b;
    box.draw(&a, {});
    circle.draw(&b, {});
    // The box reads its centre (0, 0) as UV, so its corner is at -0.1 × 1920 = -192 and -0.1 ×
    // 1080 = -108.
    expectPoint(a.draws()[0].points[0], -192, -108);
    // The circle reads (0, 0) as centred, which is pixel (960, 540), and its box corner is 108 px
    // off on each axis.
    expectPoint(b.draws()[0].points[0], 960 - 108, 540 - 108);
}

TEST(OverlayTypes, CentrePointIsUVInEverySystemAndOpensNoEditBlock) {
    FakeEffect fx;
    fx.points["center"] = {0.25, 0.25};
    OFX::CenterPointOverlay handle(&fx);
    handle.setCoordSystem(XMLEffectDefinition::COORD_CENTERED);
    RecordingTarget target;
    handle.draw(&target, {});
    // UV (0.25, 0.25) is pixel (480, 270) even in the centred system, and the mark reaches 15 px
    // left of it.
    expectPoint(target.draws()[0].points[0], 480 - 15, 270);
    EXPECT_FALSE(handle.penDown(pen(480 + 16, 270)));  // beyond 15 units
    // (495, 255) is more than 15 px away by distance but within 15 on each axis, so the hit area
    // is a square.
    ASSERT_TRUE(handle.penDown(pen(480 + 15, 270 - 15)));
    EXPECT_TRUE(handle.penMotion(pen(960, 810)));
    EXPECT_TRUE(handle.penUp(pen(960, 810)));
    EXPECT_NEAR(fx.points["center"].x, 0.5, 1e-12);
    EXPECT_NEAR(fx.points["center"].y, 0.75, 1e-12);
    // The drag writes the centre with one plain set call and opens no edit block.
    EXPECT_EQ(fx.calls, std::vector<std::string>{"set center"});
    EXPECT_FALSE(handle.penMotion(pen(0, 0)));  // the drag has ended
}

TEST(OverlayTypes, MissingParametersDrawDefaultsAndIgnoreThePen) {
    FakeEffect fx;
    PointOverlay p(&fx, "nothing", PointOverlay::DOT);
    RecordingTarget target;
    ASSERT_TRUE(p.draw(&target, {}));
    // A missing parameter draws at the image centre; the dot's corner is 6 px off on each axis.
    expectPoint(target.draws()[0].points[0], 954, 534);
    EXPECT_FALSE(p.penDown(pen(960, 540)));
    EXPECT_TRUE(fx.calls.empty());
}

TEST(OverlayTypes, AbsurdValuesDrawNothingAndWriteNothingNonFinite) {
    FakeEffect fx;
    fx.points["pos"] = {NaN, 0.5};
    PointOverlay p(&fx, "pos", PointOverlay::CROSSHAIR);
    RecordingTarget target;
    // Pixel scale 1e300 and -1 must still yield only finite mark coordinates.
    p.draw(&target, {0.0, {1e300, -1.0}});
    // A point that cannot be read draws at the default, marks stay finite.
    for (const auto& d : target.draws())
        for (const auto& q : d.points) EXPECT_TRUE(std::isfinite(q.x) && std::isfinite(q.y));
    EXPECT_FALSE(p.penDown(pen(NaN, 540)));

    // An image size of 1e300 by -4 and an infinite angle feed the line overlay.
    fx.width = 1e300;
    fx.height = -4;
    fx.doubles["a"] = std::numeric_limits<double>::infinity();
    fx.points["c"] = {0.5, 0.5};
    LineOverlay l(&fx, "c", "a");
    RecordingTarget lt;
    l.draw(&lt, {0.0, {1e300, 1e300}});
    for (const auto& d : lt.draws())
        for (const auto& q : d.points) EXPECT_TRUE(std::isfinite(q.x) && std::isfinite(q.y));
    // The pen-down uses half the image width the overlay settled on, so it lands on the line's
    // centre.
    ASSERT_TRUE(l.penDown(pen(l.getImageSize().width / 2, 540)));
    l.penMotion(pen(NaN, NaN));
    l.penUp(pen(0, 0));
    // "a" was set to infinity by the test, so it is skipped; the NaN motion must write no other
    // non-finite value and must leave "c" unchanged.
    for (const auto& [name, value] : fx.doubles)
        if (name != "a") EXPECT_TRUE(std::isfinite(value));
    expectPoint(fx.points["c"], 0.5, 0.5);
    EXPECT_EQ(fx.openBlocks, 0);
}

TEST(OverlayTypes, EditBlocksCloseWhateverEndsTheDrag) {
    // Turning invisible during a drag.
    FakeEffect fx;
    fx.bools["show"] = true;
    auto overlay = radius(0.1)(fx);
    overlay->setVisibleWhen("show");
    ASSERT_TRUE(overlay->penDown(pen(1068, 540)));
    fx.bools["show"] = false;
    // Once "show" is false, motion is refused and the drag ends with its block closed.
    EXPECT_FALSE(overlay->penMotion(pen(1200, 540)));
    EXPECT_FALSE(overlay->isDragging());
    EXPECT_EQ(fx.openBlocks, 0);

    // A write the host refuses ends the drag cleanly.
    FakeEffect refusing;
    auto slider1 = slider()(refusing);
    ASSERT_TRUE(slider1->penDown(pen(960, 540)));
    refusing.failWrites = true;
    // A refused write ends the drag, so the later pen-up has nothing to finish, and the block is
    // still closed with "end".
    EXPECT_FALSE(slider1->penMotion(pen(960, 700)));
    EXPECT_FALSE(slider1->isDragging());
    EXPECT_FALSE(slider1->penUp(pen(960, 700)));
    EXPECT_EQ(refusing.openBlocks, 0);
    EXPECT_EQ(refusing.calls.back(), "end");

    // A second pen-down without a pen-up closes the first block first.
    FakeEffect twice;
    auto s = scale()(twice);
    ASSERT_TRUE(s->penDown(pen(1344, 540)));
    // The first pen-down grabbed the X edge at (1344, 540), and this one grabs the corner at
    // (1344, 756); the first block closes before the second opens, and no motion means no writes.
    ASSERT_TRUE(s->penDown(pen(1344, 756)));
    s->penUp(pen(0, 0));
    EXPECT_EQ(twice.calls, (std::vector<std::string>{"begin Drag scale X", "end", "begin Drag scale corner", "end"}));
}
