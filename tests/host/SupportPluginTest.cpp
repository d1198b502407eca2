// The host on a plug-in built on the project's support layer: list,
// describe, a known per-pixel operation on the CPU tiling path, and a
// replayed script.
#include <gtest/gtest.h>

#include <sstream>

#include <nlohmann/json.hpp>

#include "HostTestUtil.h"

using hosttest::runHost;
using nlohmann::json;

namespace {
// The bundle path comes from the build as SUPPORT_INVERT_BUNDLE.
const std::string kInvert = SUPPORT_INVERT_BUNDLE;
}

TEST(SupportPlugin, ListsAndDescribes) {
    auto r = runHost({"list", kInvert});
    ASSERT_EQ(r.code, 0) << r.err;
    // "list" prints the identifier, the version and the label, separated by two spaces, one
    // plug-in per line.
    EXPECT_EQ(r.out, "org.ofxfw.test.invert  1.2  Support Invert\n");
    r = runHost({"describe", kInvert});
    ASSERT_EQ(r.code, 0) << r.err;
    const json j = json::parse(r.out);
    EXPECT_EQ(j["contexts"], json({"filter"}));
    const json& params = j["describedContexts"]["filter"]["params"];
    ASSERT_EQ(params.size(), 3u);
    EXPECT_EQ(params[0]["name"], "gain");
    EXPECT_EQ(params[1]["default"], -1);
    EXPECT_EQ(params[2]["default"], false);
}

// A width of 33 makes the gradient step 1/32, so the probes at x = 0, 16 and 32 read exactly 0,
// 0.5 and 1.
TEST(SupportPlugin, RendersTheInversionOnEveryTile) {
    // Padded rows and several threads: every pixel of every band is inverted.
    auto r = runHost({"render",    kInvert,  "--output",      hosttest::scratchDir() + "/o.exr",
                      "--size",    "33x17",  "--input",       "Source=gradient",
                      "--param",   "gain=2", "--row-padding", "8",
                      "--threads", "3",      "--probe",       "0,0",
                      "--probe",   "32,16",  "--probe",       "16,8"});
    ASSERT_EQ(r.code, 0) << r.err;
    const auto probes = hosttest::parseProbes(r.out);
    for (const auto& p : probes) {
        // The inverted colour is gain * (1 - v); alpha is expected to pass through as v. For
        // example, x = 16 gives v = 0.5 and a red of 2 * 0.5 = 1.0.
        const double v = p.x / 32.0;
        EXPECT_NEAR(p.rgba[0], 2 * (1 - v), 1e-6) << p.x;
        EXPECT_NEAR(p.rgba[3], v, 1e-6) << p.x;
    }
    EXPECT_EQ(probes.size(), 3u);
}

TEST(SupportPlugin, ReplaysAScript) {
    const std::string script = hosttest::scratchDir() + "/s.json";
    hosttest::writeFile(script, R"({"size": [8, 4], "inputs": {"Source": "solid:0.25,0.5,0.75,1"},
    "actions": [{"action": "create"}, {"action": "setParam", "name": "gain", "value": 4},
                {"action": "render", "probes": [[7, 3]]}, {"action": "setParam", "name": "fail_row", "value": 2},
                {"action": "render", "mayFail": true}, {"action": "destroy"}]})");
    auto r = runHost({"run", kInvert, script});
    ASSERT_EQ(r.code, 0) << r.err;
    const json a = json::parse(r.out)["actions"];
    // With gain 4 each colour becomes (1 - c) * 4: 0.25 gives 3, 0.5 gives 2 and 0.75 gives 1.
    // Alpha stays 1.
    EXPECT_EQ(a[2]["probes"][0], json({7, 3, 3.0, 2.0, 1.0, 1.0}));
    // Setting fail_row to 2 makes the next render fail; because it is marked mayFail, the run
    // still exits with 0.
    EXPECT_EQ(a[4]["status"], "kOfxStatFailed");
    // The instance can still be destroyed after a failed render.
    EXPECT_EQ(a[5]["status"], "kOfxStatOK");
}
