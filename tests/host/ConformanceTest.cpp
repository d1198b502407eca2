// ofxhost against plain-C plug-ins (tests/host/raw_plugin) that lean on what
// a standard host does for them: alpha-only mask clips, clip preferences,
// normalised defaults, several versions of one id, writes past the end of a
// property, progress, the frame rate, the render window, the run trace.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "HostTestUtil.h"

using hosttest::runHost;
using nlohmann::json;

namespace {

const std::string kBundle = CONFORMANCE_BUNDLE;

struct Probe {
    int x, y;
    double rgba[4];
};

// Renders the plug-in and checks each probe.
void expectProbes(const std::string& what, const std::vector<std::string>& args, const std::vector<Probe>& expected) {
    std::vector<std::string> all = {"render", kBundle, "--output", hosttest::scratchDir() + "/out.exr"};
    all.insert(all.end(), args.begin(), args.end());
    for (const Probe& p : expected) {
        all.push_back("--probe");
        all.push_back(std::to_string(p.x) + "," + std::to_string(p.y));
    }
    const auto r = runHost(all);
    ASSERT_EQ(r.code, 0) << what << ": " << r.err;
    const auto lines = hosttest::parseProbes(r.out);
    ASSERT_EQ(lines.size(), expected.size()) << what << ": " << r.out;
    for (size_t i = 0; i < expected.size(); ++i)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(lines[i].rgba[c], expected[i].rgba[c], 1e-6)
                << what << ": probe " << expected[i].x << "," << expected[i].y << " channel " << c;
}

json runScript(const std::string& plugin, const std::string& script, const std::vector<std::string>& extra = {}) {
    const std::string path = hosttest::scratchDir() + "/script.json";
    hosttest::writeFile(path, script);
    std::vector<std::string> args = {"run", kBundle, path, "--plugin", plugin};
    args.insert(args.end(), extra.begin(), extra.end());
    const auto r = runHost(args);
    EXPECT_EQ(r.code, 0) << r.err << r.out;
    return r.code == 0 ? json::parse(r.out) : json();
}

}  // namespace

// The mask clip supports alpha alone: it is handed one float a pixel (the
// source's alpha), with row bytes and bounds to match, under every layout.
TEST(Conformance, AnAlphaOnlyMaskClipIsHandedTheAlphaOfItsSource) {
    const std::vector<std::string> mask = {"--plugin", "org.example.raw.Mask",     "--size", "8x8",
                                           "--input",  "Source=solid:1,0.5,0.25,1"};
    const std::vector<Probe> masked = {
        {0, 0, {0, 0, 0, 0}}, {7, 3, {1, 0.5, 0.25, 1}}, {4, 4, {4.0 / 7, 2.0 / 7, 1.0 / 7, 4.0 / 7}}};
    const struct {
        const char* name;
        std::vector<std::string> layout;
    } layouts[] = {
        {"plain", {}},
        {"padded rows", {"--row-padding", "12"}},
        {"top-down rows", {"--top-down"}},
        {"padded mask rows, top-down", {"--row-padding", "Mask=4", "--top-down"}},
        {"a mask wider than the frame", {"--input-bounds", "Mask=-3,-2,11,9"}},
    };
    for (const auto& l : layouts) {
        std::vector<std::string> args = mask;
        args.insert(args.end(), {"--input", "Mask=gradient"});
        args.insert(args.end(), l.layout.begin(), l.layout.end());
        expectProbes(l.name, args, masked);
    }
    // A mask from an opaque image keeps everything; no mask keeps everything.
    std::vector<std::string> opaque = mask;
    opaque.insert(opaque.end(), {"--input", "Mask=solid:0,0,0,1"});
    expectProbes("opaque black mask", opaque, {{4, 4, {1, 0.5, 0.25, 1}}});
    expectProbes("no mask", mask, {{4, 4, {1, 0.5, 0.25, 1}}});
}

// The plug-in asks for an alpha output in its clip preferences; the written
// image shows that alpha as a premultiplied white matte.
TEST(Conformance, ClipPreferencesChooseTheComponentsOfTheOutput) {
    expectProbes("alpha output",
                 {"--plugin", "org.example.raw.Matte", "--size", "8x8", "--input", "Source=solid:0.5,0.5,0.5,0.8"},
                 {{3, 3, {0.4, 0.4, 0.4, 0.4}}});
    const json j = runScript("org.example.raw.Matte", R"({"size": [8, 8], "actions": [
        {"action": "create"}, {"action": "clipPreferences"}]})");
    ASSERT_TRUE(j.is_object());
    const json& prefs = j["actions"][1];
    EXPECT_EQ(prefs["preferences"]["OfxImageClipPropComponents_Output"], "OfxImageComponentAlpha");
    EXPECT_EQ(prefs["preferences"]["OfxImageClipPropComponents_Source"], "OfxImageComponentRGBA");
    EXPECT_FALSE(prefs.contains("events")) << prefs.dump();
}

// Defaults declared normalised start at the canonical point they name in the
// project; the older normalised type keeps the normalised value the plug-in
// converts itself. Column 0: size.xy, centre.xy; column 1: the old centre,
// a 1D width.
TEST(Conformance, NormalisedDefaultsStartAtTheirCanonicalPoint) {
    const struct {
        const char* size;
        std::vector<Probe> expected;
    } cases[] = {
        {"64x32", {{0, 0, {64, 32, 32, 8}}, {1, 0, {0.5, 0.25, 32, 24}}}},
        {"100x40", {{0, 0, {100, 40, 50, 10}}, {1, 0, {0.5, 0.25, 50, 24}}}},
    };
    for (const auto& c : cases)
        expectProbes(c.size, {"--plugin", "org.example.raw.Spatial", "--size", c.size}, c.expected);
}

TEST(Conformance, PluginTakesTheGreatestVersionUnlessOneIsAsked) {
    auto r = runHost({"list", kBundle});
    ASSERT_EQ(r.code, 0) << r.err;
    for (const char* line :
         {"org.example.raw.Versioned  1.0  Versioned 1.0\n", "org.example.raw.Versioned  2.3  Versioned 2.3\n",
          "org.example.raw.Versioned  2.1  Versioned 2.1\n"})
        EXPECT_NE(r.out.find(line), std::string::npos) << r.out;

    const struct {
        const char* selector;
        double major, minor;
    } picks[] = {
        {"org.example.raw.Versioned", 2, 3},
        {"org.example.raw.Versioned@2", 2, 3},
        {"org.example.raw.Versioned@2.1", 2, 1},
        {"org.example.raw.Versioned@1", 1, 0},
        {"3", 1, 0},
    };
    for (const auto& p : picks)
        expectProbes(p.selector, {"--plugin", p.selector, "--size", "4x4"}, {{1, 1, {p.major, p.minor, 0, 1}}});

    const struct {
        const char* selector;
        const char* message;
    } refused[] = {
        {"org.example.raw.Versioned@3", "no version 3 of 'org.example.raw.Versioned' (it has 1.0, 2.3, 2.1)"},
        {"org.example.raw.Versioned@2.x", "--plugin needs ID, ID@MAJOR or ID@MAJOR.MINOR"},
        {"org.example.raw.Nothing", "no plug-in 'org.example.raw.Nothing'"},
    };
    for (const auto& f : refused) {
        r = runHost({"describe", kBundle, "--plugin", f.selector});
        EXPECT_EQ(r.code, 1) << f.selector;
        EXPECT_NE(r.err.find(f.message), std::string::npos) << r.err;
    }
}

// Writes past the current end of a list grow it, up to the size the host
// declared: a label for dimension 1 of a 1D parameter and a parametric
// curve's colour from index 3 are kept; a third label on a 2D parameter is
// refused. Strict refuses the same and no more (the parametric colour is
// outside its core set).
TEST(Conformance, WritesPastTheEndOfAListGrowItUpToItsDeclaredSize) {
    const struct {
        std::vector<std::string> profile;
        const char* report;
    } cases[] = {
        {{}, "dimensionLabel1D=0 uiColour=0 pastMaximum=10"},
        {{"--host-profile", "strict"}, "dimensionLabel1D=0 uiColour=3 pastMaximum=10"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"describe", kBundle, "--plugin", "org.example.raw.Spatial"};
        args.insert(args.end(), c.profile.begin(), c.profile.end());
        const auto r = runHost(args);
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_NE(r.out.find(std::string("\"default\": \"") + c.report + "\""), std::string::npos) << c.report;
        if (!c.profile.empty()) {
            EXPECT_EQ(r.err,
                      "ofxhost: plug-in wrote OfxParamPropDimensionLabel on the param up to index 2; its "
                      "dimension is 2\n");
        }
    }
}

// Progress goes to stderr at the start, each tenth and the end; an update
// answers "stop" once the abort check would, and the plug-in stops there.
TEST(Conformance, ProgressIsReportedAndCanStopTheTask) {
    const std::vector<std::string> args = {"render", kBundle, "--plugin", "org.example.raw.Mask",
                                           "--size", "8x8",   "--output", hosttest::scratchDir() + "/p.exr"};
    auto r = runHost(args);
    ASSERT_EQ(r.code, 0) << r.err;
    for (const char* line : {"ofxhost: progress Masking 0%\n", "ofxhost: progress Masking 50%\n",
                             "ofxhost: progress Masking 100%\n", "ofxhost: progress Masking done\n"})
        EXPECT_NE(r.err.find(line), std::string::npos) << r.err;

    std::vector<std::string> aborted = args;
    aborted.insert(aborted.end(), {"--abort-after", "0"});
    r = runHost(aborted);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.err.find("ofxhost: progress Masking 10%\n"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("ofxhost: progress Masking 20%"), std::string::npos) << r.err;

    std::vector<std::string> without = args;
    without.insert(without.end(), {"--no-suite", "OfxProgressSuite"});
    r = runHost(without);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err.find("progress"), std::string::npos) << r.err;
}

// Column 1 alpha: the effect's frame rate; column 2: the output's and the
// source's.
TEST(Conformance, FrameRateReachesTheEffectAndItsClips) {
    const std::vector<std::string> spatial = {"--plugin", "org.example.raw.Spatial", "--size", "8x8"};
    expectProbes("default", spatial, {{1, 0, {0.5, 0.25, 4, 24}}, {2, 0, {24, 24, 0, 1}}});
    std::vector<std::string> args = spatial;
    args.insert(args.end(), {"--frame-rate", "29.97"});
    expectProbes("--frame-rate", args, {{1, 0, {0.5, 0.25, 4, 29.97}}, {2, 0, {29.97, 29.97, 0, 1}}});

    const json j = runScript("org.example.raw.Spatial", R"({"size": [8, 8], "frameRate": 50, "actions": [
        {"action": "create"}, {"action": "render", "probes": [[2, 0]]}]})");
    ASSERT_TRUE(j.is_object());
    EXPECT_EQ(j["actions"][1]["probes"][0], json({2, 0, 50.0, 50.0, 0.0, 1.0}));

    for (const char* bad : {"0", "-24", "nan", "1e9", "fast"}) {
        const auto r = runHost({"describe", kBundle, "--frame-rate", bad});
        EXPECT_EQ(r.code, 1) << bad;
        EXPECT_NE(r.err.find("--frame-rate needs frames per second above 0"), std::string::npos) << r.err;
    }
}

// Outside --window the output is zero, whether the plug-in rendered the
// window or the host passed an identity through.
TEST(Conformance, PixelsOutsideTheWindowAreZero) {
    expectProbes("rendered", {"--plugin", "org.example.raw.Versioned", "--size", "8x8", "--window", "2,2,5,5"},
                 {{3, 3, {2, 3, 0, 1}}, {6, 6, {0, 0, 0, 0}}, {1, 3, {0, 0, 0, 0}}});
    const auto r = runHost({"render", CAPI_BUNDLE, "--output", hosttest::scratchDir() + "/i.exr", "--size", "8x8",
                            "--input", "Source=solid:1,1,1,1", "--param", "mode=Identity", "--window", "2,2,5,5",
                            "--probe", "3,3", "--probe", "6,6"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.err.find("is an identity"), std::string::npos) << r.err;
    const auto lines = hosttest::parseProbes(r.out);
    ASSERT_EQ(lines.size(), 2u) << r.out;
    EXPECT_EQ(lines[0].rgba[3], 1.0);
    EXPECT_EQ(lines[1].rgba[3], 0.0);
}

// Every parameter action of a run trace names its parameter; getParam reads
// the canonical value a normalised default became.
TEST(Conformance, RunTraceNamesTheParameterOfEachParameterAction) {
    const json j = runScript("org.example.raw.Spatial", R"({"size": [64, 32], "actions": [
        {"action": "create"}, {"action": "getParam", "name": "centre"},
        {"action": "setParam", "name": "width", "value": 3}, {"action": "changed", "name": "size"}]})");
    ASSERT_TRUE(j.is_object());
    EXPECT_EQ(j["actions"][1]["name"], "centre");
    EXPECT_EQ(j["actions"][1]["value"], json({32.0, 8.0}));
    EXPECT_EQ(j["actions"][2]["name"], "width");
    EXPECT_EQ(j["actions"][3]["name"], "size");
}
