// The support layer seen from a host: the test plug-ins driven through the
// ofxhost command, which loads them with dlopen as any host does.

#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "HostRunner.h"

using nlohmann::json;
using ofxtest::runHost;
using ofxtest::runScript;

namespace {

// Bundle paths come from compile definitions. Each test names the bundle it drives.
const std::string kInvert = INVERT_BUNDLE;
const std::string kThrowing = THROWING_BUNDLE;
const std::string kZoo = ZOO_BUNDLE;

// The report's "actions" array holds one entry per script action, in script order, so index 0 is
// always the "create" entry. at() throws on a missing key or index, which fails the test instead
// of reading nothing.
const json& actionAt(const ofxtest::HostRun& run, size_t index) { return run.json.at("actions").at(index); }

// Searches params by "name". On a miss it records a non-fatal failure and returns a static null
// json, so the caller still gets a valid reference and the test goes on.
const json& paramNamed(const json& params, const std::string& name) {
    for (const json& p : params)
        if (p.at("name") == name) return p;
    static const json none;
    ADD_FAILURE() << "no parameter " << name;
    return none;
}

// ---------------------------------------------------------------------------
// Entry points and dispatch

TEST(SupportDispatch, ListsEveryFactoryWithItsIdAndVersion) {
    // Each listed line is identifier, version and label separated by two spaces. The plug-in whose
    // describe fails still appears with its identifier and version 1.0, but with no label.
    const auto run = runHost({"list", kThrowing, kZoo});
    // One plug-in's describe fails on purpose; the host reports it and lists the rest.
    EXPECT_EQ(run.exitCode, 2) << run.err;
    EXPECT_NE(run.out.find("org.ofxfw.test.throwing.describe  1.0"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("org.ofxfw.test.throwing  2.5  Support Throwing"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("org.ofxfw.test.zoo  3.1  Support Zoo"), std::string::npos) << run.out;
}

TEST(SupportDispatch, DescribeThatThrowsFailsTheActionAndLeavesTheOtherPluginUsable) {
    // Describing only the failing plug-in exits 2 with the status named on stderr. Describing its
    // neighbour from the same bundle afterwards must still succeed.
    const auto failed = runHost({"describe", kThrowing, "--plugin", "org.ofxfw.test.throwing.describe"});
    EXPECT_EQ(failed.exitCode, 2) << failed.err;
    EXPECT_NE(failed.err.find("kOfxStatFailed"), std::string::npos) << failed.err;

    const auto other = runHost({"describe", kThrowing, "--plugin", "org.ofxfw.test.throwing"});
    ASSERT_EQ(other.exitCode, 0) << other.err;
    EXPECT_EQ(other.json.at("label"), "Support Throwing");
}

// Each kind of exception thrown by render becomes its status, and the host
// goes on rendering the same instance afterwards.
TEST(SupportDispatch, ExceptionsFromRenderBecomeStatusesAndTheHostSurvives) {
    // Each first value is written to render_failure, which selects the kind of exception the
    // throwing plug-in raises in render. The second value is the status the host must report for
    // it.
    const std::vector<std::pair<int, std::string>> cases = {
        {1, "kOfxStatFailed"},     // std::runtime_error
        {2, "kOfxStatErrMemory"},  // std::bad_alloc
        {3, "kOfxStatErrValue"},   // suite status exception keeps its status
        {4, "kOfxStatFailed"},     // not even a std::exception
        {5, "kOfxStatErrMissingHostFeature"},
    };
    // The script is create, then a setParam and render pair per case, so the render for case i is
    // action 2 + 2i, for example action 10 for the fifth case. "mayFail" lets the script continue
    // past a failed render.
    json actions = json::array({{{"action", "create"}}});
    for (const auto& c : cases) {
        actions.push_back({{"action", "setParam"}, {"name", "render_failure"}, {"value", c.first}});
        actions.push_back({{"action", "render"}, {"mayFail", true}});
    }
    actions.push_back({{"action", "setParam"}, {"name", "render_failure"}, {"value", 0}});
    // Reset to 0 so no exception is thrown. This last render is action 2 × 5 + 2 = 12 and must
    // succeed on the same instance.
    actions.push_back({{"action", "render"}, {"probes", {{1, 1}}}});
    actions.push_back({{"action", "destroy"}});

    const auto run =
        runScript(kThrowing, {{"size", {4, 4}}, {"actions", actions}}, {"--plugin", "org.ofxfw.test.throwing"});
    ASSERT_EQ(run.exitCode, 0) << run.err << run.out;
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(actionAt(run, 2 + 2 * i).at("status"), cases[i].second) << "render_failure " << cases[i].first;
    const json& last = actionAt(run, 2 * cases.size() + 2);
    EXPECT_EQ(last.at("status"), "kOfxStatOK");
    // A probe reads back as x, y, then the four channel values at that pixel.
    EXPECT_EQ(last.at("probes").at(0), json({1, 1, 0.25, 0.5, 0.75, 1.0}));
}

TEST(SupportDispatch, InstanceChangedAndIsIdentityReachTheEffect) {
    const json script = {{"size", {4, 4}},
                         {"actions",
                          {{{"action", "create"}},
                           {{"action", "isIdentity"}, {"time", 3}},
                           {{"action", "setParam"}, {"name", "identity"}, {"value", true}},
                           {{"action", "isIdentity"}, {"time", 3}},
                           {{"action", "changed"}, {"name", "explode"}, {"mayFail", true}},
                           {{"action", "changed"}, {"name", "identity"}}}}};
    // Action 1 asks isIdentity before the identity parameter is set, and action 3 asks after it is
    // set. Only the second answers true, naming the "Source" clip and time 4.0 for the requested
    // time 3.
    const auto run = runScript(kThrowing, script, {"--plugin", "org.ofxfw.test.throwing"});
    ASSERT_EQ(run.exitCode, 0) << run.err << run.out;
    EXPECT_EQ(actionAt(run, 1).at("identity"), false);
    EXPECT_EQ(actionAt(run, 3).at("identity"), true);
    EXPECT_EQ(actionAt(run, 3).at("clip"), "Source");
    EXPECT_EQ(actionAt(run, 3).at("clipTime"), 4.0);
    // The "changed" on "explode" fails with kOfxStatFailed, yet the next "changed" on the same
    // instance returns OK.
    EXPECT_EQ(actionAt(run, 4).at("status"), "kOfxStatFailed");
    EXPECT_EQ(actionAt(run, 5).at("status"), "kOfxStatOK");
}

// ---------------------------------------------------------------------------
// Parameters and clips

TEST(SupportParams, DescribeDefinesEveryKindWithItsSettings) {
    // Describes the zoo plug-in in every context it supports. The checks read the general
    // context's parameters and clips, then the filter context's clips, then the effect-wide
    // properties.
    const auto run = runHost({"describe", kZoo});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const json& general = run.json.at("describedContexts").at("general");
    const json& params = general.at("params");
    const std::vector<std::pair<std::string, std::string>> kinds = {
        {"grp", "Group"},        {"d", "Double"},         {"i", "Integer"},    {"b", "Boolean"},   {"c", "Choice"},
        {"s", "String"},         {"rgb", "RGB"},          {"rgba", "RGBA"},    {"d2", "Double2D"}, {"d3", "Double3D"},
        {"check", "PushButton"}, {"curve", "Parametric"}, {"Controls", "Page"}};
    for (const auto& k : kinds) EXPECT_EQ(paramNamed(params, k.first).value("kind", ""), k.second) << k.first;

    const json& d = paramNamed(params, "d");
    EXPECT_EQ(d.at("default"), 1.5);
    EXPECT_EQ(d.at("min"), -10.0);
    EXPECT_EQ(d.at("displayMax"), 5.0);
    EXPECT_EQ(d.at("parent"), "grp");
    EXPECT_EQ(d.at("doubleType"), "OfxParamDoubleTypeScale");
    EXPECT_EQ(paramNamed(params, "c").at("options"), json({"alpha", "beta", "gamma"}));
    EXPECT_EQ(paramNamed(params, "c").at("default"), 2);
    // The page lists parameters in order, and the skip-row marker takes a place in that list like
    // a parameter name.
    EXPECT_EQ(general.at("pages").at("Controls"), json({"d", "i", "OfxParamPageSkipRow", "check"}));

    // The mask flag follows the context; the clip is optional in both.
    for (const json& clip : general.at("clips"))
        if (clip.at("name") == "Matte") {
            EXPECT_TRUE(clip.at("isMask").get<bool>());
            EXPECT_TRUE(clip.at("optional").get<bool>());
        }
    for (const json& clip : run.json.at("describedContexts").at("filter").at("clips"))
        if (clip.at("name") == "Matte") {
            EXPECT_FALSE(clip.at("isMask").get<bool>());
        }

    // Both values come from the plug-in's describe: the CUDA support property as a string and the
    // sequential render setting as an int.
    EXPECT_EQ(run.json.at("gpu").at("cuda"), "true");
    EXPECT_EQ(run.json.at("sequentialRender"), 2);
    EXPECT_EQ(run.json.at("properties").at("OfxImageEffectPropNoSpatialAwareness"), json({"false"}));
}

// A host that refuses optional properties makes their setters throw a
// support-layer exception the plug-in can absorb; describe still succeeds.
TEST(SupportParams, RefusedOptionalPropertiesCanBeTolerated) {
    // Each "--reject" names a property the host refuses to set. Both must appear in
    // rejectedProperties, and describe still exits 0.
    const auto run = runHost({"describe", kZoo, "--reject", "OfxImageEffectPropNoSpatialAwareness", "--reject",
                              "OfxImageEffectInstancePropSequentialRender"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.json.at("rejectedProperties").size(), 2u) << run.json.at("rejectedProperties");
}

TEST(SupportParams, FetchingIsStableTypedAndReadsEveryKind) {
    // "changed" on the push button is action 2, the report string is action 3, and the value of
    // "i" is action 4. Only the events recorded during action 2 are searched for the edit block.
    const json script = {{"context", "general"},
                         {"size", {8, 6}},
                         {"actions",
                          {{{"action", "create"}},
                           {{"action", "setParam"}, {"name", "s"}, {"value", "changed text"}},
                           {{"action", "changed"}, {"name", "check"}},
                           {{"action", "getParam"}, {"name", "report"}},
                           {{"action", "getParam"}, {"name", "i"}},
                           {{"action", "destroy"}}}}};
    const auto run = runScript(kZoo, script);
    ASSERT_EQ(run.exitCode, 0) << run.err << run.out;
    // d2's default (1, 2) is a normalised position: (8, 12) in the 8x6 project.
    EXPECT_EQ(actionAt(run, 3).at("value"),
              "stable=1 wrongKind=1 missing=1 exists=10 d=1.5 i=7 b=1 c=2/3/gamma s=changed text "
              "rgb=0.1,0.2,0.3 rgba=0.4,0.5,0.6,0.7 d2=8,12 d3=1,2,3 parent=grp group=1 clipStable=1 "
              "clipMissing=1 matteConnected=0");
    // The plug-in's own edit, made inside an edit block.
    EXPECT_EQ(actionAt(run, 4).at("value"), 8);
    std::vector<std::string> edits;
    for (const json& e : actionAt(run, 2).at("events"))
        if (e.at("event") == "editBegin" || e.at("event") == "editEnd") edits.push_back(e.at("event"));
    EXPECT_EQ(edits, (std::vector<std::string>{"editBegin", "editEnd"}));
}

TEST(SupportDispatch, ClipPreferencesReachTheHost) {
    // Action 1 reports the preferences the plug-in set in its clip preferences action. Per-clip
    // values carry the clip name as a suffix, as with "_Output".
    const json script = {{"size", {4, 4}}, {"actions", {{{"action", "create"}}, {{"action", "clipPreferences"}}}}};
    const auto run = runScript(kZoo, script);
    ASSERT_EQ(run.exitCode, 0) << run.err << run.out;
    const json& prefs = actionAt(run, 1).at("preferences");
    EXPECT_EQ(prefs.at("OfxImageEffectPropPreMultiplication"), "OfxImageAlphaUnPremultiplied");
    EXPECT_EQ(prefs.at("OfxImageEffectFrameVarying"), 1);
    EXPECT_EQ(prefs.at("OfxImageClipPropComponents_Output"), "OfxImageComponentRGBA");
}

// ---------------------------------------------------------------------------
// Overlay interact

// The overlay descriptor's instance is created for the effect instance, draws
// through the draw suite on the action's context with the action's pixel
// scale, and reports whether it used each pen and key event.
TEST(SupportOverlay, DrawsAndReportsWhichEventsItUsed) {
    // Action 1 is the draw at pixel scale 2, actions 2 to 5 are the two pen presses and two keys,
    // and actions 6 and 7 read d2 and the report.
    const json script = {{"size", {8, 8}},
                         {"actions",
                          {{{"action", "create"}},
                           {{"action", "draw"}, {"pixelScale", {2, 2}}},
                           {{"action", "penDown"}, {"x", 2}, {"y", 3}},
                           {{"action", "penDown"}, {"x", 6}, {"y", 3}},
                           {{"action", "keyDown"}, {"key", "F1"}},
                           {{"action", "keyDown"}, {"key", "a"}},
                           {{"action", "getParam"}, {"name", "d2"}},
                           {{"action", "getParam"}, {"name", "report"}},
                           {{"action", "destroy"}}}}};
    const auto run = runScript(kZoo, script);
    ASSERT_EQ(run.exitCode, 0) << run.err << run.out;
    const json& draw = actionAt(run, 1);
    EXPECT_EQ(draw.at("status"), "kOfxStatOK");
    ASSERT_EQ(draw.at("draw").size(), 3u) << draw;
    // The third recorded draw call is the line from the origin to (20, 20).
    EXPECT_EQ(draw.at("draw").at(2).at("points"), json({{0.0, 0.0}, {20.0, 20.0}}));
    EXPECT_EQ(actionAt(run, 2).at("status"), "kOfxStatOK");
    // A press the overlay does not use returns kOfxStatReplyDefault, so the host may handle it.
    // The press at (2, 3) is used and the one at (6, 3) is not; the same holds for the keys F1 and
    // "a".
    EXPECT_EQ(actionAt(run, 3).at("status"), "kOfxStatReplyDefault");
    EXPECT_EQ(actionAt(run, 4).at("status"), "kOfxStatOK");
    EXPECT_EQ(actionAt(run, 5).at("status"), "kOfxStatReplyDefault");
    // d2 reads (2, 3), the position of the press the overlay used. The unused press at (6, 3) left
    // it unchanged.
    EXPECT_EQ(actionAt(run, 6).at("value"), json({2.0, 3.0}));
    EXPECT_EQ(actionAt(run, 7).at("value"), "key F1");
}

// ---------------------------------------------------------------------------
// Images and render arguments

TEST(SupportImages, PixelAddressesFollowBoundsAndRowBytes) {
    // Each run uses row padding 0 and then 12. Addressing that ignored the row stride would pass
    // unpadded and return wrong pixels once rows are padded.
    for (const char* padding : {"0", "12"}) {
        const json script = {{"size", {9, 5}},
                             {"actions",
                              {{{"action", "create"}},
                               {{"action", "render"}, {"probes", {{0, 0}, {8, 4}, {3, 2}}}},
                               {{"action", "render"}, {"scale", 0.5}, {"probes", {{1, 1}}}}}}};
        const auto run = runScript(kZoo, script, {"--row-padding", padding});
        ASSERT_EQ(run.exitCode, 0) << run.err << run.out;
        const json& probes = actionAt(run, 1).at("probes");
        // red = x, green = y, blue = render scale, alpha = accessors agree.
        EXPECT_EQ(probes.at(0), json({0, 0, 0.0, 0.0, 1.0, 1.0})) << "padding " << padding;
        EXPECT_EQ(probes.at(1), json({8, 4, 8.0, 4.0, 1.0, 1.0})) << "padding " << padding;
        EXPECT_EQ(probes.at(2), json({3, 2, 3.0, 2.0, 1.0, 1.0})) << "padding " << padding;
        // At render scale 0.5 the blue channel carries 0.5, while red and green still equal the
        // probed coordinates.
        EXPECT_EQ(actionAt(run, 2).at("probes").at(0), json({1, 1, 1.0, 1.0, 0.5, 1.0})) << "render scale";
    }
}

// A host that renders through CUDA says so in the render arguments and
// passes its stream.
TEST(SupportImages, RenderArgumentsCarryTheCudaFlagAndStream) {
    const json script = {{"size", {4, 4}},
                         {"actions", {{{"action", "create"}}, {{"action", "render"}, {"probes", {{1, 2}}}}}}};
    const auto cpu = runScript(kZoo, script);
    ASSERT_EQ(cpu.exitCode, 0) << cpu.err << cpu.out;
    // Channel index 4 of a probe is blue. Its value differs between a plain render and one made
    // with "--cuda".
    EXPECT_EQ(actionAt(cpu, 1).at("probes").at(0).at(4), 1.0);
    const auto cuda = runScript(kZoo, script, {"--cuda"});
    ASSERT_EQ(cuda.exitCode, 0) << cuda.err << cuda.out;
    EXPECT_EQ(actionAt(cuda, 1).at("probes").at(0).at(4), 111.0);
}

// ---------------------------------------------------------------------------
// CPU tiling of ImageProcessor

TEST(SupportTiling, InvertsEveryPixelWithTheParameterValue) {
    // With a solid source of (0.25, 0.5, 1, 0.5) and gain 2, each expected probe matches gain × (1
    // − channel) for colour, for example 2 × 0.75 = 1.5 for red, with alpha kept at 0.5. Seven
    // rows are shared by three threads.
    const json script = {{"size", {16, 7}},
                         {"inputs", {{"Source", "solid:0.25,0.5,1,0.5"}}},
                         {"actions",
                          {{{"action", "create"}},
                           {{"action", "setParam"}, {"name", "gain"}, {"value", 2.0}},
                           {{"action", "render"}, {"probes", {{0, 0}, {15, 6}, {7, 3}}}}}}};
    const auto run = runScript(kInvert, script, {"--threads", "3"});
    ASSERT_EQ(run.exitCode, 0) << run.err << run.out;
    for (const json& probe : actionAt(run, 2).at("probes")) {
        EXPECT_DOUBLE_EQ(probe.at(2).get<double>(), 1.5);
        EXPECT_DOUBLE_EQ(probe.at(3).get<double>(), 1.0);
        EXPECT_DOUBLE_EQ(probe.at(4).get<double>(), 0.0);
        EXPECT_DOUBLE_EQ(probe.at(5).get<double>(), 0.5);
    }
}

// Every row of the window is processed exactly once, in as many bands as
// the host has threads (never more than rows).
TEST(SupportTiling, BandsPartitionTheWindowAcrossHostThreads) {
    // The cases are: 4 threads over 37 rows give 4 bands, 1 thread gives 1 band, and 8 threads
    // over only 3 rows give 3 bands, since a band is never empty.
    struct Case {
        int threads, height;
        size_t expectedBands;
    };
    for (const Case c : {Case{4, 37, 4}, Case{1, 5, 1}, Case{8, 3, 3}}) {
        json probes = json::array();
        // Column 2 of every row is probed, so each row's band is observed once.
        for (int y = 0; y < c.height; ++y) probes.push_back({2, y});
        const json script = {{"size", {5, c.height}},
                             {"actions",
                              {{{"action", "create"}},
                               {{"action", "setParam"}, {"name", "stamp_bands"}, {"value", true}},
                               {{"action", "render"}, {"probes", probes}}}}};
        const auto run = runScript(kInvert, script, {"--threads", std::to_string(c.threads)});
        ASSERT_EQ(run.exitCode, 0) << run.err << run.out;
        std::set<std::pair<int, int>> bands;
        // With stamp_bands on, channels 2 and 3 hold the first row and the end row of the band
        // that wrote the pixel, and channel 4 holds its visit count. y1 ≤ y < y2 shows the row
        // falls inside its band, and a count of 1.0 shows it was written exactly once.
        for (const json& p : actionAt(run, 2).at("probes")) {
            const int y = p.at(1).get<int>();
            const int y1 = static_cast<int>(p.at(2).get<double>());
            const int y2 = static_cast<int>(p.at(3).get<double>());
            EXPECT_LE(y1, y);
            EXPECT_LT(y, y2);
            EXPECT_EQ(p.at(4).get<double>(), 1.0) << "row " << y << " processed more than once or never";
            bands.insert({y1, y2});
        }
        EXPECT_EQ(bands.size(), c.expectedBands) << c.threads << " threads, " << c.height << " rows";
    }
}

// An exception on a worker thread does not escape it: the render fails
// with a status and the host renders again afterwards.
TEST(SupportTiling, WorkerExceptionFailsTheRenderOnly) {
    // fail_row 9 makes the worker on row 9 throw, so the render at action 2 fails. After reset to
    // -1, the render at action 4 returns pixel (0, 9) of the black, opaque source with all four
    // channels at 1.0.
    const json script = {{"size", {6, 12}},
                         {"inputs", {{"Source", "solid:0,0,0,1"}}},
                         {"actions",
                          {{{"action", "create"}},
                           {{"action", "setParam"}, {"name", "fail_row"}, {"value", 9}},
                           {{"action", "render"}, {"mayFail", true}},
                           {{"action", "setParam"}, {"name", "fail_row"}, {"value", -1}},
                           {{"action", "render"}, {"probes", {{0, 9}}}}}}};
    const auto run = runScript(kInvert, script, {"--threads", "4"});
    ASSERT_EQ(run.exitCode, 0) << run.err << run.out;
    EXPECT_EQ(actionAt(run, 2).at("status"), "kOfxStatFailed");
    EXPECT_EQ(actionAt(run, 4).at("probes").at(0), json({0, 9, 1.0, 1.0, 1.0, 1.0}));
}

}  // namespace
