// Hostile inputs to ofxhost: image files that lie about their content or
// size, scripts of the wrong shape, and folders that cannot all be read. Each
// gets a clear error (or a skip with a note), never a crash or a huge
// allocation.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include <nlohmann/json.hpp>

#include "HostTestUtil.h"
#include "host/Image.h"
#include "host/ImageIO.h"
#include "host/Montage.h"

using hosttest::runHost;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// The plugin bundle every command here loads and the folder of hand-made hostile images, both
// taken from the CAPI_BUNDLE and HOSTILE_FIXTURES macros.
const std::string kBundle = CAPI_BUNDLE;
const std::string kFixtures = HOSTILE_FIXTURES;

// Writes the script text to script.json under scratchDir() and runs 'ofxhost run' on it with the
// test bundle; every call writes to that same name.
hosttest::RunResult runScript(const std::string& script) {
    const std::string path = hosttest::scratchDir() + "/script.json";
    hosttest::writeFile(path, script);
    return runHost({"run", kBundle, path});
}

}  // namespace

// Each case pairs a file with the error text it must produce, and that text is required from three
// places: readImageSize, readImage, and the render command.
TEST(HostileImages, AreRefusedBeforeDecoding) {
    const std::string regression = std::string(FUZZ_REGRESSIONS) + "/image/";
    struct Case {
        std::string file;
        const char* message;
    } cases[] = {
        {"pnm_named.png", "not a PNG file"},
        {"edge_window.exr", "its data window (2147483644,0)-(2147483647,3) lies beyond 1073741824 pixels from 0"},
        // 105 bytes whose image data chunk claims almost 2 GiB.
        {regression + "huge_idat.png", "its 'IDAT' chunk claims 2147483632 bytes, more than the file holds"},
        {"gif_named.png", "not a PNG file"},
        {"huge_header.png", "is 100000x100000, beyond the limits"},
        {"extreme_window.exr", "is 4294967296x4294967296, beyond the limits"},
        {"inverted_window.exr", "it has no pixels"},
        {"png_named.exr", "not an EXR file"},
    };
    for (const auto& c : cases) {
        // Fuzz regression entries already hold an absolute path built from FUZZ_REGRESSIONS, so a
        // leading '/' marks them; plain names are looked up under kFixtures.
        const std::string path = c.file[0] == '/' ? c.file : kFixtures + "/" + c.file;
        // Reading the size alone (what picks the frame size) and reading the
        // image both refuse it.
        std::string error;
        // Only the return value and the message are checked; w and h start at zero so they hold
        // defined values even when the read fails.
        int w = 0, h = 0;
        EXPECT_FALSE(ofxhost::readImageSize(path, w, h, error)) << c.file;
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        ofxhost::ImageBuffer img;
        // Clearing error between the two readers means the second find cannot match text left over
        // from the first call.
        error.clear();
        EXPECT_FALSE(ofxhost::readImage(path, img, error)) << c.file;
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        // Through the command, as an input, with or without a frame size.
        for (const bool sized : {false, true}) {
            std::vector<std::string> args = {"render",   kBundle,
                                             "--input",  std::string("Source=") + path,
                                             "--output", hosttest::scratchDir() + "/out.exr"};
            if (sized) args.insert(args.end(), {"--size", "8x8"});
            const auto r = runHost(args);
            // Exit code 1 is what the command must return for a refused input; the file name and
            // stderr are printed if not.
            EXPECT_EQ(r.code, 1) << c.file << r.err;
            EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        }
    }
}

// A directory and a symlink to /dev/zero both carry image extensions; readImage must refuse each
// as not a regular file, with exactly this message.
TEST(HostileImages, FoldersAndDevicesAreNotImageFiles) {
    const std::string folder = hosttest::scratchDir() + "/folder.png";
    const std::string device = hosttest::scratchDir() + "/zero.exr";
    fs::create_directories(folder);
    fs::create_symlink("/dev/zero", device);  // would read forever
    for (const std::string& path : {folder, device}) {
        std::string error;
        ofxhost::ImageBuffer img;
        EXPECT_FALSE(ofxhost::readImage(path, img, error));
        EXPECT_EQ(error, "cannot read image '" + path + "': not a regular file");
    }
}

// Each bad second action must stop the script with exit code 1, name the action by its index and
// kind, and still print a JSON trace holding both actions, the create reported as kOfxStatOK.
TEST(HostileScripts, BadFieldsAreNamedWithTheActionAndKeepTheTrace) {
    struct Case {
        const char* action;  // the second action, after "create"
        const char* message;
    } cases[] = {
        {R"({"action": "render", "scale": "big"})", "action 1 (render): \"scale\" must be a number"},
        {R"({"action": "render", "scale": 1e300})", "action 1 (render): \"scale\" must be between 0 and 16"},
        {R"({"action": "render", "time": 1e308})", "action 1 (render): \"time\" must be between"},
        {R"({"action": "render", "probes": [[1e30, 0]]})", "action 1 (render): probe x must be between"},
        {R"({"action": "render", "probes": [["a", 0]]})", "action 1 (render): probe x must be a whole number"},
        {R"({"action": "render", "probes": 3})", "action 1 (render): probes must be"},
        {R"({"action": "render", "window": [0, 0, 4294967300, 4]})", "action 1 (render): window must be between"},
        {R"({"action": "render", "window": [4, 4, 0, 0]})", "action 1 (render): window must be [x1, y1, x2, y2] with"},
        {R"({"action": "render", "sequential": "yes"})", "action 1 (render): \"sequential\" must be true or false"},
        {R"({"action": "render", "output": 7})", "action 1 (render): \"output\" must be text"},
        {R"({"action": "render", "mayFail": 1})", "action 1 (render): \"mayFail\" must be true or false"},
        {R"({"action": "setParam", "name": 3, "value": 1})", "action 1 (setParam): \"name\" must be text"},
        {R"({"action": "sleep", "ms": -5})", "action 1 (sleep): \"ms\" must be between"},
        {R"({"action": "keyDown", "key": 1e20})", "action 1 (keyDown): key must be between"},
        {R"({"action": "penDown", "x": "1", "y": 2})", "action 1 (penDown): \"x\" must be a number"},
        {R"({"action": "beginSequence", "first": 1e300})", "action 1 (beginSequence): \"first\" must be between"},
        {R"({"action": "draw", "pixelScale": [1, -1]})", "action 1 (draw): pixelScale must be"},
    };
    for (const auto& c : cases) {
        // The case's action is spliced into a fixed 4x4 script right after a create action, so
        // every message names action 1.
        const auto r =
            runScript(std::string(R"({"size": [4, 4], "actions": [{"action": "create"}, )") + c.action + "]}");
        EXPECT_EQ(r.code, 1) << c.action;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.action << "\n" << r.err;
        // Parsing with exceptions off yields a discarded value instead of throwing when stdout is
        // not JSON, so a trace that never got printed fails the ASSERT below.
        const json trace = json::parse(r.out, nullptr, false);
        ASSERT_TRUE(trace.is_object()) << c.action << "\n" << r.out;
        EXPECT_EQ(trace["actions"].size(), 2u) << c.action;
        EXPECT_EQ(trace["actions"][0]["status"], "kOfxStatOK") << c.action;
    }
}

// Whole-script problems (nesting depth, frame size, row padding) must each end the run with code 1
// and their own message.
TEST(HostileScripts, ScriptLevelFieldsAreCheckedBeforeAnythingRuns) {
    // 100000 brackets each way is far past the 64-level limit the message names; the text is tried
    // both as the value of "actions" and as the whole script.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    struct Case {
        std::string script;
        const char* message;
    } cases[] = {
        {R"({"actions": )" + deep + "}", "is nested deeper than 64 levels"},
        {deep, "is nested deeper than 64 levels"},
        {R"({"size": [4294967297, 4], "actions": []})", "\"size\" width must be between 1 and"},
        {R"({"size": [4, -4], "actions": []})", "\"size\" height must be between 1 and"},
        {R"({"size": [4, 4], "rowPadding": 4294967300, "actions": []})", "\"rowPadding\" must be between 0 and"},
        {R"({"size": [4, 4], "rowPadding": 6, "actions": []})", "multiple of 4"},
    };
    for (const auto& c : cases) {
        const auto r = runScript(c.script);
        // Only the first 80 characters of the script are printed on failure, since the deep cases
        // are 200000 characters long.
        EXPECT_EQ(r.code, 1) << c.script.substr(0, 80);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
}

// Setting mode to Fail makes the first render fail; the script must go on, record that render with
// ok false and no probes, succeed on the second render after mode goes back to Normal, and count
// one failure.
TEST(HostileScripts, AFailedRenderWithProbesIsAFailedActionAndTheScriptGoesOn) {
    const auto r = runScript(R"({"size": [4, 4], "actions": [{"action": "create"},
        {"action": "setParam", "name": "mode", "value": "Fail"},
        {"action": "render", "probes": [[0, 0]]},
        {"action": "setParam", "name": "mode", "value": "Normal"},
        {"action": "render", "probes": [[0, 0]]}]})");
    // Exit code 2 marks a script that ran to its end with failed actions, unlike the code 1 the
    // tests above expect for refused input.
    EXPECT_EQ(r.code, 2) << r.err;
    const json trace = json::parse(r.out);
    ASSERT_EQ(trace["actions"].size(), 5u);
    EXPECT_EQ(trace["actions"][2]["ok"], false);
    EXPECT_FALSE(trace["actions"][2].contains("probes"));
    EXPECT_EQ(trace["actions"][4]["ok"], true);
    EXPECT_EQ(trace["actions"][4]["probes"].size(), 1u);
    EXPECT_EQ(trace["failures"], 1);
}

// list must exit 0 and still find the Gain plugin through the bundle linked under z, while naming
// on stderr each folder under root it could not read.
TEST(HostileFolders, ListSkipsWhatItCannotReadAndSaysSo) {
    const std::string root = hosttest::scratchDir() + "/plugins";
    fs::create_directories(root + "/z");
    fs::create_directory_symlink("loop", root + "/a_loop");  // a link to itself: ELOOP
    fs::create_directory_symlink(kBundle, root + "/z/capi_test.ofx.bundle");
    // Permission bits do not stop effective user root, so the locked folder is only made and
    // checked when not running as root.
    const bool canLockOut = geteuid() != 0;
    if (canLockOut) {
        fs::create_directories(root + "/m_locked");
        fs::permissions(root + "/m_locked", fs::perms::none);
    }
    const auto r = runHost({"list", root});
    // Owner permissions are restored as soon as the run ends, before any checks, so the folder
    // stays readable and removable afterwards.
    if (canLockOut) fs::permissions(root + "/m_locked", fs::perms::owner_all);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("org.ofxhost.test.Gain"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("could not be read under " + root), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("a_loop"), std::string::npos) << r.err;
    if (canLockOut) {
        EXPECT_NE(r.err.find("m_locked"), std::string::npos) << r.err;
    }
}

// A 100000-character label on one 40-pixel cell must be cut: every pure white (text) pixel must
// lie left of x = 48, the 8-pixel margin plus the cell width, and at least one must exist.
TEST(Montage, LongLabelsAreCutToTheCell) {
    // The cell is opaque black, so the cell itself adds no white pixels.
    const std::vector<ofxhost::ImageBuffer> images = {ofxhost::makeSolid(40, 10, {0, 0, 0, 1})};
    const ofxhost::ImageBuffer sheet = ofxhost::makeMontage(images, {std::string(100000, 'W')}, 1);
    // Text pixels are pure white; nothing is drawn right of the cell.
    bool inside = false;
    for (int y = 0; y < sheet.height(); ++y)
        for (int x = 0; x < sheet.width(); ++x) {
            const ofxhost::Pixel p = sheet.at(x, y);
            if (p.r == 1 && p.g == 1 && p.b == 1) {
                EXPECT_LT(x, 8 + 40) << x << "," << y;
                inside = true;
            }
        }
    EXPECT_TRUE(inside);
}
