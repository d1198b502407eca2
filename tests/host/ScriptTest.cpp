// `ofxhost run`: scripted actions and the trace of what the plug-in did.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "HostTestUtil.h"

using hosttest::runHost;
using nlohmann::json;

namespace {

// The bundle path comes in from the build as CAPI_BUNDLE, so each test runs against the C API test
// plug-in built in the same tree.
const std::string kBundle = CAPI_BUNDLE;

// Every call writes to the same script.json in the scratch directory, so each run replaces the
// previous script; the extra arguments go after the script path so they reach the same run
// command.
hosttest::RunResult runScript(const std::string& script, std::vector<std::string> extra = {}) {
    const std::string path = hosttest::scratchDir() + "/script.json";
    hosttest::writeFile(path, script);
    std::vector<std::string> args = {"run", kBundle, path};
    args.insert(args.end(), extra.begin(), extra.end());
    return runHost(args);
}

}  // namespace

// One script walks a single instance through parameter edits, overlay events and a render, and
// checks the per-action trace the host writes to stdout.
TEST(Script, TracesParameterWritesOverlaysAndRenders) {
    auto r = runScript(R"({"size": [640, 360], "inputs": {"Source": "solid:0.5,0.5,0.5,1"},
    "actions": [
      {"action": "create"},
      {"action": "setParam", "name": "gain", "value": 2},
      {"action": "changed", "name": "bump"},
      {"action": "draw", "pixelScale": 2},
      {"action": "penDown", "x": 325, "y": 178},
      {"action": "penUp", "x": 64, "y": 36},
      {"action": "penDown", "x": 0, "y": 0},
      {"action": "keyDown", "key": "F1", "time": 3},
      {"action": "keyDown", "key": "a"},
      {"action": "getParam", "name": "center"},
      {"action": "render", "time": 3, "probes": [[0, 0]]},
      {"action": "destroy"}]})");
    ASSERT_EQ(r.code, 0) << r.err << r.out;
    // The report on stdout is JSON with one entry in "actions" per script action, in script order,
    // so the indexes below follow the action list above.
    const json j = json::parse(r.out);
    const json& a = j["actions"];
    ASSERT_EQ(a.size(), 12u);
    EXPECT_EQ(a[0]["status"], "kOfxStatOK");

    // The plug-in reacts to the user's edit by writing "counter" while it
    // handles instance-changed; the host records the write.
    ASSERT_EQ(a[1]["paramWrites"].size(), 1u);
    EXPECT_EQ(a[1]["paramWrites"][0]["param"], "counter");
    EXPECT_EQ(a[1]["paramWrites"][0]["value"], 1);
    EXPECT_EQ(a[1]["paramWrites"][0]["during"], "OfxActionInstanceChanged");
    // Pressing "bump" adds 10 to the counter the gain edit left at 1: 1 + 10 = 11.
    EXPECT_EQ(a[2]["paramWrites"][0]["value"], 11);

    // The overlay calls setColour, setLineWidth, draw and drawText in that order, so index 1 is
    // the line width and index 2 the cross.
    const json& draw = a[3]["draw"];
    ASSERT_GE(draw.size(), 3u);
    EXPECT_EQ(draw[1]["call"], "setLineWidth");
    EXPECT_EQ(draw[2]["primitive"], "lines");
    // With "center" at its default 0.5, 0.5 and a 640x360 project, the cross is at 320, 180, and
    // its first point is 10 to the left: 310, 180.
    EXPECT_EQ(draw[2]["points"][0], json({310.0, 180.0}));
    EXPECT_EQ(draw.back()["text"], "center");

    // The pen at 325, 178 is within 10 of the cross at 320, 180 on both axes, so the overlay takes
    // the event.
    EXPECT_EQ(a[4]["status"], "kOfxStatOK");
    EXPECT_EQ(a[5]["paramWrites"][0]["param"], "center");
    // Pen-up moves the centre to the pen position divided by the project size: 64 / 640 = 0.1 and
    // 36 / 360 = 0.1.
    EXPECT_EQ(a[5]["paramWrites"][0]["value"], json({0.1, 0.1}));
    EXPECT_EQ(a[5]["events"][0]["event"], "editBegin");
    EXPECT_EQ(a[5]["events"].back()["event"], "hostNotified");
    // After the move the cross is at 64, 36, so a pen at 0, 0 is more than 10 away and misses.
    EXPECT_EQ(a[6]["status"], "kOfxStatReplyDefault");  // a miss is left to the host
    EXPECT_EQ(a[7]["paramWrites"][0]["call"], "paramSetValueAtTime");
    EXPECT_EQ(a[7]["paramWrites"][0]["time"], 3.0);
    // Only F1 sets "tap", so the key "a" writes nothing.
    EXPECT_TRUE(a[8]["paramWrites"].empty());
    EXPECT_EQ(a[9]["value"], json({0.1, 0.1}));
    // A probe is x, y, r, g, b, a; with gain 2 each colour channel of the 0.5 grey becomes 1.0 and
    // alpha 1 becomes 2.0.
    EXPECT_EQ(a[10]["probes"][0], json({0, 0, 1.0, 1.0, 1.0, 2.0}));
    EXPECT_EQ(a[11]["status"], "kOfxStatOK");
    EXPECT_EQ(j["failures"], 0);
}

// A plug-in's text that is not UTF-8 reaches the report with its bad bytes
// replaced; the rest of the trace is all there.
TEST(Script, TextThatIsNotUtf8KeepsTheTrace) {
    // The trace file is written only by the render command further down; the script run reports on
    // stdout.
    const std::string trace = hosttest::scratchDir() + "/trace.json";
    auto r = runScript(R"({"size": [8, 8], "actions": [{"action": "create"}, {"action": "changed", "name": "bump"},
      {"action": "getParam", "name": "counter"}]})");
    ASSERT_EQ(r.code, 0) << r.err;
    const json a = json::parse(r.out)["actions"];
    ASSERT_EQ(a.size(), 3u);
    ASSERT_EQ(a[1]["messages"].size(), 1u) << a[1].dump();
    EXPECT_EQ(a[1]["messages"][0]["text"], "bumped from caf\uFFFD \uFFFD");
    // Bumping once from the default 0 leaves the counter at 0 + 10 = 10.
    EXPECT_EQ(a[2]["value"], 10);

    // The same "bump" press is made through the render command's --param, and the trace file must
    // carry the same cleaned message.
    const auto rendered = runHost({"render", kBundle, "--size", "4x4", "--param", "bump=1", "--output",
                                   hosttest::scratchDir() + "/out.exr", "--trace", trace});
    ASSERT_EQ(rendered.code, 0) << rendered.err;
    EXPECT_NE(testsupport::readFile(trace).find("bumped from caf\uFFFD"), std::string::npos);
}

// The host's "notify" setting decides when it tells the plug-in about a parameter the plug-in
// itself wrote.
TEST(Script, PluginWritesAreReportedBackNestedOrDeferred) {
    for (const bool nested : {false, true}) {
        auto r = runScript(std::string(R"({"size": [8, 8], "notify": ")") + (nested ? "nested" : "deferred") + R"(",
      "actions": [{"action": "create"}, {"action": "setParam", "name": "gain", "value": 2}]})");
        ASSERT_EQ(r.code, 0) << r.err;
        // Action 1 is the gain edit; the only event expected is the plug-in's own write to
        // "counter", which the plug-in makes while handling that edit.
        const json events = json::parse(r.out)["actions"][1]["events"];
        ASSERT_EQ(events.size(), 1u) << events.dump();
        EXPECT_EQ(events[0]["param"], "counter");
        EXPECT_EQ(events[0]["reason"], "OfxChangePluginEdited");
        EXPECT_EQ(events[0]["nested"], nested);
        // Nested: inside the plug-in's own instance-changed; deferred: after it.
        EXPECT_EQ(events[0]["during"], nested ? "OfxActionInstanceChanged" : "");
    }
}

// A failed render makes the run exit with 2, unless the action is marked mayFail, in which case
// the exit code stays 0.
TEST(Script, FailedActionsSetTheExitCodeUnlessAllowed) {
    const std::string actions = R"([{"action": "create"}, {"action": "setParam", "name": "mode", "value": "Fail"},
                                  {"action": "render", "mayFail": MAYFAIL}])";
    for (const bool mayFail : {false, true}) {
        std::string a = actions;
        // The number 7 is the length of the placeholder "MAYFAIL", so the placeholder is replaced
        // in full.
        a.replace(a.find("MAYFAIL"), 7, mayFail ? "true" : "false");
        auto r = runScript(R"({"size": [4, 4], "actions": )" + a + "}");
        EXPECT_EQ(r.code, mayFail ? 0 : 2) << r.err;
        const json j = json::parse(r.out);
        // The failure is recorded in the trace whether or not it was allowed.
        EXPECT_EQ(j["actions"][2]["status"], "kOfxStatFailed");
    }
}

// Every script here is refused before or while it runs, with exit code 1 (not the 2 of a failed
// action) and a message on stderr.
TEST(Script, MalformedScriptsAreRefused) {
    struct Case {
        std::string script;
        const char* message;
        // Extra command-line arguments for the case; empty for most cases.
        std::vector<std::string> extra = {};
    } cases[] = {
        {"[1, 2]", "is not a JSON object"},
        // Syntax errors say where and what.
        {"{\n  \"actions\": [\n    {\"action\": \"create\"},\n  ]\n}",
         "is not valid JSON: line 4, column 3: syntax error while parsing value - unexpected ']'"},
        {"", "is not valid JSON: line 1, column 1: syntax error while parsing value - unexpected end of input"},
        // A number beyond a double is the parser's other kind of error.
        {"{\"time\": 1e999}", "is not valid JSON: a number is beyond the range of a double"},
        {"{\"host\": \"caf\xE9\"}",
         "is not valid JSON: line 1, column 15: syntax error while parsing value - "
         "invalid string: ill-formed UTF-8 byte"},
        {R"({"actions": [{"action": "create"}]})",
         "--input-bounds: the plug-in has no input clip 'Sorce' (its inputs: Source)",
         {"--input-bounds", "Sorce=0,0,4,4"}},
        {R"({"actions": [{"action": "create"}]})",
         "--row-padding: the plug-in has no clip 'Outpt' (its clips: Source, Output)",
         {"--row-padding", "Outpt=16"}},
        {R"({"actions": [{"action": "render"}]})", "no instance"},
        {R"({"actions": [{"action": "create"}, {"action": "fly"}]})", "unknown action 'fly'"},
        {R"({"actions": [{"action": "create"}, {"action": "setParam", "name": "nope", "value": 1}]})",
         "unknown parameter 'nope'"},
        {R"({"actions": [{"action": "create"}, {"action": "setParam", "name": "gain", "value": "x"}]})",
         "bad value 'x'"},
        {R"({"actions": [{"action": "create"}, {"action": "keyDown", "key": "NoKey"}]})", "key must be"},
    };
    // Each case checks only that its message appears somewhere in stderr, so the messages above
    // can be the tail or the head of a longer line.
    for (const auto& c : cases) {
        auto r = runScript(c.script, c.extra);
        EXPECT_EQ(r.code, 1) << c.script;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
}

// The host is called directly here because runScript would write its own small script.
TEST(Script, AScriptOverTheSizeLimitSaysSo) {
    const std::string path = hosttest::scratchDir() + "/huge.json";
    { std::ofstream(path) << "{}"; }
    // 64u << 20 is 67108864 bytes, the limit; one byte more gives 67108865, the smallest size that
    // must be refused.
    std::filesystem::resize_file(path, (64u << 20) + 1);  // sparse: costs no disk
    // The host must refuse the file because of its size, so it never gets as far as parsing the
    // "{}".
    const auto r = runHost({"run", kBundle, path});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("cannot read script '" + path +
                         "': it is 67108865 bytes, larger than the 67108864 a script "
                         "may have"),
              std::string::npos)
        << r.err;
}

// Values beyond a parameter's declared minimum and maximum are held at
// them, as hosts do.
TEST(Script, ParameterValuesAreHeldWithinTheDeclaredRange) {
    // The plug-in declares "gain" with a minimum of 0 and a maximum of 10.
    auto r = runScript(R"({"size": [4, 4], "actions": [{"action": "create"},
      {"action": "setParam", "name": "gain", "value": 1e308}, {"action": "getParam", "name": "gain"},
      {"action": "setParam", "name": "gain", "value": -3}, {"action": "getParam", "name": "gain"},
      {"action": "setParam", "name": "gain", "value": 2.5}, {"action": "getParam", "name": "gain"}]})");
    ASSERT_EQ(r.code, 0) << r.err;
    const json a = json::parse(r.out)["actions"];
    // 1e308 is held at the maximum, 10.
    EXPECT_EQ(a[2]["value"], 10.0);
    // -3 is held at the minimum, 0.
    EXPECT_EQ(a[4]["value"], 0.0);
    // 2.5 lies inside the range and is kept as it is.
    EXPECT_EQ(a[6]["value"], 2.5);
}

// The renders run in one instance, each changing one thing: the input binding, the render scale,
// then the render window.
TEST(Script, KeptImagesFollowRebindingScaleAndWindow) {
    // The host keeps inputs and output storage between renders: a rebound
    // input, another scale and a smaller window must each show through, and
    // pixels outside a window must not keep the previous frame's.
    auto r = runScript(R"({"size": [8, 4], "inputs": {"Source": "solid:0.25,0.5,0.75,1"},
    "actions": [
      {"action": "create"},
      {"action": "render", "probes": [[5, 3]]},
      {"action": "render", "inputs": {"Source": "gradient"}, "probes": [[7, 0]]},
      {"action": "render", "scale": 0.5, "probes": [[3, 0]]},
      {"action": "render", "window": [0, 0, 2, 2], "probes": [[1, 1], [5, 3]]}]})");
    ASSERT_EQ(r.code, 0) << r.err << r.out;
    const json a = json::parse(r.out)["actions"];
    // With gain 1 and offset 0 the solid input passes through unchanged.
    EXPECT_EQ(a[1]["probes"][0], json({5, 3, 0.25, 0.5, 0.75, 1.0}));
    EXPECT_EQ(a[2]["probes"][0], json({7, 0, 1.0, 1.0, 1.0, 1.0}));
    // At full scale the gradient reads 3/7 at x = 3, so a value of 1.0 there shows that the half
    // scale reached the render.
    EXPECT_EQ(a[3]["probes"][0], json({3, 0, 1.0, 1.0, 1.0, 1.0}));
    // Inside the window, x = 1 of the 8-wide gradient reads 1/7.
    EXPECT_NEAR(a[4]["probes"][0][5].get<double>(), 1.0 / 7, 1e-6);
    // 5, 3 lies outside the 2x2 window, so it must read zero, not the previous frame's value.
    EXPECT_EQ(a[4]["probes"][1], json({5, 3, 0.0, 0.0, 0.0, 0.0}));
}

// A fault list naming no runtime call (a typo) would arm nothing and let a
// fault test pass untested: the runtime stops the host before it starts.
TEST(Script, AFaultListNamingNoRuntimeCallStopsTheHost) {
    // The fault list is read by the CUDA runtime, so without it there is nothing to test.
    if (!HOST_TEST_HAS_CUDA) GTEST_SKIP() << "ofxhost is built without the CUDA runtime";
    // The last argument, 1, replaces any value already set, so the test always sees this exact
    // list.
    setenv("CUDA_CPU_FAULTS", "cudaMalloc:1:2,cudaMallc:1:2", 1);
    const auto r = runHost({"list", kBundle});
    // The variable is cleared before the checks, so a failed check cannot leave it set for the
    // tests that follow.
    unsetenv("CUDA_CPU_FAULTS");
    // Even "list", which renders nothing, must exit with 2 once the fault list is refused.
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find("cannot read the fault list \"cudaMalloc:1:2,cudaMallc:1:2\""), std::string::npos) << r.err;
}
