// ofxhost serve as the page sees it: a real server on a free port, talked
// to over HTTP. The diagnostic effect for parameters and frames, the raw
// faulty plug-in for crashes, hangs and failures, overlay_types for the pen.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "Process.h"
#include "ServeProcess.h"

using nlohmann::json;
using servetest::Frame;
using servetest::getFrame;
using servetest::ServeProcess;

namespace {

// Bundle and source paths come from compile definitions, so each test runs against the artefacts
// of the current build.
const std::string kDiagnostic = DIAGNOSTIC_BUNDLE;
const std::string kFaulty = FAULTY_BUNDLE;
const std::string kOverlayTypes = OVERLAY_TYPES_BUNDLE;
const std::string kRawPluginDir = RAW_PLUGIN_DIR;

// Returns the first record whose "name" matches, as a pointer into records, which must outlive it;
// null when none matches. Records without a name compare as "".
const json* findRecord(const json& records, const std::string& name) {
    for (const json& r : records)
        if (r.value("name", "") == name) return &r;
    return nullptr;
}

json setParam(const ServeProcess& server, const std::string& name, const json& value, int& status) {
    // The reply holds the outcome together with the updated parameter list, which callers search
    // with findRecord.
    return server.post("/api/param", {{"name", name}, {"value", value}}, status);
}

}  // namespace

TEST(Serve, SessionListsPagesGroupsAndParameters) {
    ServeProcess server(kDiagnostic);
    ASSERT_TRUE(server.started()) << server.errors();
    int status = 0;
    const json s = server.get("/api/session", status);
    ASSERT_EQ(status, 200) << s.dump();
    EXPECT_EQ(s["generation"], 1);
    EXPECT_EQ(s["size"], json::array({960, 540}));
    EXPECT_EQ(s["frames"], json::array({0, 99}));
    EXPECT_EQ(s["context"], "filter");
    EXPECT_EQ(s["worker"]["state"], "running");
    EXPECT_FALSE(s["overlay"].get<bool>());

    // The declared page with its groups, then the parameters no page names
    // (the preset controls among them).
    const json& pages = s["pages"];
    // At least the declared page plus the page of the leftovers.
    ASSERT_GE(pages.size(), 2u) << pages.dump();
    EXPECT_EQ(pages[0]["name"], "Main");
    EXPECT_EQ(pages[0]["children"], json::array({"_grp_Mode", "_grp_Inject Constants"}));
    EXPECT_EQ(pages.back()["name"], "");
    // Searching the dumped children list is enough to show that presetsHelp landed on the leftover
    // page.
    EXPECT_NE(pages.back()["children"].dump().find("presetsHelp"), std::string::npos) << pages.dump();

    const json& params = s["params"];
    const json* mode = findRecord(params, "mode");
    ASSERT_TRUE(mode);
    EXPECT_EQ((*mode)["type"], "choice");
    EXPECT_EQ((*mode)["parent"], "_grp_Mode");
    EXPECT_EQ((*mode)["value"], 0);
    EXPECT_EQ((*mode)["options"].size(), 7u);
    const json* group = findRecord(params, "_grp_Mode");
    ASSERT_TRUE(group);
    EXPECT_EQ((*group)["type"], "group");
    EXPECT_TRUE((*group)["value"].is_null());
    const json* inject = findRecord(params, "inject_r");
    ASSERT_TRUE(inject);
    EXPECT_EQ((*inject)["type"], "double");
    EXPECT_EQ((*inject)["value"], 0.5);
    // A one-component double still reports min as an array, here with a single element.
    EXPECT_EQ((*inject)["min"].size(), 1u);
    EXPECT_EQ((*inject)["doubleType"], "plain");
    const json* secret = findRecord(params, "factory_preset_list");
    ASSERT_TRUE(secret);
    // The preset list is reported but marked secret, so the page can hide it.
    EXPECT_TRUE((*secret)["secret"].get<bool>());
}

TEST(Serve, AStartThatCannotServeEndsWithTheReason) {
    struct Case {
        std::vector<std::string> args;
        std::string error;
    };
    // Each case must end the process before it prints its address line. That is why stdout is
    // expected to be empty and stderr must contain the reason.
    const std::vector<Case> cases = {
        {{kDiagnostic, "--param", "nothing=1"}, "--param: unknown parameter 'nothing'"},
        {{kDiagnostic, "--param", "mode=9"}, "bad value '9' for parameter 'mode' (Choice)"},
        {{kDiagnostic, "--input", "Nothing=chart"}, "has no input clip 'Nothing'"},
        {{kDiagnostic, "--port", "70000"}, "--port needs 0 to 65535"},
        {{kDiagnostic, "--timeout", "3"}, "unknown option --timeout"},
        {{kDiagnostic, "--render-timeout", "0"}, "--render-timeout needs 1 to 3600 seconds"},
        {{kDiagnostic, "--build", "/tmp"}, "--build and --target go with --watch DIR"},
        {{"/nonexistent/none.ofx.bundle"}, "none.ofx.bundle"},
    };
    for (const Case& c : cases) {
        // Each case's own arguments are appended after the default port of 0.
        std::vector<std::string> args = {"serve", "--port", "0"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        // runProgram waits for the exit, so a server that wrongly started would hang the test here
        // instead of failing it.
        const testsupport::ProcessResult r = testsupport::runProgram(OFXHOST_EXE, args);
        EXPECT_EQ(r.code, 1) << c.error << "\n" << r.err;
        EXPECT_EQ(r.out, "") << c.error;
        EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
    }
}

TEST(Serve, AParameterChangeChangesTheFrame) {
    ServeProcess server(kDiagnostic, {"--size", "64x32"});
    ASSERT_TRUE(server.started()) << server.errors();
    const Frame before = getFrame(server);
    ASSERT_EQ(before.status, 200) << before.body;
    ASSERT_EQ(before.width, 64);
    ASSERT_EQ(before.height, 32);
    ASSERT_EQ(before.pixels.size(), 64u * 32 * 4);

    int status = 0;
    // The injected constant is premultiplied red 0.5 with alpha 0.5.
    const json r = setParam(server, "mode", 2, status);  // Inject Constant: (0.5, 0, 0, 0.5)
    ASSERT_EQ(status, 200) << r.dump();
    EXPECT_TRUE(r["ok"].get<bool>());
    const json* mode = findRecord(r["params"], "mode");
    ASSERT_TRUE(mode) << r.dump();
    EXPECT_EQ((*mode)["value"], 2);

    const Frame after = getFrame(server);
    ASSERT_EQ(after.status, 200) << after.body;
    EXPECT_NE(after.pixels, before.pixels);
    // Premultiplied over the checker, as the PNG previews: a dark square
    // (0.4) at the top left, a light one (0.6) eight pixels on.
    EXPECT_EQ(after.at(0, 0), (std::vector<int>{179, 51, 51, 255}));
    // Over the light square: 0.5 + 0.6 × 0.5 = 0.8, giving 204. Green and blue: 0.3 × 255 = 76.5,
    // rounded to 77.
    EXPECT_EQ(after.at(8, 0), (std::vector<int>{204, 77, 77, 255}));
}

TEST(Serve, BadValuesAndRequestsAreRefusedWithTheReason) {
    ServeProcess server(kDiagnostic, {"--size", "16x16"});
    ASSERT_TRUE(server.started()) << server.errors();
    struct Case {
        json body;
        std::string error;
    };
    const std::vector<Case> cases = {
        {{{"name", "mode"}, {"value", 99}},
         "bad value '99' for parameter 'mode' (Choice): option index must be 0 to 6"},
        {{{"name", "inject_r"}, {"value", "red"}},
         "bad value 'red' for parameter 'inject_r' (Double): 'red' is not a number"},
        {{{"name", "nothing"}, {"value", 1}}, "unknown parameter 'nothing'"},
        {{{"name", "mode"}}, "\"value\" is missing"},
        {{{"value", 1}}, "\"name\" must be a parameter's name"},
    };
    int status = 0;
    for (const Case& c : cases) {
        // Each refusal must be a 400 with exactly this error text, and the parameter must stay
        // unchanged, as checked at the end.
        const json r = server.post("/api/param", c.body, status);
        EXPECT_EQ(status, 400) << c.body.dump();
        EXPECT_EQ(r.value("error", ""), c.error) << c.body.dump();
    }
    // The body stops after 9 characters, so the parser reports the end of input at column 10.
    const auto bad = server.client()->Post("/api/param", "{\"name\": ", "application/json");
    ASSERT_TRUE(bad);
    EXPECT_EQ(bad->status, 400);
    EXPECT_NE(bad->body.find("the request body is not valid JSON: line 1, column 10"), std::string::npos) << bad->body;
    // A 2 MiB body (2 << 20 bytes) is refused as too large before it is parsed.
    const auto big = server.client()->Post("/api/pen", std::string(2 << 20, ' '), "application/json");
    ASSERT_TRUE(big);
    EXPECT_EQ(big->status, 413);
    // The value is unchanged by all of it.
    const json s = server.get("/api/session", status);
    EXPECT_EQ((*findRecord(s["params"], "mode"))["value"], 0);
}

TEST(Serve, RequestsWithoutTheTokenOrFromElsewhereAreRefused) {
    ServeProcess server(kDiagnostic, {"--size", "16x16"});
    ASSERT_TRUE(server.started()) << server.errors();
    const std::string port = std::to_string(server.port());
    struct Case {
        std::string what;
        std::string path;
        httplib::Headers headers;
        int status;
    };
    const std::string t = server.token();
    // Tokens are accepted in the header or in the query. Host and Origin must name this server's
    // own loopback address and port over http, and static paths that leave the page folder or do
    // not exist give 404.
    const std::vector<Case> cases = {
        {"no token", "/api/session", {}, 403},
        {"a wrong token", "/api/session", {{"X-Preview-Token", std::string(32, '0')}}, 403},
        {"a token one digit short", "/api/session?token=" + t.substr(1), {}, 403},
        {"the token in the query", "/api/session?token=" + t, {}, 200},
        {"the token in the header", "/api/session", {{"X-Preview-Token", t}}, 200},
        {"the page", "/?token=" + t, {}, 200},
        {"the page without the token", "/", {}, 403},
        {"a foreign Host", "/api/session?token=" + t, {{"Host", "example.com:" + port}}, 403},
        {"the right name on another port", "/api/session?token=" + t, {{"Host", "localhost:1"}}, 403},
        {"localhost", "/api/session?token=" + t, {{"Host", "localhost:" + port}}, 200},
        {"a foreign Origin", "/api/session?token=" + t, {{"Origin", "http://example.com"}}, 403},
        {"the page's own Origin", "/api/session?token=" + t, {{"Origin", "http://127.0.0.1:" + port}}, 200},
        {"an https Origin", "/api/session?token=" + t, {{"Origin", "https://127.0.0.1:" + port}}, 403},
        {"a file that is not there", "/nothing.js?token=" + t, {}, 404},
        {"a path out of the page folder", "/../CMakeLists.txt?token=" + t, {}, 404},
    };
    for (const Case& c : cases) {
        // Without the token header, each case supplies its own token in the query or in its
        // headers.
        auto client = server.client(false);
        const auto r = client->Get(c.path.c_str(), c.headers);
        ASSERT_TRUE(r) << c.what;
        EXPECT_EQ(r->status, c.status) << c.what << ": " << r->body;
        if (c.status == 403) {
            // Refusals carry a JSON error body and never the page.
            EXPECT_NE(r->body.find("\"error\""), std::string::npos) << c.what;
        }
    }
    // The page carries the token for its own requests.
    const auto page = server.client(false)->Get(("/?token=" + t).c_str());
    ASSERT_TRUE(page);
    // The served page has the real token in place of the %TOKEN% placeholder, and it must not be
    // cached because it carries that token.
    EXPECT_NE(page->body.find("data-token=\"" + t + "\""), std::string::npos);
    EXPECT_EQ(page->body.find("%TOKEN%"), std::string::npos);
    EXPECT_EQ(page->get_header_value("Cache-Control"), "no-store");
}

TEST(Serve, PageFilesComeFromThePageFolderWhenOneIsGiven) {
    const std::string dir = testsupport::scratchDir() + "/page";
    std::filesystem::create_directories(dir);
    // Both placeholders are replaced, the one in the attribute and the one in the text.
    testsupport::writeFile(dir + "/index.html", "<html data-token=\"%TOKEN%\">%TOKEN%</html>");
    testsupport::writeFile(dir + "/look.css", "body {}");
    // Dot files stay hidden even when they sit in the page folder.
    testsupport::writeFile(dir + "/.hidden.js", "secret");
    ServeProcess server(kDiagnostic, {"--size", "16x16", "--page-dir", dir});
    ASSERT_TRUE(server.started()) << server.errors();
    const std::string t = server.token();
    struct Case {
        std::string path;
        int status;
        std::string type, body;
    };
    const std::vector<Case> cases = {
        {"/?token=" + t, 200, "text/html; charset=utf-8", "<html data-token=\"" + t + "\">" + t + "</html>"},
        {"/look.css?token=" + t, 200, "text/css; charset=utf-8", "body {}"},
        {"/.hidden.js?token=" + t, 404, "application/json", ""},
        {"/preview.js?token=" + t, 404, "application/json", ""},
    };
    for (const Case& c : cases) {
        const auto r = server.client(false)->Get(c.path.c_str());
        ASSERT_TRUE(r) << c.path;
        EXPECT_EQ(r->status, c.status) << c.path;
        EXPECT_EQ(r->get_header_value("Content-Type"), c.type) << c.path;
        if (!c.body.empty()) {
            EXPECT_EQ(r->body, c.body) << c.path;
        }
    }
}

TEST(Serve, ACrashIsReportedAndTheWorkerRestartsWithItsValues) {
    ServeProcess server(kFaulty, {"--size", "8x8"});
    ASSERT_TRUE(server.started()) << server.errors();
    int status = 0;
    setParam(server, "level", 0.25, status);
    ASSERT_EQ(status, 200);
    // Kept so that the restart can be shown to be a new process.
    const pid_t first = server.workerPid();
    ASSERT_GT(first, 0);

    setParam(server, "fault", 1, status);  // Crash
    ASSERT_EQ(status, 200);
    const Frame crashed = getFrame(server);
    // A crash is reported as 503, not 500, because the worker is gone instead of having failed a
    // render.
    EXPECT_EQ(crashed.status, 503);
    const json error = json::parse(crashed.body, nullptr, false);
    // "signal 11 (Segmentation fault)" (or 4, SIGILL, where the compiler
    // made the null write a trap); sanitizer builds report the crash and exit.
    EXPECT_EQ(error.value("error", "").rfind("The plug-in crashed: ", 0), 0u) << crashed.body;
    EXPECT_NE(error.value("error", "").find("during render at time 0"), std::string::npos) << crashed.body;

    // A new worker, with the values of the old one.
    const json s = server.get("/api/session", status);
    ASSERT_EQ(status, 200);
    // Generation counts workers: 1 at start, 2 after the restart.
    EXPECT_EQ(s["generation"], 2);
    EXPECT_EQ(s["worker"]["state"], "running");
    EXPECT_EQ((*findRecord(s["params"], "level"))["value"], 0.25);
    // The crashing value itself is carried over too, so the next frame would crash again until
    // fault is reset.
    EXPECT_EQ((*findRecord(s["params"], "fault"))["value"], 1);
    EXPECT_NE(server.workerPid(), first);
    // kill with signal 0 only probes for the process; an unreaped zombie would still answer, so -1
    // shows that the server waited for the crashed worker.
    EXPECT_EQ(kill(first, 0), -1) << "the crashed worker was reaped";

    setParam(server, "fault", 0, status);
    ASSERT_EQ(status, 200);
    const Frame again = getFrame(server);
    ASSERT_EQ(again.status, 200) << again.body;
    // level 0.25 × 255 = 63.75, rounded to 64, in each colour channel.
    EXPECT_EQ(again.at(3, 3), (std::vector<int>{64, 64, 64, 255}));
}

TEST(Serve, AHangIsStoppedAfterTheRenderTimeout) {
    ServeProcess server(kFaulty, {"--size", "8x8", "--render-timeout", "1"});
    ASSERT_TRUE(server.started()) << server.errors();
    int status = 0;
    setParam(server, "fault", 2, status);  // Hang
    ASSERT_EQ(status, 200);
    const auto start = std::chrono::steady_clock::now();
    const Frame hung = getFrame(server);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(hung.status, 503);
    EXPECT_NE(hung.body.find("did not answer within 1 s during render"), std::string::npos) << hung.body;
    // A loose bound: the point is that the 1 s render timeout ended the wait, not how exactly it
    // was timed.
    EXPECT_LT(took, std::chrono::seconds(10));

    setParam(server, "fault", 0, status);
    ASSERT_EQ(status, 200);
    // After the hang the worker answers again, so the hung worker was replaced.
    EXPECT_EQ(getFrame(server).status, 200);
}

TEST(Serve, AFailedRenderIsA500WithThePluginsMessage) {
    ServeProcess server(kFaulty, {"--size", "8x8"});
    ASSERT_TRUE(server.started()) << server.errors();
    int status = 0;
    // The plug-in posts a persistent error message and returns kOfxStatFailed.
    setParam(server, "fault", 3, status);  // Fail
    const Frame failed = getFrame(server);
    EXPECT_EQ(failed.status, 500);
    const json body = json::parse(failed.body, nullptr, false);
    EXPECT_EQ(body.value("error", ""), "render at time 0 failed: kOfxStatFailed");
    EXPECT_EQ(body["messages"], json::array({{{"kind", "error"}, {"text", "asked to fail"}, {"persistent", true}}}));
    // The persistent message stays until the plug-in clears it.
    EXPECT_EQ(server.get("/api/session", status)["messages"].size(), 1u);
    setParam(server, "fault", 0, status);
    EXPECT_EQ(getFrame(server).status, 200);
    // Clearing the fault makes the plug-in clear its message, leaving the list empty.
    EXPECT_EQ(server.get("/api/session", status)["messages"], json::array());
}

TEST(Serve, DraggingThePointHandleMovesItsParameter) {
    // 400 x 200: the point handle of 'pt' (0.2, 0.8) sits at (80, 160).
    ServeProcess server(kOverlayTypes, {"--size", "400x200", "--input", "Source=solid:0,0,0,1"});
    ASSERT_TRUE(server.started()) << server.errors();
    int status = 0;
    // Hiding the other handles leaves the point handle of 'pt' as the only thing that can take the
    // pen.
    for (const char* other : {"show_radius", "show_scale", "show_slider", "show_vector", "show_ellipse", "show_line"}) {
        setParam(server, other, false, status);
        ASSERT_EQ(status, 200) << other;
    }
    const json drawn = server.get("/api/overlay?time=0", status);
    ASSERT_EQ(status, 200) << drawn.dump();
    EXPECT_FALSE(drawn["calls"].empty());
    // One canonical unit per pixel, so pen coordinates are pixel coordinates.
    EXPECT_EQ(drawn["pixelScale"], json::array({1.0, 1.0}));

    // (85, 165) is 5 pixels from the handle at (80, 160) on each axis, yet the handle still takes
    // the pen.
    json r = server.post("/api/pen", {{"action", "down"}, {"x", 85}, {"y", 165}}, status);
    ASSERT_EQ(status, 200) << r.dump();
    EXPECT_TRUE(r["handled"].get<bool>());
    r = server.post("/api/pen", {{"action", "move"}, {"x", 100}, {"y", 150}}, status);
    ASSERT_EQ(status, 200) << r.dump();
    const json* pt = findRecord(r["params"], "pt");
    ASSERT_TRUE(pt) << r.dump();
    // x: 100 / 400 = 0.25 and y: 150 / 200 = 0.75, so the point follows the pen exactly.
    EXPECT_NEAR((*pt)["value"][0].get<double>(), 0.25, 1e-9);
    EXPECT_NEAR((*pt)["value"][1].get<double>(), 0.75, 1e-9);
    r = server.post("/api/pen", {{"action", "up"}, {"x", 100}, {"y", 150}}, status);
    EXPECT_EQ(status, 200);
    r = server.post("/api/pen", {{"action", "sideways"}, {"x", 1}, {"y", 1}}, status);
    // An unknown action is refused even in the middle of an interaction.
    EXPECT_EQ(status, 400);
}

TEST(Serve, WithoutAnOverlayInteractEventsAreNotHandled) {
    ServeProcess server(kDiagnostic, {"--size", "16x16"});
    ASSERT_TRUE(server.started()) << server.errors();
    int status = 0;
    // With no overlay, the drawing is empty instead of an error, whatever the time.
    EXPECT_EQ(server.get("/api/overlay?time=3", status), (json{{"calls", json::array()}, {"pixelScale", {1.0, 1.0}}}));
    EXPECT_EQ(status, 200);
    struct Case {
        std::string path;
        json body;
        int status;
    };
    // Well-formed events give 200 with handled false, because nothing consumes them. A malformed
    // event gives 400: an unknown key name, a missing coordinate, an out-of-range pressure or a
    // non-boolean gained.
    const std::vector<Case> cases = {
        {"/api/pen", {{"action", "down"}, {"x", 3}, {"y", 4}}, 200},
        {"/api/key", {{"action", "down"}, {"key", "Left"}}, 200},
        {"/api/key", {{"action", "repeat"}, {"key", 97}, {"text", "a"}}, 200},
        {"/api/focus", {{"gained", true}}, 200},
        {"/api/key", {{"action", "down"}, {"key", "NoSuchKey"}}, 400},
        {"/api/pen", {{"action", "down"}, {"x", 3}}, 400},
        {"/api/pen", {{"action", "down"}, {"x", 3}, {"y", 4}, {"pressure", 2}}, 400},
        {"/api/focus", {{"gained", "yes"}}, 400},
    };
    for (const Case& c : cases) {
        const json r = server.post(c.path, c.body, status);
        EXPECT_EQ(status, c.status) << c.path << " " << c.body.dump() << ": " << r.dump();
        if (c.status == 200) {
            EXPECT_FALSE(r["handled"].get<bool>()) << c.path;
        }
    }
}

TEST(Serve, SigtermEndsTheServerAndItsWorker) {
    ServeProcess server(kDiagnostic, {"--size", "16x16"});
    ASSERT_TRUE(server.started()) << server.errors();
    const pid_t worker = server.workerPid();
    ASSERT_GT(worker, 0);
    // Exit code 0 means the server handled SIGTERM itself and was not killed by it.
    EXPECT_EQ(server.stop(SIGTERM, 10000), 0) << server.errors();
    // Probing the worker after the server has exited shows that the server ended its worker before
    // exiting.
    EXPECT_EQ(kill(worker, 0), -1) << "the worker outlived the server";
}

TEST(ServeWatch, ARebuildReloadsThePluginKeepingItsValues) {
    // A copy of the faulty plug-in's source in a project of its own, built
    // by CMake as an author's effect is.
    const std::string dir = testsupport::scratchDir();
    const std::string src = dir + "/src", build = dir + "/build";
    // The scratch folder outlives the test within one process, so leftovers from an earlier run
    // are cleared first.
    std::filesystem::remove_all(dir + "/src");
    std::filesystem::remove_all(build);
    std::filesystem::create_directories(src);
    std::filesystem::copy_file(kRawPluginDir + "/RawFaultyPlugin.c", src + "/RawFaultyPlugin.c");
    std::filesystem::copy_file(kRawPluginDir + "/RawOfxApi.h", src + "/RawOfxApi.h");
    testsupport::writeFile(src + "/CMakeLists.txt", R"(cmake_minimum_required(VERSION 3.20)
project(faulty C)
add_library(faulty MODULE RawFaultyPlugin.c)
set_target_properties(faulty PROPERTIES PREFIX "" SUFFIX ".ofx" C_VISIBILITY_PRESET hidden
  LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/faulty.ofx.bundle/Contents/Linux-x86-64)
)");
    auto run = [](const std::vector<std::string>& args) { return testsupport::runProgram(CMAKE_EXE, args); };
    // C_COMPILER is a string literal, so it joins the option text at compile time.
    auto configured = run({"-S", src, "-B", build, "-DCMAKE_C_COMPILER=" C_COMPILER});
    ASSERT_EQ(configured.code, 0) << configured.out << configured.err;
    auto built = run({"--build", build});
    ASSERT_EQ(built.code, 0) << built.out << built.err;

    // The bundle is served from the build folder, while edits are watched in the source folder.
    ServeProcess server(build + "/faulty.ofx.bundle", {"--size", "8x8", "--watch", src});
    ASSERT_TRUE(server.started()) << server.errors();
    int status = 0;
    setParam(server, "level", 0.25, status);
    ASSERT_EQ(status, 200);
    // 0.25 × 255 rounds to 64 in every channel.
    EXPECT_EQ(getFrame(server).at(0, 0), (std::vector<int>{64, 64, 64, 255}));

    // Waits until the session's generation reaches n; the session then.
    auto waitForGeneration = [&](int n) {
        json s;
        // Polls every 100 ms for up to 600 tries (about 60 s). It returns the last session even
        // when the generation never arrived, so callers assert on it.
        for (int i = 0; i < 600; ++i) {
            s = server.get("/api/session", status);
            if (status == 200 && s["generation"].get<int>() >= n) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return s;
    };
    // An edit that does not compile: the build's messages reach the page,
    // and the plug-in stays as it was.
    const std::string source = src + "/RawFaultyPlugin.c";
    const std::string good = testsupport::readFile(source);
    testsupport::writeFile(source, good + "\nthis is not C;\n");
    json messages = json::array();
    // Messages from every poll are collected, so text that appears in only one session reply is
    // not missed. The loop ends once the build failure shows up or after 600 tries.
    for (int i = 0; i < 600 && messages.dump().find("The build failed") == std::string::npos; ++i) {
        const json s = server.get("/api/session", status);
        for (const json& m : s.value("messages", json::array())) messages.push_back(m);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_NE(messages.dump().find("RawFaultyPlugin.c"), std::string::npos) << messages.dump() << "\n"
                                                                            << server.errors();
    // A failed build starts no new worker, so generation stays at 1.
    EXPECT_EQ(server.get("/api/session", status)["generation"], 1);

    // An edit that builds: red goes to full, and 'level' keeps its value.
    std::string edited = good;
    const std::string fill = "px[0] = px[1] = px[2] = level;";
    ASSERT_NE(edited.find(fill), std::string::npos);
    // The edit sets red to full while green and blue keep following level, so the expected pixel
    // is 255, 64, 64.
    edited.replace(edited.find(fill), fill.size(), "px[0] = 1.0f;\n            px[1] = px[2] = level;");
    testsupport::writeFile(source, edited);
    const json s = waitForGeneration(2);
    ASSERT_EQ(s["generation"], 2) << server.errors();
    EXPECT_EQ((*findRecord(s["params"], "level"))["value"], 0.25);
    EXPECT_EQ(getFrame(server).at(0, 0), (std::vector<int>{255, 64, 64, 255}));

    // 'level' renamed: its value has nowhere to go, the page is told, and
    // the new parameter starts at its default.
    std::string renamed = edited;
    // The pattern is 7 characters long. The search resumes at the replacement, and since "gain"
    // holds no "level", the loop ends.
    for (size_t at = renamed.find("\"level\""); at != std::string::npos; at = renamed.find("\"level\"", at))
        renamed.replace(at, 7, "\"gain\"");
    testsupport::writeFile(source, renamed);
    const json s3 = waitForGeneration(3);
    ASSERT_EQ(s3["generation"], 3) << server.errors();
    // The renamed parameter takes its default of 0.5, which maps to 127.5 and rounds to 128 in the
    // frame.
    EXPECT_EQ((*findRecord(s3["params"], "gain"))["value"], 0.5);
    EXPECT_NE(s3["messages"].dump().find("The value of 'level' was not kept"), std::string::npos)
        << s3["messages"].dump();
    EXPECT_EQ(getFrame(server).at(0, 0), (std::vector<int>{255, 128, 128, 255}));
    EXPECT_EQ(server.stop(SIGTERM, 10000), 0) << server.errors();
}
