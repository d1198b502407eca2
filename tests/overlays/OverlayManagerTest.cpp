// The manager's routing, the show_overlays switch, tap keys, and the
// instance registry under concurrent create/destroy.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "OverlayFakes.h"
#include "ofxKeySyms.h"
#include "overlays/OverlayInstanceRegistry.h"
#include "overlays/OverlayManager.h"

using namespace OFX;
using overlay_test::FakeEffect;
using overlay_test::RecordingTarget;
using Def = XMLEffectDefinition::OverlayDef;

namespace {

// Builds a pen event at image pixel (x, y) with pixel scale 1 on both axes; (960, 540) is the
// centre of the 1920 x 1080 source.
OverlayPenEvent pen(double x, double y) { return {0.0, {1.0, 1.0}, {x, y}}; }

Def pointDef(const std::string& param) {
    Def d;
    d.type = Def::TYPE_POINT;
    d.param = param;
    return d;
}

// Two points at the image centre, a qualifier (no overlay) and a nested child.
std::vector<Def> definitions() {
    // A qualifier definition carries no parameter and yields no overlay of its own.
    Def qualifier;
    qualifier.type = Def::TYPE_QUALIFIER;
    // Point "b" carries a vector child that reads its direction from "dir"; the child does not
    // count as a separate overlay.
    Def outer = pointDef("b");
    Def child;
    child.type = Def::TYPE_VECTOR;
    child.direction = "dir";
    outer.children.push_back(child);
    return {pointDef("a"), qualifier, outer};
}

// Both points sit at UV (0.5, 0.5), which maps to pixel (960, 540), so a pen-down at the centre
// hits both overlays.
FakeEffect effectWithPoints() {
    FakeEffect fx;
    fx.points["a"] = {0.5, 0.5};
    fx.points["b"] = {0.5, 0.5};
    fx.doubles["dir"] = 0.0;
    return fx;
}

}  // namespace

TEST(OverlayManager, CreatesOverlaysAndRoutesThePenToTheTopmost) {
    FakeEffect fx = effectWithPoints();
    OverlayManager manager(&fx, definitions(), XMLEffectDefinition::COORD_UV);
    EXPECT_EQ(manager.overlayCount(), 2u);  // no qualifier, no child

    RecordingTarget target;
    EXPECT_TRUE(manager.draw(&target, {}));
    // Six draws are three marks for each of the two points.
    EXPECT_EQ(target.draws().size(), 6u);
    EXPECT_FALSE(manager.draw(nullptr, {}));  // no draw suite or context

    // The pen hits both points; "b" is declared after "a", so "b" takes the drag.
    ASSERT_TRUE(manager.penDown(pen(960, 540)));
    EXPECT_EQ(fx.calls.front(), "begin Drag b");  // declared later, drawn on top
    EXPECT_TRUE(manager.penMotion(pen(480, 540)));
    EXPECT_TRUE(manager.penUp(pen(480, 540)));
    // Motion to x = 480 gives 480 / 1920 = 0.25 for "b", while "a" keeps 0.5.
    EXPECT_EQ(fx.points["b"].x, 0.25);
    EXPECT_EQ(fx.points["a"].x, 0.5);
    EXPECT_EQ(manager.getActiveOverlay(), nullptr);
    // After pen-up no overlay is active, and (10, 10) lies far from both points, so nothing takes
    // the pen.
    EXPECT_FALSE(manager.penDown(pen(10, 10)));
}

TEST(OverlayManager, SwitchOffMonitorAndLostPenUpKeepBlocksPaired) {
    FakeEffect fx = effectWithPoints();
    OverlayManager manager(&fx, definitions(), XMLEffectDefinition::COORD_UV);
    RecordingTarget target;

    // Switched off mid-drag: nothing drawn, the pen passes, the block closes.
    ASSERT_TRUE(manager.penDown(pen(960, 540)));
    // Turning show_overlays off while "b" is dragged must close its open edit block on the next
    // draw.
    fx.bools["show_overlays"] = false;
    EXPECT_FALSE(manager.draw(&target, {}));
    EXPECT_TRUE(target.calls.empty());
    EXPECT_EQ(fx.openBlocks, 0);
    // While switched off, every pen event is passed on unhandled.
    EXPECT_FALSE(manager.penDown(pen(960, 540)));
    EXPECT_FALSE(manager.penMotion(pen(0, 0)));

    // The monitor hides the overlays but they still take the pen.
    fx.bools["show_overlays"] = true;
    fx.monitor = true;
    EXPECT_FALSE(manager.draw(&target, {}));
    EXPECT_TRUE(manager.penDown(pen(960, 540)));

    // A pen-down with no pen-up before it ends the earlier drag first.
    EXPECT_TRUE(manager.penDown(pen(960, 540)));
    EXPECT_EQ(fx.openBlocks, 1);
    manager.closeOpenDrags();
    EXPECT_EQ(fx.openBlocks, 0);
    // rfind(..., 0) == 0 is a prefix test; each of the three pen-downs opened a block and each was
    // ended exactly once.
    int begins = 0, ends = 0;
    for (const auto& c : fx.calls) {
        begins += c.rfind("begin", 0) == 0;
        ends += c == "end";
    }
    EXPECT_EQ(begins, 3);
    EXPECT_EQ(ends, 3);
}

TEST(OverlayManager, TapKeysWithDebounce) {
    // Keys 1 to 4 and the F keys map to tap indices, while 5 and F5 map to -1 and are not tap
    // keys.
    EXPECT_EQ(keyToTapIdx(kOfxKey_1), 1);
    EXPECT_EQ(keyToTapIdx(kOfxKey_4), 4);
    EXPECT_EQ(keyToTapIdx(kOfxKey_F2), 2);
    EXPECT_EQ(keyToTapIdx(kOfxKey_5), -1);
    EXPECT_EQ(keyToTapIdx(kOfxKey_F5), -1);

    FakeEffect fx;
    // Only tap track 2 exists, so the key for index 1 finds no parameter to write.
    fx.doubles["audio_tap_track_2"] = 0.0;
    OverlayManager manager(&fx, {}, XMLEffectDefinition::COORD_UV);
    // Press times are offsets from t0, an hour after the zero time_point, so no press has a time
    // near zero.
    const auto t0 = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
    using ms = std::chrono::milliseconds;
    struct Press {
        int key;
        ms at;
        bool used;
    } presses[] = {
        {kOfxKey_F2, ms(0), true},   {kOfxKey_F2, ms(100), true},  // swallowed
        {kOfxKey_2, ms(200), true},  {kOfxKey_1, ms(210), true},   // no track 1: consumed, nothing written
        {kOfxKey_5, ms(300), false}, {kOfxKey_F5, ms(400), false},
    };
    // The event's first field, 5.0, is the time that shows up as "@5" in each write; the F2 press
    // 100 ms after the first is swallowed, and the key-2 press at 200 ms writes again.
    for (const Press& p : presses) EXPECT_EQ(manager.keyDown({5.0, p.key, t0 + p.at}), p.used);
    EXPECT_EQ(fx.calls, (std::vector<std::string>{"begin Tap", "key audio_tap_track_2@5", "end", "begin Tap",
                                                  "key audio_tap_track_2@5", "end"}));
    // Two taps land, one for each of the two written presses.
    EXPECT_EQ(fx.taps, (std::vector<int>{1, 1}));
    // The release of a tap key is reported as used, but a repeat of a non-tap key is not.
    EXPECT_TRUE(manager.keyUp({0, kOfxKey_3, {}}));
    EXPECT_FALSE(manager.keyRepeat({0, kOfxKey_A, {}}));
}

TEST(OverlayInstanceRegistry, EventsBeforeTheFirstDrawAndAfterRemovalAreIgnored) {
    OverlayInstanceRegistry registry;
    int key = 0;
    auto fx = std::make_shared<FakeEffect>(effectWithPoints());
    // The instance is registered under the address of a local int, which serves only as a key.
    registry.addInstance(&key, fx);
    OverlaySession session(registry, &key, [](EffectAccess* e) {
        return std::make_unique<OverlayManager>(e, std::vector<Def>{pointDef("a")}, XMLEffectDefinition::COORD_UV);
    });
    EXPECT_FALSE(session.penDown(pen(960, 540)));  // no manager before the first draw
    RecordingTarget target;
    // The first draw runs the factory and creates the manager, so pen events are handled only
    // after it.
    EXPECT_TRUE(session.draw(&target, {}));
    ASSERT_TRUE(session.penDown(pen(960, 540)));
    EXPECT_EQ(fx->openBlocks, 1);

    registry.removeInstance(&key);  // closes the open drag
    EXPECT_EQ(fx->openBlocks, 0);
    // Every call after removal would grow this count, so it is kept for the check at the end.
    const std::size_t callsAtRemoval = fx->calls.size();
    EXPECT_FALSE(session.penMotion(pen(0, 0)));
    EXPECT_FALSE(session.draw(&target, {}));
    // A new instance at the same address is not the one this session knew.
    registry.addInstance(&key, std::make_shared<FakeEffect>());
    // The session still points at the same address, yet the new effect is not the instance it was
    // bound to, so the event is dropped and the old effect gets no call.
    EXPECT_FALSE(session.penUp(pen(0, 0)));
    EXPECT_EQ(fx->calls.size(), callsAtRemoval);
}

TEST(OverlayInstanceRegistry, ConcurrentCreateAndDestroyWhileEventsArrive) {
    OverlayInstanceRegistry registry;
    constexpr int INSTANCES = 4;
    int keys[INSTANCES] = {};
    std::atomic<bool> stop{false};
    // Counts calls that reach an effect after its removal, through the callCounter the lifecycle
    // thread sets.
    std::atomic<int> callsAfterRemoval{0};
    // Counts removed effects that still had an edit block open at the moment of removal.
    std::atomic<int> unbalanced{0};

    auto factory = [](EffectAccess* e) {
        return std::make_unique<OverlayManager>(e, std::vector<Def>{pointDef("a")}, XMLEffectDefinition::COORD_UV);
    };
    // Creates and destroys instances; after each removal, the removed
    // effect counts any further call.
    std::thread lifecycle([&] {
        for (int round = 0; round < 300; ++round) {
            std::vector<std::shared_ptr<FakeEffect>> effects;
            for (int i = 0; i < INSTANCES; ++i) {
                auto fx = std::make_shared<FakeEffect>(effectWithPoints());
                effects.push_back(fx);
                registry.addInstance(&keys[i], fx);
            }
            // Yields so the viewer threads can hit the live instances between adding and removing
            // them.
            std::this_thread::yield();
            for (int i = 0; i < INSTANCES; ++i) {
                registry.removeInstance(&keys[i]);
                // Removing an instance must have closed any drag a viewer left open.
                if (effects[i]->openBlocks != 0) ++unbalanced;
                effects[i]->callCounter = &callsAfterRemoval;
            }
        }
        stop = true;
    });
    std::vector<std::thread> viewers;
    for (int v = 0; v < 2; ++v) {
        // Viewers 0 and 1 watch keys[0] and keys[1], racing the lifecycle thread over the same
        // addresses.
        viewers.emplace_back([&, v] {
            while (!stop) {
                // Each session is rebuilt while running, so it can bind to an instance that is
                // present, absent or replaced.
                OverlaySession session(registry, &keys[v % INSTANCES], factory);
                RecordingTarget target;
                for (int i = 0; i < 20; ++i) {
                    // Results are ignored, since the instance may vanish at any point; each
                    // penDown also comes with no matching penUp.
                    session.draw(&target, {});
                    session.penDown(pen(960, 540));
                    session.penMotion(pen(900, 500));
                }
            }
        });
    }
    lifecycle.join();
    for (auto& t : viewers) t.join();
    EXPECT_EQ(callsAfterRemoval.load(), 0);
    EXPECT_EQ(unbalanced.load(), 0);
}
