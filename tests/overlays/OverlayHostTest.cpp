// Overlays as a host sees them: test effects driven through 'ofxhost run'
// (draw calls, drags and the parameter writes they make, edit blocks) and
// 'ofxhost render --overlay'. Frames are 400 x 200, so M = 200; expected
// positions follow the formulas of docs/OVERLAYS.md.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Process.h"
#include "host/ImageIO.h"

using nlohmann::json;

namespace {

// Directory of the built test bundles, given by the build.
const std::string kBundles = BUNDLES_DIR;
constexpr double kPi = 3.14159265358979323846;

std::string bundle(const std::string& name) { return kBundles + "/" + name + ".ofx.bundle"; }

// code stays -1 and actions an empty array unless a report was parsed.
struct HostRun {
    int code = -1;
    std::string err;
    json actions;
};

// Runs the actions on a fresh instance of the effect (after "create").
HostRun runActions(const std::string& effect, const json& actions, const std::vector<std::string>& extra = {},
                   const std::string& host = "") {
    // Every run uses a 400 x 200 frame with an opaque black solid as the Source input.
    json script = {{"size", {400, 200}}, {"inputs", {{"Source", "solid:0,0,0,1"}}}};
    // An empty host string leaves the host identity at the program's default.
    if (!host.empty()) script["host"] = host;
    // create comes first so the test's actions run on a live instance.
    script["actions"] = json::array({{{"action", "create"}}});
    for (const json& a : actions) script["actions"].push_back(a);
    const std::string path = testsupport::scratchDir() + "/script.json";
    testsupport::writeFile(path, script.dump());
    std::vector<std::string> args = {"run", bundle(effect), path};
    args.insert(args.end(), extra.begin(), extra.end());
    const testsupport::ProcessResult r = testsupport::runProgram(OFXHOST_EXE, args);
    HostRun run{r.code, r.err, json::array()};
    // Only exit codes 0 and 2 are taken to carry a JSON report on stdout; its actions array has
    // one entry per scripted action, create included at index 0.
    if (r.code == 0 || r.code == 2) run.actions = json::parse(r.out)["actions"];
    return run;
}

// Visibility switches of the overlay_types effect; show_overlays is not among them.
const std::vector<std::string> kTypeSwitches = {"show_point",  "show_radius",  "show_scale", "show_slider",
                                                "show_vector", "show_ellipse", "show_line"};

// Hides every handle of overlay_types but the one switched by keep.
json only(const std::string& keep) {
    // Switches off every listed type except keep, so only that handle is drawn and can be grabbed.
    json actions = json::array();
    for (const std::string& s : kTypeSwitches)
        if (s != keep) actions.push_back({{"action", "setParam"}, {"name", s}, {"value", false}});
    return actions;
}

// The name is written last, so it replaces any "action" key already in fields.
json action(const std::string& name, json fields = json::object()) {
    fields["action"] = name;
    return fields;
}
json pen(const std::string& name, double x, double y) { return action(name, {{"x", x}, {"y", y}}); }
json draw(double pixelScale = 1.0) { return action("draw", {{"pixelScale", pixelScale}}); }

// The entry of the last action with that name.
const json& last(const json& actions, const std::string& name) {
    for (auto it = actions.rbegin(); it != actions.rend(); ++it)
        if ((*it)["action"] == name) return *it;
    static const json none;
    return none;
}

// The draw-suite calls of one entry that draw something.
std::vector<json> shapes(const json& entry) {
    std::vector<json> out;
    // An entry without "draw" means nothing was recorded, as when the draw suite is withheld.
    if (!entry.contains("draw")) return out;
    for (const json& d : entry["draw"])
        if (d["call"] == "draw" || d["call"] == "drawText") out.push_back(d);
    return out;
}

// A count mismatch ends the helper at once; the points are then compared within 1e-3.
void expectPoints(const json& drawCall, const std::vector<std::pair<double, double>>& points, const std::string& what) {
    ASSERT_EQ(drawCall["points"].size(), points.size()) << what << ": " << drawCall.dump();
    for (size_t i = 0; i < points.size(); ++i) {
        EXPECT_NEAR(drawCall["points"][i][0].get<double>(), points[i].first, 1e-3) << what << " point " << i;
        EXPECT_NEAR(drawCall["points"][i][1].get<double>(), points[i].second, 1e-3) << what << " point " << i;
    }
}

// Every edit block of the run, in order, is closed before the next opens and
// none is left open; returns how many there were.
int checkEditBlocksPaired(const json& actions, const std::string& what) {
    // depth counts open blocks, blocks counts every one opened.
    int depth = 0, blocks = 0;
    for (const json& a : actions) {
        if (!a.contains("events")) continue;
        for (const json& e : a["events"]) {
            if (e["event"] == "editBegin") {
                ++depth, ++blocks;
                // depth must be exactly 1 after each begin, so nesting fails even if both blocks
                // later close.
                EXPECT_EQ(depth, 1) << what << ": a block opened inside another at action " << a["index"];
            } else if (e["event"] == "editEnd") {
                --depth;
                // An end is legal only while one block is open.
                EXPECT_EQ(depth, 0) << what << ": a block closed that was not open at action " << a["index"];
            }
        }
    }
    EXPECT_EQ(depth, 0) << what << ": a block was left open";
    return blocks;
}

// Names of the blocks opened during one action, in order.
std::vector<std::string> editBlockNames(const json& entry) {
    std::vector<std::string> names;
    if (entry.contains("events"))
        for (const json& e : entry["events"])
            if (e["event"] == "editBegin") names.push_back(e["name"]);
    return names;
}

// Returns the first write to param in the entry, an array as all its components and a scalar as
// one; no write gives an empty vector, which the size check of expectWritten reports.
std::vector<double> written(const json& entry, const std::string& param) {
    for (const json& w : entry["paramWrites"])
        if (w["param"] == param) {
            if (w["value"].is_array()) return w["value"].get<std::vector<double>>();
            return {w["value"].get<double>()};
        }
    return {};
}

void expectWritten(const json& entry, const std::string& param, const std::vector<double>& value,
                   const std::string& what) {
    const std::vector<double> got = written(entry, param);
    ASSERT_EQ(got.size(), value.size()) << what << ": " << entry.dump();
    for (size_t i = 0; i < value.size(); ++i) EXPECT_NEAR(got[i], value[i], 1e-9) << what << " component " << i;
}

}  // namespace

// ---------------------------------------------------------------------------
// Marks of every type, at the positions the parameters give.

TEST(OverlayHostDraw, EveryTypeDrawsItsMarksWhereItsParametersPutThem) {
    // The arrowhead barbs sit at 25 degrees; d, the frame diagonal (about 447), is the line's half
    // length so it crosses the frame at any angle.
    const double c25 = std::cos(25 * kPi / 180), s25 = std::sin(25 * kPi / 180);
    const double d = std::sqrt(400.0 * 400.0 + 200.0 * 200.0);
    struct Case {
        std::string show;
        double ps;
        size_t index;  // of the shape checked
        std::string primitive;
        std::vector<std::pair<double, double>> points;
    };
    // Pixel scale 2 doubles the screen-space sizes but not positions: the point's ring radius goes
    // from 15 to 30 and the radius handle from 8 to 16 px across, both still around the same
    // centre.
    const std::vector<Case> cases = {
        // point "pt" (0.2, 0.8) -> (80, 160), style target
        {"show_point", 1, 0, "lines", {{75.5, 160}, {84.5, 160}}},
        {"show_point", 1, 3, "ellipse", {{65, 145}, {95, 175}}},
        {"show_point", 2, 3, "ellipse", {{50, 130}, {110, 190}}},
        // radius: centre (320, 150), r = 0.1 M = 20; handle half-size 4 px
        {"show_radius", 1, 0, "ellipse", {{300, 130}, {340, 170}}},
        {"show_radius", 2, 1, "rectangle", {{332, 142}, {348, 158}}},
        // scale2d: centre (200, 100), half extents 40 x 40
        {"show_scale",
         1,
         0,
         "lines",
         {{160, 60}, {240, 60}, {240, 60}, {240, 140}, {240, 140}, {160, 140}, {160, 140}, {160, 60}}},
        {"show_scale", 1, 3, "rectangle", {{232, 132}, {248, 148}}},
        // vslider at x = 20: track 20..180, value 0.5 -> handle at 100
        {"show_slider", 1, 0, "lines", {{20, 20}, {20, 180}}},
        {"show_slider", 1, 4, "rectangle", {{8, 94}, {32, 106}}},
        // vector: (80, 50), direction 0, length 0.2 M = 40
        {"show_vector", 1, 0, "lines", {{80, 50}, {120, 50}}},
        {"show_vector", 1, 1, "lines", {{120, 50}, {120 - 12 * c25, 50 + 12 * s25}}},
        // ellipse: (320, 50), radii 30 x 10; ticks 12 px out, 3.6 px in
        {"show_ellipse", 1, 1, "lines", {{346.4, 50}, {362, 50}}},
        {"show_ellipse", 1, 2, "lines", {{320, 56.4}, {320, 72}}},
        // line: centre (200, 10), angle 0, across the diagonal both ways
        {"show_line", 1, 0, "lines", {{200 - d, 10}, {200 + d, 10}}},
        {"show_line", 1, 1, "lines", {{150, 2}, {150, 18}}},
    };
    for (const Case& c : cases) {
        const std::string what =
            c.show + " shape " + std::to_string(c.index) + " at pixel scale " + std::to_string(c.ps);
        // Only the switched type is shown, so shape indices are not shifted by other handles.
        json actions = only(c.show);
        actions.push_back(draw(c.ps));
        const HostRun r = runActions("overlay_types", actions);
        ASSERT_EQ(r.code, 0) << what << "\n" << r.err;
        // Only the last draw is inspected.
        const std::vector<json> s = shapes(last(r.actions, "draw"));
        ASSERT_GT(s.size(), c.index) << what;
        EXPECT_EQ(s[c.index]["primitive"], c.primitive) << what;
        expectPoints(s[c.index], c.points, what);
    }
}

TEST(OverlayHostDraw, EllipseIsOneBatchAndItsLabelAndColourFollowTheDefinition) {
    json actions = only("show_ellipse");
    actions.push_back(draw());
    const HostRun r = runActions("overlay_types", actions);
    ASSERT_EQ(r.code, 0) << r.err;
    const std::vector<json> s = shapes(last(r.actions, "draw"));
    ASSERT_EQ(s.size(), 4u);  // outline, two ticks, label
    // The outline comes in one call of 96 points, the first at angle 0 (320 + 30 = 350), the
    // second one step of 2π/48 round on radii 30 x 10.
    ASSERT_EQ(s[0]["points"].size(), 96u);
    const double a = 2 * kPi / 48;
    EXPECT_NEAR(s[0]["points"][0][0].get<double>(), 350, 1e-3);
    EXPECT_NEAR(s[0]["points"][1][0].get<double>(), 320 + 30 * std::cos(a), 1e-3);
    EXPECT_NEAR(s[0]["points"][1][1].get<double>(), 50 + 10 * std::sin(a), 1e-3);
    // Colour and widths follow the definition: magenta outline at width 1.5, ticks at 2.5.
    EXPECT_EQ(s[0]["rgba"], json({1.0, 0.0, 1.0, 1.0}));
    EXPECT_EQ(s[0]["lineWidth"], 1.5);
    EXPECT_EQ(s[1]["lineWidth"], 2.5);
    EXPECT_EQ(s[3]["call"], "drawText");
    EXPECT_EQ(s[3]["text"], "ellipse");
    // The label sits at the centre's x, 25 units lower in y.
    EXPECT_EQ(s[3]["position"], json({320.0, 25.0}));
    EXPECT_EQ(s[3]["alignment"], 7);
}

// With the draw suite withheld, draw records no calls and answers ReplyDefault, yet the drag
// writes ring = 60 / 200 = 0.3 (the pen 60 px from the centre at 320) inside one edit block.
TEST(OverlayHostDraw, NothingIsDrawnWithoutADrawSuiteButThePenStillWorks) {
    json actions = only("show_radius");
    actions.push_back(draw());
    actions.push_back(pen("penDown", 340, 150));
    actions.push_back(pen("penMotion", 380, 150));
    actions.push_back(pen("penUp", 380, 150));
    const HostRun r = runActions("overlay_types", actions, {"--no-suite", "OfxDrawSuite"});
    ASSERT_EQ(r.code, 0) << r.err;
    const json& d = last(r.actions, "draw");
    EXPECT_FALSE(d.contains("draw")) << d.dump();
    EXPECT_EQ(d["status"], "kOfxStatReplyDefault");
    expectWritten(last(r.actions, "penMotion"), "ring", {0.3}, "radius without a draw suite");
    EXPECT_EQ(checkEditBlocksPaired(r.actions, "no draw suite"), 1);
}

// ---------------------------------------------------------------------------
// Drags: where a press grabs, what the motion writes, and the undo step.

TEST(OverlayHostDrag, EachTypeWritesWhatThePenSays) {
    struct Case {
        std::string show;
        std::pair<double, double> down;
        std::pair<double, double> to;
        std::string block;
        std::string param;
        std::vector<double> value;
        std::string setName = "";  // a parameter set before the drag
        double setValue = 0;
    };
    // The slider maps y over its 160 px track, so 60 gives (60 - 20) / 160 = 0.25 and -50 clamps
    // to 0; the arrow writes its angle within 0..360 (straight down is 270) and its length / M
    // (100 px gives 0.5); oval radii are in M, so 60 px gives 0.3; a line pulled straight down
    // gives tilt -90.
    const std::vector<Case> cases = {
        {"show_point", {85, 165}, {100, 150}, "Drag pt", "pt", {0.25, 0.75}},
        {"show_radius", {340, 150}, {380, 150}, "Drag radius", "ring", {0.3}},
        {"show_radius", {340, 150}, {320, 150}, "Drag radius", "ring", {0.001}},
        {"show_radius", {340, 150}, {900, 150}, "Drag radius", "ring", {1.0}},
        {"show_scale", {240, 140}, {280, 150}, "Drag scale corner", "box", {0.2, 0.25}},
        {"show_scale", {240, 100}, {300, 100}, "Drag scale X", "box", {0.25, 0.2}},
        {"show_scale", {200, 140}, {200, 180}, "Drag scale Y", "box", {0.1, 0.4}},
        {"show_slider", {30, 40}, {20, 60}, "Drag slider", "level", {0.25}},
        {"show_slider", {30, 40}, {20, -50}, "Drag slider", "level", {0.0}},
        {"show_vector", {115, 50}, {80, 90}, "Drag vector", "heading", {90}},
        {"show_vector", {115, 50}, {80, 10}, "Drag vector", "heading", {270}},
        {"show_vector", {115, 50}, {40, 50}, "Drag vector", "reach", {0.2}},
        {"show_vector", {110, 50}, {80, 150}, "Drag vector", "reach", {0.5}},
        {"show_vector", {120, 55}, {80, 150}, "Drag vector", "reach", {0.5}, "reach", 0.5},  // shaft beyond 30 %
        {"show_ellipse", {350, 50}, {380, 50}, "Drag ellipse X", "oval", {0.3, 0.05}},
        {"show_ellipse", {320, 60}, {320, 90}, "Drag ellipse Y", "oval", {0.15, 0.2}},
        {"show_line", {205, 12}, {240, 60}, "Drag line center", "rule_center", {0.6, 0.3}},
        {"show_line", {100, 12}, {200, -40}, "Rotate line", "tilt", {-90}},
        {"show_line", {300, 8}, {150, 10}, "Rotate line", "tilt", {180}},
    };
    for (const Case& c : cases) {
        const std::string what =
            c.block + " to (" + std::to_string(c.to.first) + ", " + std::to_string(c.to.second) + ")";
        json actions = only(c.show);
        // The optional parameter change is applied before drawing and pressing.
        if (!c.setName.empty()) actions.push_back(action("setParam", {{"name", c.setName}, {"value", c.setValue}}));
        actions.push_back(draw());
        actions.push_back(pen("penDown", c.down.first, c.down.second));
        actions.push_back(pen("penMotion", c.to.first, c.to.second));
        actions.push_back(pen("penUp", c.to.first, c.to.second));
        const HostRun r = runActions("overlay_types", actions);
        ASSERT_EQ(r.code, 0) << what << "\n" << r.err;
        const json& down = last(r.actions, "penDown");
        // The press must be taken and must open exactly one block, named after the handle.
        EXPECT_EQ(down["status"], "kOfxStatOK") << what;
        EXPECT_EQ(editBlockNames(down), std::vector<std::string>{c.block}) << what;
        // Only the first write of the parameter in the motion entry is checked.
        expectWritten(last(r.actions, "penMotion"), c.param, c.value, what);
        // One drag, one block, closed by penUp.
        EXPECT_EQ(checkEditBlocksPaired(r.actions, what), 1);
    }
}

// Each press lands outside every handle's grab area, so the overlay must decline and open no
// block, leaving the press to the host.
TEST(OverlayHostDrag, PressesOutsideAHandleAreLeftToTheHost) {
    struct Case {
        std::string show;
        std::pair<double, double> at;
        json setup;
    };
    // With reach 0.5 the shaft runs from 80 to 180 and its first 30 % ends at 110, so a press at
    // 100 falls there.
    const json longArrow = json::array({action("setParam", {{"name", "reach"}, {"value", 0.5}})});
    const std::vector<Case> cases = {
        {"show_point", {110, 160}, json::array()},   // 30 units right of the point
        {"show_radius", {380, 150}, json::array()},  // 40 outside the circle
        {"show_vector", {100, 50}, longArrow},       // on the shaft's first 30 % (head at 180)
        {"show_scale", {200, 100}, json::array()},   // inside the box, far from every handle
        {"show_slider", {60, 100}, json::array()},   // 40 beside the track
    };
    for (const Case& c : cases) {
        json actions = only(c.show);
        for (const json& a : c.setup) actions.push_back(a);
        actions.push_back(draw());
        actions.push_back(pen("penDown", c.at.first, c.at.second));
        const HostRun r = runActions("overlay_types", actions);
        ASSERT_EQ(r.code, 0) << r.err;
        const json& down = last(r.actions, "penDown");
        EXPECT_EQ(down["status"], "kOfxStatReplyDefault") << c.show;
        EXPECT_TRUE(editBlockNames(down).empty()) << c.show;
    }
}

// Released at (0, 0), yet the written point is (0.3, 0.5), from the last motion (120 / 400, 100 /
// 200).
TEST(OverlayHostDrag, PointWritesItsPositionAgainOnRelease) {
    json actions = only("show_point");
    actions.push_back(draw());
    actions.push_back(pen("penDown", 80, 160));
    actions.push_back(pen("penMotion", 120, 100));
    actions.push_back(pen("penUp", 0, 0));
    const HostRun r = runActions("overlay_types", actions);
    ASSERT_EQ(r.code, 0) << r.err;
    const json& up = last(r.actions, "penUp");
    // The block closes, then the last position is written once more.
    ASSERT_TRUE(up.contains("events"));
    // The first event of the release is the block's end, before the final write.
    EXPECT_EQ(up["events"][0]["event"], "editEnd");
    expectWritten(up, "pt", {0.3, 0.5}, "release");
}

// ---------------------------------------------------------------------------
// Every drag is one edit block, closed whatever ends it.

TEST(OverlayHostDrag, EditBlocksArePairedHoweverADragEnds) {
    // Each case ends the drag a different way; blocks counts how many opened, and all must close.
    struct Case {
        std::string what;
        json middle;  // between the first motion and the end of the script
        std::string host;
        int blocks;
    };
    const json down = pen("penDown", 340, 150);
    const json motion = pen("penMotion", 360, 150);
    // A second press without release closes the first block before opening the second, giving two;
    // hiding the handle, switching overlays off under the given host identifier, or destroying the
    // instance must each still close the open block.
    const std::vector<Case> cases = {
        {"pen-up", json::array({pen("penUp", 360, 150)}), "", 1},
        {"a second pen-down without pen-up", json::array({down, motion, pen("penUp", 360, 150)}), "", 2},
        {"the handle turns invisible",
         json::array({action("setParam", {{"name", "show_radius"}, {"value", false}}), motion}), "", 1},
        {"show_overlays goes off",
         json::array({action("setParam", {{"name", "show_overlays"}, {"value", false}}), motion}), "com.autodesk.flame",
         1},
        {"show_overlays goes off, then a draw",
         json::array({action("setParam", {{"name", "show_overlays"}, {"value", false}}), draw()}), "com.autodesk.flame",
         1},
        {"the interact and instance go away", json::array({action("destroy")}), "", 1},
    };
    for (const Case& c : cases) {
        json actions = only("show_radius");
        actions.push_back(draw());
        actions.push_back(down);
        actions.push_back(motion);
        for (const json& a : c.middle) actions.push_back(a);
        // c.host sets the host identity for the run.
        const HostRun r = runActions("overlay_types", actions, {}, c.host);
        ASSERT_EQ(r.code, 0) << c.what << "\n" << r.err;
        EXPECT_EQ(checkEditBlocksPaired(r.actions, c.what), c.blocks) << c.what;
    }
}

// With show_overlays off, draw records nothing and a press on the radius handle passes through as
// ReplyDefault.
TEST(OverlayHostDrag, WithShowOverlaysOffNothingIsDrawnAndThePenPassesThrough) {
    json actions = only("show_radius");
    actions.push_back(action("setParam", {{"name", "show_overlays"}, {"value", false}}));
    actions.push_back(draw());
    actions.push_back(pen("penDown", 340, 150));
    const HostRun r = runActions("overlay_types", actions, {}, "com.autodesk.flame");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_FALSE(last(r.actions, "draw").contains("draw"));
    EXPECT_EQ(last(r.actions, "penDown")["status"], "kOfxStatReplyDefault");
}

// ---------------------------------------------------------------------------
// Coordinate systems: the same parameter values land elsewhere.

TEST(OverlayHostCoordinates, CentredSystemsPlaceAndWritePointsThroughTheirFormulas) {
    struct Case {
        std::string effect;
        std::vector<double> pt;            // value set before drawing
        std::pair<double, double> centre;  // where the point is drawn
        std::pair<double, double> dragTo;  // pen position of the drag
        std::vector<double> written;       // value the drag writes
    };
    // Centered maps a pen at (300, 150) to (300 / 400 - 0.5, 150 / 200 - 0.5) = (0.25, 0.25); with
    // a = 2 the horizontal value is (u - 0.5) * 2, so x = 100 gives (0.25 - 0.5) * 2 = -0.5, while
    // y is unchanged.
    const std::vector<Case> cases = {
        {"overlay_centered", {0, 0}, {200, 100}, {300, 150}, {0.25, 0.25}},
        {"overlay_centered", {-0.5, -0.5}, {0, 0}, {100, 50}, {-0.25, -0.25}},
        // centered_aspect on 400 x 200: a = 2, horizontal values are stretched
        {"overlay_aspect", {0.5, 0}, {300, 100}, {300, 150}, {0.5, 0.25}},
        {"overlay_aspect", {0, 0}, {200, 100}, {100, 100}, {-0.5, 0}},
    };
    for (const Case& c : cases) {
        const std::string what = c.effect + " pt (" + std::to_string(c.pt[0]) + ", " + std::to_string(c.pt[1]) + ")";
        json actions = json::array();
        // The listed handles are switched off so the first shape is expected to be the point's.
        for (const char* s : {"show_radius", "show_scale", "show_line", "show_vector", "show_ellipse"})
            actions.push_back(action("setParam", {{"name", s}, {"value", false}}));
        actions.push_back(action("setParam", {{"name", "pt"}, {"value", c.pt}}));
        actions.push_back(draw());
        // The press lands 3 units from the drawn centre on each axis, close enough to grab the
        // point.
        actions.push_back(pen("penDown", c.centre.first + 3, c.centre.second - 3));
        actions.push_back(pen("penMotion", c.dragTo.first, c.dragTo.second));
        actions.push_back(pen("penUp", c.dragTo.first, c.dragTo.second));
        const HostRun r = runActions(c.effect, actions);
        ASSERT_EQ(r.code, 0) << what << "\n" << r.err;
        const std::vector<json> s = shapes(last(r.actions, "draw"));
        ASSERT_FALSE(s.empty()) << what;
        // The point's first shape is a horizontal bar 15 px either side of its centre.
        expectPoints(s[0], {{c.centre.first - 15, c.centre.second}, {c.centre.first + 15, c.centre.second}}, what);
        expectWritten(last(r.actions, "penMotion"), "pt", c.written, what);
    }
}

// Arrow (-0.25, 0) gives u = 0.25 centered (x 100) but 0.5 - 0.125 = 0.375 with a = 2 (x 150);
// oval (0.25, 0) gives x 300 or 250, plus rx 20 for the outline's first point, so 320 or 270.
TEST(OverlayHostCoordinates, EveryCentreGoesThroughTheSystemButTheScaleBoxReadsUV) {
    const double d = std::sqrt(400.0 * 400.0 + 200.0 * 200.0);
    struct Case {
        std::string effect;
        std::string show;                              // the one handle shown
        std::vector<std::pair<double, double>> first;  // points of its first shape
    };
    const std::vector<Case> cases = {
        // rule_center (0, 0), tilt 90: through the centre, straight up
        {"overlay_centered", "show_line", {{200, 100 - d}, {200, 100 + d}}},
        {"overlay_aspect", "show_line", {{200, 100 - d}, {200, 100 + d}}},
        // ring_center (0, 0), radius 0.1 M = 20
        {"overlay_centered", "show_radius", {{180, 80}, {220, 120}}},
        {"overlay_aspect", "show_radius", {{180, 80}, {220, 120}}},
        // box_center (0.25, 0.25) read as UV: (100, 50), half extents 40 x 20
        {"overlay_centered",
         "show_scale",
         {{60, 30}, {140, 30}, {140, 30}, {140, 70}, {140, 70}, {60, 70}, {60, 70}, {60, 30}}},
        {"overlay_aspect",
         "show_scale",
         {{60, 30}, {140, 30}, {140, 30}, {140, 70}, {140, 70}, {60, 70}, {60, 70}, {60, 30}}},
        // arrow_center (-0.25, 0): UV 0.25 across, or 0.5 - 0.25 / 2 with a = 2; length 0.1 M
        {"overlay_centered", "show_vector", {{100, 100}, {120, 100}}},
        {"overlay_aspect", "show_vector", {{150, 100}, {170, 100}}},
        // oval_center (0.25, 0): the outline starts at the right point, rx = 0.1 M
        {"overlay_centered", "show_ellipse", {{320, 100}}},
        {"overlay_aspect", "show_ellipse", {{270, 100}}},
    };
    const std::vector<std::string> switches = {"show_point", "show_radius", "show_scale",
                                               "show_line",  "show_vector", "show_ellipse"};
    for (const Case& c : cases) {
        const std::string what = c.effect + " " + c.show;
        json actions = json::array();
        for (const std::string& s : switches)
            if (s != c.show) actions.push_back(action("setParam", {{"name", s}, {"value", false}}));
        actions.push_back(draw());
        const HostRun r = runActions(c.effect, actions);
        ASSERT_EQ(r.code, 0) << what << "\n" << r.err;
        const std::vector<json> s = shapes(last(r.actions, "draw"));
        ASSERT_FALSE(s.empty()) << what;
        // For the ellipse only the outline's first point is compared, after checking it has 96
        // points.
        if (c.show == "show_ellipse") {
            ASSERT_EQ(s[0]["points"].size(), 96u) << what;
            EXPECT_NEAR(s[0]["points"][0][0].get<double>(), c.first[0].first, 1e-3) << what;
            EXPECT_NEAR(s[0]["points"][0][1].get<double>(), c.first[0].second, 1e-3) << what;
        } else {
            expectPoints(s[0], c.first, what);
        }
    }
}

// ---------------------------------------------------------------------------
// The centre point of effects without an overlay section.

TEST(OverlayHostLegacy, CentrePointDrawsAndDragsInUVWithoutAnEditBlock) {
    const HostRun r =
        runActions("overlay_legacy", json::array({draw(), pen("penDown", 230, 100), pen("penDown", 210, 110),
                                                  pen("penMotion", 100, 50), draw(2), pen("penUp", 100, 50)}));
    ASSERT_EQ(r.code, 0) << r.err;
    const json& a = r.actions;
    std::vector<json> s = shapes(a[1]);
    ASSERT_EQ(s.size(), 3u);
    // Cross arms reach 15 px from (200, 100); the ring spans 10.5 px either side.
    expectPoints(s[0], {{185, 100}, {215, 100}, {200, 85}, {200, 115}}, "cross");
    expectPoints(s[1], {{189.5, 89.5}, {210.5, 110.5}}, "circle");
    EXPECT_EQ(s[2]["text"], "center");
    EXPECT_EQ(s[2]["position"], json({200.0, 77.5}));
    EXPECT_EQ(s[0]["rgba"], json({1.0, 1.0, 1.0, 1.0}));

    EXPECT_EQ(a[2]["status"], "kOfxStatReplyDefault");  // 30 units off
    EXPECT_EQ(a[3]["status"], "kOfxStatOK");
    // (100, 50) on 400 x 200 is UV (0.25, 0.25), written as is.
    expectWritten(a[4], "center", {0.25, 0.25}, "legacy drag");
    s = shapes(a[5]);
    ASSERT_EQ(s.size(), 3u);
    EXPECT_EQ(s[0]["rgba"], json({0.0, 1.0, 0.0, 1.0}));  // green while dragged
    // At pixel scale 2 the arms double to 30 px around the new centre (100, 50).
    expectPoints(s[0], {{70, 50}, {130, 50}, {100, 20}, {100, 80}}, "cross at pixel scale 2");
    EXPECT_EQ(a[6]["status"], "kOfxStatOK");
    // Legacy drags open no edit blocks at all.
    EXPECT_EQ(checkEditBlocksPaired(a, "legacy"), 0);
}

TEST(OverlayHostLegacy, LosingTheFocusEndsTheDrag) {
    const HostRun r =
        runActions("overlay_legacy",
                   json::array({draw(), pen("penDown", 200, 100), action("loseFocus"), pen("penMotion", 100, 50)}));
    ASSERT_EQ(r.code, 0) << r.err;
    // After loseFocus the motion writes nothing and is declined, so losing focus ended the drag.
    EXPECT_TRUE(last(r.actions, "penMotion")["paramWrites"].empty());
    EXPECT_EQ(last(r.actions, "penMotion")["status"], "kOfxStatReplyDefault");
}

// ---------------------------------------------------------------------------
// 'ofxhost render --overlay': the handles painted over the frame.

TEST(OverlayHostPicture, RenderPaintsTheHandlesOverTheFrame) {
    // One frame is written plain and once with the handles painted over it, then pixels on known
    // handles and empty spots are probed.
    const std::string dir = testsupport::scratchDir();
    const std::string frame = dir + "/frame.png", picture = dir + "/overlay.png";
    const testsupport::ProcessResult r = testsupport::runProgram(
        OFXHOST_EXE, {"render", bundle("overlay_types"), "--output", frame, "--overlay", picture, "--size", "400x200",
                      "--input", "Source=solid:0,0,0,1", "--png", "raw", "--param", "show_line=false"});
    ASSERT_EQ(r.code, 0) << r.err;
    ofxhost::ImageBuffer plain, painted;
    std::string error;
    ASSERT_TRUE(ofxhost::readPng(frame, plain, error)) << error;
    ASSERT_TRUE(ofxhost::readPng(picture, painted, error)) << error;
    ASSERT_EQ(painted.width(), 400);
    ASSERT_EQ(painted.height(), 200);
    struct Probe {
        int x, y;
        float r, g, b;
        const char* what;
    };
    // Each probe expects the handle's colour, or black where only the frame shows.
    const std::vector<Probe> probes = {
        {20, 60, 0, 1, 0, "slider track (green)"},
        {12, 100, 0, 1, 0, "slider handle, filled"},
        {100, 50, 1, 0, 0, "vector shaft (red)"},
        {320, 130, 0, 1, 1, "radius circle bottom (cyan)"},
        {200, 60, 1, 0.5f, 0, "scale box bottom edge (orange)"},
        {215, 110, 0, 0, 0, "inside the box: the frame"},
        {205, 10, 0, 0, 0, "switched-off line: the frame"},
    };
    for (const Probe& p : probes) {
        const ofxhost::Pixel px = painted.at(p.x, p.y);
        EXPECT_NEAR(px.r, p.r, 0.01) << p.what;
        EXPECT_NEAR(px.g, p.g, 0.01) << p.what;
        EXPECT_NEAR(px.b, p.b, 0.01) << p.what;
        // The plain frame must stay black at every probe, so any colour there comes from the
        // overlay.
        EXPECT_NEAR(plain.at(p.x, p.y).r + plain.at(p.x, p.y).g, 0.0, 1e-6) << "the frame itself stays black";
    }
}

// --overlay is refused with exit 1 for a range of frames, and with exit 2 when the host property
// for overlay support is 0, since no interact is created.
TEST(OverlayHostPicture, OverlayNeedsAnInteractAndOneFrame) {
    const std::string dir = testsupport::scratchDir();
    const auto run = [&](const std::string& effect, std::vector<std::string> extra) {
        std::vector<std::string> args = {"render",    bundle(effect), "--output", dir + "/f.png",
                                         "--overlay", dir + "/o.png", "--size",   "64x32"};
        args.insert(args.end(), extra.begin(), extra.end());
        return testsupport::runProgram(OFXHOST_EXE, args);
    };
    auto r = run("overlay_types", {"--frames", "0:1"});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("--overlay draws one frame"), std::string::npos) << r.err;
    r = run("overlay_types", {"--host-prop", "OfxImageEffectPropSupportsOverlays=0"});
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find("no overlay interact"), std::string::npos) << r.err;
}
