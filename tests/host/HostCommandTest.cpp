// The ofxhost command on the C-API test plug-in: list, describe, render and
// the errors a user can run into.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "HostTestUtil.h"
#include "host/ImageIO.h"

using hosttest::runHost;
using nlohmann::json;

namespace {

// CAPI_BUNDLE is a build-time macro giving the test plug-in's path.
const std::string kBundle = CAPI_BUNDLE;

std::vector<hosttest::ProbeLine> probes(const std::string& out) { return hosttest::parseProbes(out); }

// This counts newline characters, so a one-line message ending in '\n' counts as 1.
int lines(const std::string& s) { return static_cast<int>(std::count(s.begin(), s.end(), '\n')); }

}  // namespace

// list must accept the bundle and also the folder holding it. Each run prints both plug-ins as "ID
// VERSION  LABEL" lines.
TEST(HostCommand, ListsEveryPluginOfABundleOrFolder) {
    for (const std::string& path : {kBundle, std::filesystem::path(kBundle).parent_path().string()}) {
        auto r = runHost({"list", path});
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_NE(r.out.find("org.ofxhost.test.Gain  1.2  Test Gain\n"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("org.ofxhost.test.Bare  0.1  Bare\n"), std::string::npos) << r.out;
    }
}

TEST(HostCommand, DescribeReportsDescriptorClipsParamsAndPages) {
    // --host sets the host name the plug-in sees, and describe echoes it under host.name.
    auto r = runHost({"describe", kBundle, "--host", "DaVinciResolve"});
    ASSERT_EQ(r.code, 0) << r.err;
    const json j = json::parse(r.out);
    EXPECT_EQ(j["identifier"], "org.ofxhost.test.Gain");
    EXPECT_EQ(j["version"], "1.2");
    EXPECT_EQ(j["label"], "Test Gain");
    EXPECT_EQ(j["grouping"], "Tests");
    EXPECT_EQ(j["contexts"], json({"filter", "general"}));
    EXPECT_EQ(j["bitDepths"], json({"OfxBitDepthFloat"}));
    EXPECT_EQ(j["renderThreadSafety"], "OfxImageEffectRenderFullySafe");
    EXPECT_EQ(j["sequentialRender"], 2);
    EXPECT_TRUE(j["overlayInteract"].get<bool>());
    EXPECT_EQ(j["host"]["name"], "DaVinciResolve");

    const json& general = j["describedContexts"]["general"];
    std::vector<std::string> clips;
    for (const auto& c : general["clips"]) clips.push_back(c["name"]);
    // Clips appear in declaration order, and Matte (index 1) is optional. The filter context
    // describes only two clips.
    EXPECT_EQ(clips, (std::vector<std::string>{"Source", "Matte", "Output"}));
    EXPECT_TRUE(general["clips"][1]["optional"].get<bool>());
    EXPECT_EQ(j["describedContexts"]["filter"]["clips"].size(), 2u);

    std::vector<std::string> names;
    for (const auto& p : general["params"]) names.push_back(p["name"]);
    // Groups ("grp") and pages ("Main") are listed among the parameters, in declaration order.
    EXPECT_EQ(names, (std::vector<std::string>{"gain", "offset", "invert", "mode", "note", "grp", "counter", "center",
                                               "tap", "bump", "Main"}));
    const json& gain = general["params"][0];
    EXPECT_EQ(gain["kind"], "Double");
    EXPECT_EQ(gain["default"], 1.0);
    EXPECT_EQ(gain["min"], 0.0);
    EXPECT_EQ(gain["max"], 10.0);
    EXPECT_EQ(gain["displayMax"], 4.0);
    EXPECT_EQ(gain["increment"], 0.01);
    EXPECT_EQ(gain["digits"], 3);
    EXPECT_EQ(gain["hint"], "Multiplies every channel");
    EXPECT_TRUE(gain["animates"].get<bool>());
    // offset is four-dimensional, defaulting to all zeros.
    EXPECT_EQ(general["params"][1]["default"], json({0.0, 0.0, 0.0, 0.0}));
    EXPECT_EQ(general["params"][2]["default"], false);
    // Option indices count from 0. The later tests pick modes by index: 1 Crash, 2 Throw, 3 Fail,
    // 4 Identity, 5 Hang, 7 WriteSource.
    EXPECT_EQ(general["params"][3]["options"],
              json({"Normal", "Crash", "Throw", "Fail", "Identity", "Hang", "WriteInRender", "WriteSource"}));
    EXPECT_EQ(general["params"][4]["stringType"], "OfxParamStringIsMultiLine");
    EXPECT_EQ(general["params"][5]["open"], false);
    EXPECT_EQ(general["params"][6]["parent"], "grp");
    // counter sits inside grp and does not animate. The Main page holds only gain, offset and
    // mode.
    EXPECT_FALSE(general["params"][6]["animates"].get<bool>());
    EXPECT_EQ(general["pages"]["Main"], json({"gain", "offset", "mode"}));
}

// With --reject, the host refuses that property. describe still succeeds, sequentialRender reads
// 0, and the refusal is listed. --context filter limits describedContexts to that one context.
TEST(HostCommand, DescribeSurvivesRejectedPropertiesAndHonoursContext) {
    auto r =
        runHost({"describe", kBundle, "--reject", "OfxImageEffectInstancePropSequentialRender", "--context", "filter"});
    ASSERT_EQ(r.code, 0) << r.err;
    const json j = json::parse(r.out);
    EXPECT_EQ(j["sequentialRender"], 0);
    ASSERT_EQ(j["rejectedProperties"].size(), 1u);
    EXPECT_EQ(j["rejectedProperties"][0]["property"], "OfxImageEffectInstancePropSequentialRender");
    EXPECT_EQ(j["describedContexts"].size(), 1u);
    EXPECT_TRUE(j["describedContexts"].contains("filter"));

    // A context the plug-in does not declare exits 1.
    r = runHost({"describe", kBundle, "--context", "transition"});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("does not support the transition context"), std::string::npos) << r.err;
}

// The first case shows output = input × gain + offset, unclamped: 0.2×2+0.1 = 0.5, 0.4×2 = 0.8,
// 0.6×2 = 1.2 and 0.8×2−0.5 = 1.1. invert takes "true" or "1", and mode takes its option text. The
// window cases show pixels outside 0,0,4,4 stay zero.
TEST(HostCommand, RendersTheKnownPerPixelOperation) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int x, y;
        double expect[4];
    } cases[] = {
        {"gain and offset",
         {"--input", "Source=solid:0.2,0.4,0.6,0.8", "--param", "gain=2", "--param", "offset=0.1,0,0,-0.5"},
         5,
         3,
         {0.5, 0.8, 1.2, 1.1}},
        {"invert on a gradient", {"--input", "Source=gradient", "--param", "invert=true"}, 10, 0, {0.5, 0.5, 0.5, 0.5}},
        {"padded rows",
         {"--input", "Source=gradient", "--param", "invert=1", "--row-padding", "12"},
         10,
         7,
         {0.5, 0.5, 0.5, 0.5}},
        {"gain read from its option text",
         {"--input", "Source=solid:1,1,1,1", "--param", "mode=Normal", "--param", "gain=0.25"},
         0,
         0,
         {0.25, 0.25, 0.25, 0.25}},
        {"outside the render window", {"--input", "Source=solid:1,1,1,1", "--window", "0,0,4,4"}, 6, 6, {0, 0, 0, 0}},
        {"inside the render window", {"--input", "Source=solid:1,1,1,1", "--window", "0,0,4,4"}, 3, 3, {1, 1, 1, 1}},
        {"half scale", {"--input", "Source=solid:0.5,0.5,0.5,0.5", "--scale", "0.5"}, 20, 8, {0.5, 0.5, 0.5, 0.5}},
    };
    for (const auto& c : cases) {
        const std::string out = hosttest::scratchDir() + "/out.exr";
        // The --size value "21x9" sits at args[5], which the half-scale case overwrites.
        std::vector<std::string> args = {
            "render", kBundle, "--output", out,
            "--size", "21x9",  "--probe",  std::to_string(c.x) + "," + std::to_string(c.y)};
        args.insert(args.end(), c.args.begin(), c.args.end());
        // For half scale only, the frame size is doubled to 42x18.
        if (std::string(c.name) == "half scale") args[5] = "42x18";
        auto r = runHost(args);
        ASSERT_EQ(r.code, 0) << c.name << ": " << r.err;
        auto p = probes(r.out);
        ASSERT_EQ(p.size(), 1u) << c.name << ": " << r.out;
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(p[0].rgba[i], c.expect[i], 1e-6) << c.name << " channel " << i;
        EXPECT_TRUE(std::filesystem::exists(out)) << c.name;
    }
}

TEST(HostCommand, RendersSequencesWithProgress) {
    const std::string dir = hosttest::scratchDir();
    // Two '#' signs pad the frame number to two digits, giving f.01.png to f.03.png. stderr
    // reports progress as "frame N/3".
    auto r = runHost({"render", kBundle, "--output", dir + "/f.##.png", "--size", "8x8", "--frames", "1:3"});
    ASSERT_EQ(r.code, 0) << r.err;
    for (const char* f : {"/f.01.png", "/f.02.png", "/f.03.png"}) EXPECT_TRUE(std::filesystem::exists(dir + f)) << f;
    EXPECT_NE(r.err.find("frame 3/3"), std::string::npos) << r.err;
}

// The default and checker modes composite over a checker and write alpha 1. The source's alpha is
// 0, so red shows 0.2 plus kCheckerDark. raw keeps 0.2 with alpha 0.
TEST(HostCommand, PngOutputIsAPreviewOverTheCheckerOrRaw) {
    const std::string dir = hosttest::scratchDir();
    for (const char* mode : {"", "checker", "raw"}) {
        const std::string png = dir + "/glow_" + mode + ".png";
        std::vector<std::string> args = {"render", kBundle, "--output", png,
                                         "--size", "4x4",   "--input",  "Source=solid:0.2,0,0,0"};
        if (*mode) args.insert(args.end(), {"--png", mode});
        auto r = runHost(args);
        ASSERT_EQ(r.code, 0) << mode << ": " << r.err;
        ofxhost::ImageBuffer back;
        std::string error;
        ASSERT_TRUE(ofxhost::readPng(png, back, error)) << error;
        // y = 3 in a 4-high image is the top row, so rows are stored bottom-up.
        const ofxhost::Pixel p = back.at(0, 3);  // the top-left pixel: a dark square
        const bool raw = std::string(mode) == "raw";
        EXPECT_NEAR(p.r, raw ? 0.2f : 0.2f + ofxhost::kCheckerDark, 1 / 255.0) << mode;
        EXPECT_NEAR(p.g, raw ? 0.0f : ofxhost::kCheckerDark, 1 / 255.0) << mode;
        EXPECT_EQ(p.a, raw ? 0.0f : 1.0f) << mode;
    }
}

TEST(HostCommand, MontageLabelsEveryTile) {
    const std::string dir = hosttest::scratchDir();
    const std::string tile = dir + "/tile.png";
    ASSERT_EQ(runHost({"render", kBundle, "--output", tile, "--size", "60x8", "--input", "Source=solid:0,0,0,1"}).code,
              0);
    // The label band under the tile holds white text whether or not --labels
    // names it: the file name stands in.
    for (const std::vector<std::string>& extra : {std::vector<std::string>{}, {"--labels", "Black"}}) {
        const std::string sheet = dir + "/sheet.png";
        std::vector<std::string> args = {"montage", sheet, tile};
        args.insert(args.end(), extra.begin(), extra.end());
        auto r = runHost(args);
        ASSERT_EQ(r.code, 0) << r.err;
        ofxhost::ImageBuffer img;
        std::string error;
        ASSERT_TRUE(ofxhost::readPng(sheet, img, error)) << error;
        int white = 0;
        // Since rows run bottom-up, leaving out the top 16 rows skips the black tile. More than 20
        // pure-white pixels there means the label text was drawn.
        for (int y = 0; y < img.height() - 8 - 8; ++y)  // below the tile
            for (int x = 0; x < img.width(); ++x) white += img.at(x, y).r == 1.0f;
        EXPECT_GT(white, 20) << extra.size();
    }
}

TEST(HostCommand, IdentityPassesTheSourceThrough) {
    const std::string out = hosttest::scratchDir() + "/out.exr";
    // mode=4 is Identity. gain=3 would have tripled the value if the plug-in had rendered, so
    // alpha 0.5 shows the source passed through unchanged.
    auto r = runHost({"render", kBundle, "--output", out, "--size", "21x9", "--input", "Source=gradient", "--param",
                      "mode=4", "--param", "gain=3", "--probe", "10,0"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.err.find("passing clip 'Source' through"), std::string::npos) << r.err;
    auto p = probes(r.out);
    ASSERT_EQ(p.size(), 1u);
    EXPECT_NEAR(p[0].rgba[3], 0.5, 1e-6);
}

// A failed status or an exception exits 2, a crash 70 and a timeout 71. --timeout 1 keeps the Hang
// case to about a second.
TEST(HostCommand, PluginFailuresAreReportedNotHidden) {
    struct Case {
        const char* mode;
        int code;
        const char* message;
    } cases[] = {
        {"3", 2, "render at time 0.000000 failed: kOfxStatFailed"},
        {"2", 2, "threw an exception out of OfxImageEffectActionRender: render refused on purpose"},
        {"1", 70, "the plug-in crashed (SIGSEGV) during OfxImageEffectActionRender"},
        {"5", 71, "timed out during OfxImageEffectActionRender"},
        // Inputs are read-only: a plug-in writing into one is stopped there.
        {"7", 70, "the plug-in crashed (SIGSEGV) during OfxImageEffectActionRender"},
    };
    for (const auto& c : cases) {
        auto r = runHost({"render", kBundle, "--output", hosttest::scratchDir() + "/o.exr", "--size", "4x4",
                          "--timeout", "1", "--param", std::string("mode=") + c.mode});
        EXPECT_EQ(r.code, c.code) << c.mode << ": " << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
}

// Each user error must exit 1 with exactly one newline-terminated line on stderr.
TEST(HostCommand, BadInputGivesOneLineErrors) {
    const std::string out = hosttest::scratchDir() + "/o.exr";
    const std::string png = hosttest::scratchDir() + "/small.png";
    // A 5x5 PNG is made first so the input-size case has a real file to mismatch.
    ASSERT_EQ(runHost({"render", kBundle, "--output", png, "--size", "5x5"}).code, 0);
    struct Case {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{"render", "/no/such.ofx.bundle", "--output", out}, "no such file or folder"},
        {{"describe", "/usr/lib/x86_64-linux-gnu/libz.so.1"}, "does not export OfxGetNumberOfPlugins"},
        {{"render", kBundle, "--output", out, "--param", "nope=1"}, "unknown parameter 'nope'"},
        {{"render", kBundle, "--output", out, "--param", "gain=lots"}, "bad value 'lots' for parameter 'gain'"},
        {{"render", kBundle, "--output", out, "--size", "6x5", "--input", "Source=" + png},
         "is 5x5 but the frame is 6x5"},
        {{"render", kBundle, "--output", out, "--input", "Aux=chart"}, "no input clip 'Aux'"},
        {{"render", kBundle, "--output", out, "--size", "4x4", "--row-padding", "Sorce=16"},
         "--row-padding: the plug-in has no clip 'Sorce' (its clips: Source, Output)"},
        {{"render", kBundle, "--output", out, "--size", "4x4", "--probe", "4,0"}, "outside the 4x4 output"},
        {{"render", kBundle, "--output", hosttest::scratchDir() + "/o.tif"}, "must end in .exr or .png"},
        {{"render", kBundle, "--output", png, "--png", "straight"}, "--png needs checker or raw, got 'straight'"},
        {{"render", kBundle}, "--output FILE is required"},
        {{"render", kBundle, "--output", out, "--plugin", "org.nope"}, "no plug-in 'org.nope'"},
        {{"frobnicate"}, "unknown command"},
    };
    for (const auto& c : cases) {
        auto r = runHost(c.args);
        EXPECT_EQ(r.code, 1) << c.message << ": " << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(lines(r.err), 1) << r.err;
    }
}

// The Bare plug-in leaves one image unreleased. The host warns but still exits 0 and writes the
// pixel, with blue at 0.75.
TEST(HostCommand, ReportsImagesThePluginNeverReleased) {
    auto r = runHost({"render", kBundle, "--plugin", "org.ofxhost.test.Bare", "--output",
                      hosttest::scratchDir() + "/o.exr", "--size", "4x4", "--probe", "1,1"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.err.find("did not release 1 image(s)"), std::string::npos) << r.err;
    auto p = probes(r.out);
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p[0].rgba[2], 0.75);
}

#if HOST_TEST_HAS_CUDA
// Mode 7 writes into the device copy of Source. Both renders, the second at time 1, must still
// probe the original 0.25, 0.5, 0.75, 1, so the input is uploaded afresh for each frame.
TEST(HostCommand, ADeviceInputWrittenByThePluginIsFreshNextFrame) {
    const std::string script = hosttest::scratchDir() + "/s.json";
    hosttest::writeFile(script, R"({"cuda": true, "size": [4, 2], "inputs": {"Source": "solid:0.25,0.5,0.75,1"},
    "actions": [{"action": "create"}, {"action": "setParam", "name": "mode", "value": 7},
                {"action": "render", "probes": [[0, 0]]}, {"action": "render", "time": 1, "probes": [[0, 0]]}]})");
    auto r = runHost({"run", kBundle, script});
    ASSERT_EQ(r.code, 0) << r.err << r.out;
    const json a = json::parse(r.out)["actions"];
    for (int i : {2, 3}) EXPECT_EQ(a[i]["probes"][0], json({0, 0, 0.25, 0.5, 0.75, 1.0})) << i;
}

TEST(HostCommand, CudaRenderUsesDeviceImagesAndAStream) {
    const std::string dir = hosttest::scratchDir();
    const std::string script = dir + "/s.json";
    hosttest::writeFile(script, R"({"cuda": true, "size": [16, 8], "inputs": {"Source": "gradient"},
    "actions": [{"action": "create"}, {"action": "setParam", "name": "gain", "value": 2},
                {"action": "render", "probes": [[15, 0]]}]})");
    auto r = runHost({"run", kBundle, script});
    ASSERT_EQ(r.code, 0) << r.err << r.out;
    const json j = json::parse(r.out);
    const json& render = j["actions"][2];
    // A probe row is [x, y, r, g, b, a], so index 2 is red. Gain 2 on the gradient's last column
    // gives 2.0.
    EXPECT_EQ(render["probes"][0][2], 2.0);
    ASSERT_EQ(render["messages"].size(), 1u);
    EXPECT_EQ(render["messages"][0]["text"], "CUDA render, stream given");
}
#endif

TEST(HostCommand, CommandLineLimitsAreCheckedUpFrontAndNameTheOption) {
    const std::string dir = hosttest::scratchDir();
    const std::string out = dir + "/o.exr";
    const std::string script = dir + "/s.json";
    hosttest::writeFile(script, R"({"actions": []})");
    // A 100000-character value checks that errors quote long input cut short, keeping stderr under
    // 2000 bytes.
    const std::string longValue(100000, 'x');
    struct Case {
        std::vector<std::string> args;
        int code;
        const char* message;  // in stderr
    } cases[] = {
        {{"render", kBundle, "--output", out, "--size", "32768x32768"}, 1, "--size: 6 image(s) of 32768x32768"},
        {{"render", kBundle, "--output", out, "--size", "32769x1"}, 1, "--size needs WxH with positive numbers up to"},
        {{"render", kBundle, "--output", out, "--size", "4096x4096", "--row-padding", "1048576"},
         1,
         "--size with --row-padding:"},
        {{"render", kBundle, "--output", out, "--row-padding", "2147483644"}, 1, "--row-padding needs N or CLIP=N"},
        {{"render", kBundle, "--output", out, "--size", "8x8", "--input-bounds", "Source=0,0,32768,32768"},
         1,
         "--input-bounds: "},
        {{"render", kBundle, "--output", out, "--input-bounds", "Source=-2147483648,0,2147483647,4"},
         1,
         "--input-bounds needs CLIP=X1,Y1,X2,Y2"},
        {{"render", kBundle, "--output", out, "--size", "8x8", "--instances", "64", "--size", "8192x8192"},
         1,
         "image memory budget of 8192 MiB"},
        {{"run", kBundle, script, "--size", "32768x32768"}, 1, "--size (or the script's \"size\"): "},
        {{"render", kBundle, "--output", out, "--size", "4x4", "--input", "Source=solid:1e39,0,0,1"},
         1,
         "'1e39' is beyond the range of a float"},
        {{"render", kBundle, "--output", out, "--size", "4x4", "--param", "gain=" + longValue},
         1,
         "--param: bad value 'xxxx"},
        {{"render", kBundle, "--output", out, "--size", "4x4", "--param", longValue + "=1"}, 1, "(100000 characters)"},
        {{"render", kBundle, "--output", out, "--size", "4x4", "--timeout", "99999999999"}, 0, ""},
        {{"render", kBundle, "--output", out, "--size", "4x4", "--timeout", "0"},
         1,
         "--timeout needs a whole number of seconds above 0, got '0'"},
        // Once a frame count that overflowed an int and rendered nothing.
        {{"render", kBundle, "--output", dir + "/f.exr", "--size", "4x4", "--frames", "0:2147483647", "--timeout", "1"},
         71,
         "frame 1/2147483648 (time 0)"},
    };
    // A case with an empty message always passes the find check, since find("") returns 0. The
    // huge --timeout case only has to exit 0. The last case runs 0 to 2147483647, which is
    // 2147483648 frames, and relies on --timeout 1 to end with 71.
    for (const auto& c : cases) {
        auto r = runHost(c.args);
        // substr(0, 300) keeps failure output short when stderr holds a long echoed value.
        EXPECT_EQ(r.code, c.code) << c.message << ": " << r.err.substr(0, 300);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err.substr(0, 300);
        // Long values are cut short, not echoed whole.
        if (c.code == 1) EXPECT_LT(r.err.size(), 2000u) << c.message;
    }
}

// Four frames with two probes each give 8 lines, run with 1 and with 3 threads. The probe at x = 0
// lies inside the 0,0,2,2 window and must be non-zero in every channel. (3,3) lies outside and
// must be all zero on every frame.
TEST(HostCommand, ReusedImagesStartTransparentOnEveryFrame) {
    // The output outside the render window is never written by the plug-in:
    // it stays transparent black on every frame, whatever the storage held.
    for (const char* threads : {"1", "3"}) {
        auto r = runHost({"render", kBundle, "--output", hosttest::scratchDir() + "/f.exr", "--size", "4x4", "--input",
                          "Source=solid:1,1,1,1", "--window", "0,0,2,2", "--frames", "1:4", "--threads", threads,
                          "--probe", "3,3", "--probe", "0,0"});
        ASSERT_EQ(r.code, 0) << r.err;
        const auto p = probes(r.out);
        ASSERT_EQ(p.size(), 8u) << r.out;
        for (const auto& line : p) {
            const bool inside = line.x == 0;
            for (int k = 0; k < 4; ++k)
                EXPECT_EQ(line.rgba[k] != 0, inside) << "threads " << threads << " frame " << line.frame;
        }
    }
}

// Hosts may refuse parameter writes made while rendering; the strict profile
// does, so a plug-in that counts its renders in a parameter is caught.
TEST(HostCommand, StrictProfileRefusesParameterWritesWhileRendering) {
    const std::string trace = hosttest::scratchDir() + "/strict_trace.json";
    // In WriteInRender mode the plug-in writes counter in each render, so three frames mean three
    // writes, all refused under strict.
    auto r = runHost({"render", kBundle, "--output", hosttest::scratchDir() + "/s.exr", "--size", "8x8", "--param",
                      "mode=WriteInRender", "--frames", "1:3", "--host-profile", "strict", "--trace", trace});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.err.find("ofxhost: plug-in wrote parameter counter (paramSetValue) during "
                         "OfxImageEffectActionRender; the strict profile refuses it"),
              std::string::npos)
        << r.err;
    // The trace is read as a JSON array of event objects, each with "event" and "param" fields.
    std::ifstream f(trace);
    const json events = json::parse(f);
    int refused = 0, written = 0;
    for (const auto& e : events) {
        if (e["event"] == "paramWriteRefused" && e["param"] == "counter") ++refused;
        if (e["event"] == "paramWrite" && e["param"] == "counter") ++written;
    }
    // Three refusals and no accepted write show that every render's write was stopped.
    EXPECT_EQ(refused, 3);
    EXPECT_EQ(written, 0);
}

// Twelve frames run on four threads. Each render's write must yield its own hostNotified event, so
// all 12 are expected even when renders overlap.
TEST(HostCommand, WritesFromRendersRunningAtOnceAreAllReported) {
    const std::string trace = hosttest::scratchDir() + "/trace.json";
    auto r = runHost({"render", kBundle, "--output", hosttest::scratchDir() + "/f.exr", "--size", "16x16", "--param",
                      "mode=WriteInRender", "--frames", "1:12", "--threads", "4", "--trace", trace});
    ASSERT_EQ(r.code, 0) << r.err;
    std::ifstream f(trace);
    const json events = json::parse(f);
    int notified = 0;
    for (const auto& e : events)
        if (e["event"] == "hostNotified" && e["param"] == "counter") ++notified;
    EXPECT_EQ(notified, 12) << events.dump().substr(0, 500);
}
