// The preset controls, help buttons and cache flush as a host sees them:
// `ofxhost run` scripts against the preset test effect, the diagnostic
// effect and an accumulating effect, each test with a HOME of its own.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include <nlohmann/json.hpp>

#include "Process.h"

using nlohmann::json;

namespace {

// Drives built plug-in bundles through the ofxhost program: each test writes a JSON script of
// actions, runs it as a child process and checks the per-action trace it prints. run always puts a
// create action first, so trace index 0 is creation and the caller's k-th action sits at index
// k+1; every index in the tests relies on this. TestHome points HOME at a scratch folder that
// ofxhost inherits, so preset folders land there and can be read back with std::filesystem. set,
// press and get build the three kinds of action, and expectValue compares numbers within a
// tolerance. The bundle paths come from build-time macros.
const std::string kPresetTypes = PRESET_TYPES_BUNDLE;
const std::string kDiagnostic = DIAGNOSTIC_BUNDLE;
const std::string kAccum = RENDER_ACCUM_BUNDLE;

// Points HOME at the running test's own folder (or unsets it) for its
// lifetime; ofxhost inherits it.
class TestHome {
  public:
    // Saves the previous HOME for the destructor and creates the folder even when HOME is to be
    // unset, so presets() always names a real path.
    explicit TestHome(bool set = true) {
        const char* old = std::getenv("HOME");
        hadHome = old != nullptr;
        if (hadHome) saved = old;
        home = testsupport::scratchDir() + "/home";
        std::filesystem::create_directories(home);
        if (set)
            setenv("HOME", home.c_str(), 1);
        else
            unsetenv("HOME");
    }
    // Restores HOME exactly: if HOME was unset before, it is unset again rather than set to an
    // empty value.
    ~TestHome() {
        if (hadHome)
            setenv("HOME", saved.c_str(), 1);
        else
            unsetenv("HOME");
    }
    // Mirrors the user preset layout below home, one folder per effect display name.
    std::string presets(const std::string& effect) const { return home + "/.config/corvanestudio/presets/" + effect; }

    std::string home;

  private:
    bool hadHome = false;
    std::string saved;
};

// Builds a minimal preset with amount and inject_r both set to the given value; std::to_string
// writes six decimals, so 0.1 becomes "0.100000".
std::string presetFile(const std::string& effect, double amount) {
    return "<?xml version=\"1.0\"?><preset><meta><effect>" + effect +
           "</effect><version>1</version></meta><parameters><param name=\"amount\" type=\"float\" value=\"" +
           std::to_string(amount) + "\"/><param name=\"inject_r\" type=\"float\" value=\"" + std::to_string(amount) +
           "\"/></parameters></preset>";
}

// Amounts rise by 0.1 per name in order: for a, b and c the files get 0.1, 0.2 and
// 0.30000000000000004, which to_string writes as "0.300000".
void writePresets(const std::string& dir, const std::string& effect, const std::vector<std::string>& names) {
    std::filesystem::create_directories(dir);
    double amount = 0.1;
    for (const std::string& name : names) {
        testsupport::writeFile(dir + "/" + name + ".xml", presetFile(effect, amount));
        amount += 0.1;
    }
}

// Runs the actions (create first) on bundle under host; the trace's actions.
json run(const std::string& bundle, const std::vector<json>& actions, const std::string& host = "DaVinciResolve") {
    // An 8 by 8 image size and nested notification are fixed for every run; only the host name can
    // be changed by the caller.
    json script = {{"host", host}, {"size", {8, 8}}, {"notify", "nested"}, {"actions", json::array()}};
    script["actions"].push_back({{"action", "create"}});
    for (const json& a : actions) script["actions"].push_back(a);
    const std::string path = testsupport::scratchDir() + "/script.json";
    testsupport::writeFile(path, script.dump());
    const testsupport::ProcessResult r = testsupport::runProgram(OFXHOST_EXE, {"run", bundle, path});
    EXPECT_EQ(r.code, 0) << r.err << r.out;
    // A failed run gives an empty array, which each test stops on with ASSERT_FALSE(a.empty())
    // before indexing.
    if (r.code != 0) return json::array();
    return json::parse(r.out)["actions"];
}

json set(const std::string& name, const json& value) {
    return {{"action", "setParam"}, {"name", name}, {"value", value}};
}
json press(const std::string& name) { return {{"action", "changed"}, {"name", name}}; }
json get(const std::string& name) { return {{"action", "getParam"}, {"name", name}}; }

// Empty when the action reported nothing; a message without text adds an empty string.
std::vector<std::string> messagesOf(const json& action) {
    std::vector<std::string> texts;
    if (action.contains("messages"))
        for (const json& m : action["messages"]) texts.push_back(m.value("text", ""));
    return texts;
}

// Collects the parameter name of each write that the action caused, in trace order.
std::vector<std::string> writtenParams(const json& action) {
    std::vector<std::string> names;
    for (const json& w : action["paramWrites"]) names.push_back(w["param"]);
    return names;
}

// Arrays compare element by element within 1e-6 and floats within 1e-9; integers, booleans and
// strings must match exactly, so an expected 2 is not compared as a float.
void expectValue(const json& actual, const json& expected, const std::string& name) {
    if (expected.is_array()) {
        ASSERT_TRUE(actual.is_array()) << name << ": " << actual;
        ASSERT_EQ(actual.size(), expected.size()) << name;
        for (size_t i = 0; i < expected.size(); ++i)
            EXPECT_NEAR(actual[i].get<double>(), expected[i].get<double>(), 1e-6) << name << "[" << i << "]";
    } else if (expected.is_number_float()) {
        EXPECT_NEAR(actual.get<double>(), expected.get<double>(), 1e-9) << name;
    } else {
        EXPECT_EQ(actual, expected) << name;
    }
}

TEST(PresetControls, SaveThenLoadRoundTripsEveryParameterType) {
    TestHome home;
    // Non-default values of every type, and the definition's defaults.
    const std::vector<std::pair<std::string, json>> edited = {
        {"amount", 0.8},
        {"gain", 7.25},
        {"steps", 9},
        {"enabled", false},
        {"style", 2},
        {"offset", {-1.5, 3.25}},
        {"axis", {4.0, 5.0, 6.0}},
        {"tint", {0.9, 0.8, 0.7}},
        {"fill", {0.1, 0.2, 0.3, 0.4}},
        {"caption", "a \"quoted\" <caption> & more"},
        {"lut_file", "/tmp/some lut.cube"},
    };
    const std::vector<std::pair<std::string, json>> defaults = {
        {"amount", 0.25},
        {"gain", 1.5},
        {"steps", 3},
        {"enabled", true},
        {"style", 1},
        {"offset", {0.1, 2.0}},
        {"axis", {1.0, 2.0, 3.0}},
        {"tint", {0.1, 0.2, 0.3}},
        {"fill", {0.4, 0.5, 0.6, 0.7}},
        {"caption", "hello"},
        {"lut_file", ""},
    };
    std::vector<json> actions;
    for (const auto& e : edited) actions.push_back(set(e.first, e.second));
    actions.push_back(set("preset_name", "look.xml"));
    // Computed before the push, so this is the trace index of the press: 12 actions precede it,
    // and create makes it index 13.
    const size_t save = actions.size() + 1;
    actions.push_back(press("save_preset"));
    actions.push_back(get("preset_list"));
    actions.push_back(set("preset_list", ">> Load Defaults <<"));
    const size_t afterDefaults = actions.size() + 1;
    for (const auto& d : defaults) actions.push_back(get(d.first));
    actions.push_back(get("preset_list"));
    actions.push_back(set("preset_list", "look"));
    const size_t afterLoad = actions.size() + 1;
    for (const auto& e : edited) actions.push_back(get(e.first));

    const json a = run(kPresetTypes, actions);
    ASSERT_FALSE(a.empty());
    EXPECT_TRUE(messagesOf(a[save]).empty());
    // The list reads index 2 once look has been saved.
    EXPECT_EQ(a[save + 1]["value"], 2);  // "look" selected after saving
    const std::string dir = home.presets("Preset Types");
    EXPECT_TRUE(std::filesystem::exists(dir + "/look.xml"));
    // The .xml typed in the name is not doubled.
    EXPECT_FALSE(std::filesystem::exists(dir + "/look.xml.xml"));
    for (size_t i = 0; i < defaults.size(); ++i)
        expectValue(a[afterDefaults + i]["value"], defaults[i].second, defaults[i].first);
    // After Load Defaults the user list is back at 0.
    EXPECT_EQ(a[afterDefaults + defaults.size()]["value"], 0);
    for (size_t i = 0; i < edited.size(); ++i)
        expectValue(a[afterLoad + i]["value"], edited[i].second, edited[i].first);
}

TEST(PresetControls, FactoryPresetsLoadFromTheBundle) {
    TestHome home;
    const json a = run(kPresetTypes, {set("amount", 0.5), set("factory_preset_list", "Warm"), get("amount"),
                                      get("style"), get("tint"), get("caption"), get("preset_list"),
                                      set("factory_preset_list", "cool"), get("amount"), get("enabled")});
    ASSERT_FALSE(a.empty());
    // Trace index 2 is the factory selection, which must produce no messages.
    EXPECT_TRUE(messagesOf(a[2]).empty());
    expectValue(a[3]["value"], 0.75, "amount");
    EXPECT_EQ(a[4]["value"], 2);
    expectValue(a[5]["value"], {0.9, 0.5, 0.25}, "tint");
    EXPECT_EQ(a[6]["value"], "warm & soft");
    // Loading a factory preset leaves the user list at 0.
    EXPECT_EQ(a[7]["value"], 0);
    expectValue(a[9]["value"], 0.125, "amount");
    EXPECT_EQ(a[10]["value"], false);
}

TEST(PresetControls, DeleteAndRefreshOnTheDiagnosticEffect) {
    TestHome home;
    const std::string effect = "ORVX Alpha Diagnostic v0.3";
    writePresets(home.presets(effect), effect, {"a", "b", "c"});
    const json a =
        run(kDiagnostic, {set("preset_list", "b"), get("inject_r"), press("delete_preset"), get("preset_list"),
                          set("preset_list", "c"), get("preset_list"), press("refresh_presets"), get("preset_list")});
    ASSERT_FALSE(a.empty());
    // b was written second, so its inject_r is 0.2.
    expectValue(a[2]["value"], 0.2, "inject_r");  // selecting b loaded it
    EXPECT_TRUE(messagesOf(a[3]).empty());
    EXPECT_FALSE(std::filesystem::exists(home.presets(effect) + "/b.xml"));
    EXPECT_TRUE(std::filesystem::exists(home.presets(effect) + "/c.xml"));
    // After the delete the user list is back at 0.
    EXPECT_EQ(a[4]["value"], 0);
    // The options were rebuilt: "c" moved from index 4 to 3.
    EXPECT_EQ(a[6]["value"], 3);
    // A refresh keeps the index and loads nothing.
    for (const std::string& name : writtenParams(a[7]))
        EXPECT_TRUE(name == "preset_list" || name == "factory_preset_list") << name;
    EXPECT_EQ(a[8]["value"], 3);
}

TEST(PresetControls, MissingNameOrSelectionAndRefusedNamesAreMessages) {
    TestHome home;
    const std::vector<std::pair<std::string, std::string>> refused = {
        {"", "No preset name specified"},    {"a/b", "must not contain '/'"},        {"..", "must not start with '.'"},
        {"x..y", "must not contain '..'"},   {".hidden", "must not start with '.'"}, {"bell\x07", "control characters"},
        {std::string(201, 'n'), "too long"},
    };
    std::vector<json> actions;
    for (const auto& r : refused) {
        actions.push_back(set("preset_name", r.first));
        actions.push_back(press("save_preset"));
    }
    actions.push_back(set("preset_name", ""));
    actions.push_back(press("delete_preset"));
    const json a = run(kPresetTypes, actions);
    ASSERT_FALSE(a.empty());
    for (size_t i = 0; i < refused.size(); ++i) {
        // Create is index 0, so the i-th name's set is at 1+2i and its press at 2+2i.
        const auto texts = messagesOf(a[2 + 2 * i]);
        ASSERT_EQ(texts.size(), 1u) << refused[i].first;
        EXPECT_NE(texts[0].find(refused[i].second), std::string::npos) << texts[0];
    }
    const auto deleteTexts = messagesOf(a.back());
    ASSERT_EQ(deleteTexts.size(), 1u);
    EXPECT_EQ(deleteTexts[0], "No user preset selected - choose a preset from 'My Presets' dropdown first");
    // No refused save wrote anything: the folder is either missing or empty.
    EXPECT_FALSE(std::filesystem::exists(home.presets("Preset Types")) &&
                 !std::filesystem::is_empty(home.presets("Preset Types")));
}

TEST(PresetControls, ReadOnlyFolderKeepsTheEarlierPreset) {
    TestHome home;
    const std::string dir = home.presets("Preset Types");
    std::filesystem::create_directories(dir);
    testsupport::writeFile(dir + "/keep.xml", presetFile("Preset Types", 0.5));
    ASSERT_EQ(chmod(dir.c_str(), 0555), 0);
    // If the folder is still writable after chmod 0555, permission bits do not stop this user.
    if (access(dir.c_str(), W_OK) == 0) {
        chmod(dir.c_str(), 0755);
        GTEST_SKIP() << "permission bits do not stop this user (the controller tests cover a failing write)";
    }
    const json a = run(kPresetTypes, {set("amount", 0.9), set("preset_name", "keep"), press("save_preset")});
    // Writable again straight after the run, before any assertion can leave the test early.
    chmod(dir.c_str(), 0755);
    ASSERT_FALSE(a.empty());
    const auto texts = messagesOf(a[3]);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NE(texts[0].find("Could not save preset 'keep'"), std::string::npos) << texts[0];
    // The earlier file is byte-for-byte what was written before the failed save.
    EXPECT_EQ(testsupport::readFile(dir + "/keep.xml"), presetFile("Preset Types", 0.5));
}

// A preset saved long ago under a Latin-1 name does not break describe: the
// options the host gets are valid UTF-8. A preset that cannot be read tells
// the user why.
TEST(PresetControls, LatinOneNamesDescribeAndUnreadablePresetsSayWhy) {
    TestHome home;
    const std::string dir = home.presets("Preset Types");
    writePresets(dir, "Preset Types", {"caf\xE9"});
    // The file is (1 << 20) + 17 bytes, since the two tags add 8 and 9 bytes, so it is just over
    // the 1048576-byte limit.
    testsupport::writeFile(dir + "/big.xml", "<preset>" + std::string(1 << 20, ' ') + "</preset>");
    const testsupport::ProcessResult d = testsupport::runProgram(OFXHOST_EXE, {"describe", kPresetTypes});
    ASSERT_EQ(d.code, 0) << d.err;
    // The description shows the name re-encoded in its UTF-8 form.
    EXPECT_NE(d.out.find("\"caf\xC3\xA9\""), std::string::npos);

    const json a = run(kPresetTypes, {set("preset_list", "big")});
    ASSERT_FALSE(a.empty());
    const auto texts = messagesOf(a[1]);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NE(texts[0].find("big.xml (larger than the preset size limit of 1048576 bytes)"), std::string::npos)
        << texts[0];
}

TEST(PresetControls, FactoryPresetsLoadWithoutHome) {
    // HOME unset or empty: the user folder comes from the password database;
    // factory presets load either way and nothing fails.
    for (const bool unset : {true, false}) {
        SCOPED_TRACE(unset ? "HOME unset" : "HOME empty");
        // TestHome(false) unsets HOME; in the other case HOME is set and then overwritten with an
        // empty string.
        TestHome home(!unset);
        if (!unset) setenv("HOME", "", 1);
        const json a = run(kPresetTypes, {set("factory_preset_list", "Warm"), get("amount")});
        ASSERT_FALSE(a.empty());
        // Trace index 1 is the factory selection, which must report success.
        EXPECT_TRUE(a[1]["ok"].get<bool>());
        expectValue(a[2]["value"], 0.75, "amount");
    }
}

TEST(HelpButtons, OpenTheDocumentationPageWithoutAShell) {
    TestHome home;
    // A stand-in opener on PATH that records its arguments.
    const std::string bin = testsupport::scratchDir() + "/bin";
    std::filesystem::create_directories(bin);
    const std::string record = bin + "/opened.txt";
    // The script writes the argument count and then each argument, into a .part file that is
    // renamed, so the record appears only once it is complete.
    testsupport::writeFile(bin + "/xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > \"" + record +
                                                  ".part\"\nmv \"" + record + ".part\" \"" + record + "\"\n");
    chmod((bin + "/xdg-open").c_str(), 0755);
    const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    // Prepended so that this opener is found before any other on PATH.
    setenv("PATH", (bin + ":" + oldPath).c_str(), 1);
    const json a = run(kDiagnostic, {press("tutorialsButton")});
    setenv("PATH", oldPath.c_str(), 1);
    ASSERT_FALSE(a.empty());
    EXPECT_TRUE(a[1]["ok"].get<bool>());
    // Polls for up to 5 seconds (100 tries of 50 ms), since the opener may finish after ofxhost
    // has returned.
    for (int i = 0; i < 100 && !std::filesystem::exists(record); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // A count of 1 shows the documentation address arrived as a single argument, not as part of a
    // command line split by a shell.
    EXPECT_EQ(testsupport::readFile(record), "1\nhttps://corvanestudio.com/docs/alpha_diagnostic_v0_3\n");
}

TEST(FlushCache, EachPressBumpsTheHiddenCounter) {
    TestHome home;
    const json a = run(kAccum, {press("flush_cache"), press("flush_cache"), get("_flush_cache_counter")});
    ASSERT_FALSE(a.empty());
    // A press writes only the hidden counter, not the button.
    EXPECT_EQ(writtenParams(a[1]), std::vector<std::string>{"_flush_cache_counter"});
    // Two presses raise the counter to 2.
    EXPECT_EQ(a[3]["value"], 2);
}

}  // namespace
