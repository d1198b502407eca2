// The preset controls of an instance, against a plain store in place of the
// effect: option layouts, collecting and applying values, save and load,
// refresh, healing, stale dropdowns and the auto-load suppression.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <functional>
#include <memory>

#include "FakePresetAccess.h"
#include "PresetTestSupport.h"
#include "presets/PresetChoices.h"
#include "presets/PresetController.h"

namespace {

using Options = std::vector<std::string>;

// The user list keeps two fixed entries ahead of the names, so its first preset sits at index 2.
// The factory list keeps one, so its first preset sits at index 1. A count of one reads "preset"
// rather than "presets".
TEST(PresetOptions, LayoutOfBothDropdowns) {
    EXPECT_EQ(userPresetOptions({}), (Options{"(no presets found)", ">> Load Defaults <<"}));
    EXPECT_EQ(userPresetOptions({"look"}), (Options{"Select from 1 preset", ">> Load Defaults <<", "look"}));
    EXPECT_EQ(userPresetOptions({"A", "b", "c"}),
              (Options{"Select from 3 presets", ">> Load Defaults <<", "A", "b", "c"}));
    EXPECT_EQ(factoryPresetOptions({}, "(no presets)"), (Options{"(no presets)"}));
    EXPECT_EQ(factoryPresetOptions({"Warm", "cool"}, "x"), (Options{"Select from 2 presets", "Warm", "cool"}));
}

TEST(PresetOptions, NamesAreTheSortedXmlFilesOfAFolder) {
    TempDir dir;
    for (const char* file : {"b.xml", "A.xml", "c.xml", ".look.xml.tmp1", ".hidden.xml", "notes.txt", ".xml"})
        writeText(dir.file(file), "x");
    // Temporary files, dot-files, a bare ".xml" and non-xml files are all left out. The remaining
    // stems come back in order, without the extension.
    EXPECT_EQ(presetNamesIn(dir.path()), (Options{"A", "b", "c"}));
    // A missing folder and an empty path both give an empty list rather than an error.
    EXPECT_TRUE(presetNamesIn(dir.file("missing")).empty());
    EXPECT_TRUE(presetNamesIn("").empty());
}

// Maps each declared fixture type onto the control kind the fake advertises. Float counts as
// Double, FilePath as String, and Curve and Unknown as Other.
ControlKind kindOfDeclared(ParamType type) {
    switch (type) {
        case ParamType::Double:
        case ParamType::Float:
            return ControlKind::Double;
        case ParamType::Int:
            return ControlKind::Int;
        case ParamType::Choice:
            return ControlKind::Choice;
        case ParamType::Bool:
            return ControlKind::Bool;
        case ParamType::String:
        case ParamType::FilePath:
            return ControlKind::String;
        case ParamType::Vec2:
            return ControlKind::Double2D;
        case ParamType::Vec3:
            return ControlKind::Double3D;
        case ParamType::Color:
            return ControlKind::RGB;
        case ParamType::ColorRGBA:
            return ControlKind::RGBA;
        case ParamType::PushButton:
            return ControlKind::PushButton;
        case ParamType::Curve:
        case ParamType::Unknown:
            return ControlKind::Other;
    }
    return ControlKind::Other;
}

class PresetControllerTest : public ::testing::Test {
  protected:
    // guard is built from home, which only works because home is declared before it in the class.
    // It places the user preset folder under the temporary home.
    PresetControllerTest() : guard(home.path().c_str()) {
        for (const auto& def : fixtureDefinition().getParameters()) {
            // Every declared parameter starts at 0.0 whatever its kind; choice labels are copied
            // so option checks have something to compare.
            fake.add(def.name, kindOfDeclared(def.kind), 0.0);
            for (const auto& option : def.options) fake.controls[def.name].options.push_back(option.label);
        }
        // amount starts at 0.5, the value later tests compare against to tell "nothing loaded"
        // from a load.
        fake.controls["amount"].value = 0.5;
        // The preset controls themselves, which the controller drives by these exact names.
        fake.add("preset_list", ControlKind::Choice, 0);
        fake.add("factory_preset_list", ControlKind::Choice, 0);
        fake.add("preset_name", ControlKind::String, std::string());
        fake.add("save_preset", ControlKind::PushButton, 0);
        fake.add("delete_preset", ControlKind::PushButton, 0);
    }

    // Each call replaces the controller, so a test can rebuild it with other settings over the
    // same fake and folders.
    PresetController& make(bool optionsFixedAtDescribe = false) {
        PresetControllerSettings settings;
        settings.factoryDirectory = factory.path();
        // When true, the controller treats the host's option lists as fixed since describe and
        // must check them against the folder.
        settings.optionsFixedAtDescribe = optionsFixedAtDescribe;
        controller = std::make_unique<PresetController>(fake, fixtureDefinition(), settings);
        return *controller;
    }

    std::string userDir() const { return home.path() + "/.config/corvanestudio/presets/Preset Fixture"; }

    // Saves a preset holding only amount, under the fixture's effect name.
    void writePreset(const std::string& directory, const std::string& name, double amount) {
        PresetValues values;
        values["amount"] = ParameterValue(amount);
        ASSERT_TRUE(PresetManager::savePreset(directory + "/" + name + ".xml", "Preset Fixture", "2.1", values,
                                              fixtureDefinition()));
    }

    double amount() { return fake.controls["amount"].value.asDouble(); }
    int index(const char* name) { return fake.controls[name].value.asInt(); }
    Options& options(const char* name) { return fake.controls[name].options; }

    TempDir home;
    HomeGuard guard;
    TempDir factory;
    FakePresetAccess fake;
    std::unique_ptr<PresetController> controller;
};

TEST_F(PresetControllerTest, CollectsSavableControlsAndAppliesThemBack) {
    fake.add("Blend", ControlKind::Double, 0.5);
    fake.add("show_overlays", ControlKind::Bool, true);
    fake.add("audio_file", ControlKind::String, std::string("/a.wav"));
    fake.add("audio_timeline_offset", ControlKind::Int, 12);
    fake.add("audio_mute_1", ControlKind::Bool, false);
    PresetController& presets = make();

    // Collected values include the fixture's own parameters and audio_timeline_offset. They leave
    // out the other extra names added here, as well as the preset controls.
    const PresetValues values = presets.collectAllParameterValues();
    for (const char* name : {"amount", "gain", "count", "pick", "enabled", "offset", "axis", "tint", "fill", "caption",
                             "lut", "audio_timeline_offset"})
        EXPECT_EQ(values.count(name), 1u) << name;
    for (const char* name : {"Blend", "show_overlays", "audio_file", "audio_mute_1", "reset", "falloff", "preset_list",
                             "factory_preset_list", "preset_name"})
        EXPECT_EQ(values.count(name), 0u) << name;

    // Applying takes generated booleans too, and skips names the effect lacks.
    PresetValues loaded;
    loaded["amount"] = ParameterValue(0.9);
    loaded["audio_mute_1"] = ParameterValue(true);
    loaded["no_such_control"] = ParameterValue(1);
    // The loaded set mixes a fixture value, an extra boolean and an unknown name.
    presets.applyParameterValues(loaded);
    EXPECT_DOUBLE_EQ(amount(), 0.9);
    EXPECT_TRUE(fake.controls["audio_mute_1"].value.asBool());
    // Only the two known names were written; the unknown one was skipped without an attempt.
    EXPECT_EQ(fake.writes, (Options{"amount", "audio_mute_1"}));
}

TEST_F(PresetControllerTest, SaveSelectsThePresetAndTheDropdownLoadsItBack) {
    PresetController& presets = make();
    // A name already ending in .xml is saved as look.xml, not with a second extension.
    fake.controls["preset_name"].value = std::string("look.xml");
    fake.controls["amount"].value = 0.9;
    // A nonzero factory selection set before saving is checked to be cleared by the save.
    fake.controls["factory_preset_list"].value = 1;
    ASSERT_TRUE(presets.handlePresetSave());
    EXPECT_TRUE(PresetManager::fileExists(userDir() + "/look.xml"));
    EXPECT_EQ(options("preset_list"), (Options{"Select from 1 preset", ">> Load Defaults <<", "look"}));
    // After the save, the new preset is selected at index 2, the first slot after the two fixed
    // entries.
    EXPECT_EQ(index("preset_list"), 2);
    EXPECT_EQ(index("factory_preset_list"), 0);

    fake.controls["amount"].value = 0.1;
    fake.controls["preset_list"].value = 1;  // ">> Load Defaults <<"
    // Choosing Load Defaults restores amount to 0.5 and puts the list back on its header, index 0.
    presets.userListChanged(false);
    EXPECT_DOUBLE_EQ(amount(), 0.5);
    EXPECT_EQ(index("preset_list"), 0);

    fake.controls["preset_list"].value = 2;
    presets.userListChanged(false);
    EXPECT_DOUBLE_EQ(amount(), 0.9);

    // A change the host reports as our own edit loads nothing.
    fake.controls["amount"].value = 0.1;
    // Passing true marks the change as the controller's own edit. The selection stays on the
    // preset, yet amount stays 0.1 and no message is shown.
    presets.userListChanged(true);
    EXPECT_DOUBLE_EQ(amount(), 0.1);
    EXPECT_TRUE(fake.messages.empty());
}

TEST_F(PresetControllerTest, RefreshKeepsAValidIndexAndLoadsNothing) {
    // A selection at index 4 survives a rebuild to 6 options and falls back
    // to 0 with 4 options.
    struct Case {
        int presets;
        int expected;
    };
    // With 2 presets the options are header, Load Defaults, p0 and p1, so index 4 has no entry.
    // With 4 presets, index 4 names p2 and is kept.
    for (const Case c : {Case{2, 0}, Case{4, 4}}) {
        SCOPED_TRACE(c.presets);
        // Each case gets its own home, so presets written for one case do not appear in the next.
        TempDir fresh;
        HomeGuard freshHome(fresh.path().c_str());
        ASSERT_TRUE(
            PresetManager::createDirectoryRecursive(fresh.path() + "/.config/corvanestudio/presets/Preset Fixture"));
        for (int i = 0; i < c.presets; ++i)
            writePreset(fresh.path() + "/.config/corvanestudio/presets/Preset Fixture", "p" + std::to_string(i),
                        0.1 * i);
        PresetController& presets = make();
        fake.controls["preset_list"].value = 4;
        fake.controls["amount"].value = 0.5;
        fake.writes.clear();
        // A host that reports each write at once, as a user edit.
        fake.afterWrite = [&](const std::string& name) {
            if (name == "preset_list") presets.userListChanged(false);
            if (name == "factory_preset_list") presets.factoryListChanged(false);
        };
        // The hook re-enters the list handlers from inside refresh's own writes. amount staying
        // 0.5 shows that refresh suppresses loading while it writes.
        presets.refreshPresets();
        fake.afterWrite = nullptr;
        EXPECT_EQ(index("preset_list"), c.expected);
        EXPECT_EQ(options("preset_list").size(), static_cast<size_t>(c.presets + 2));
        EXPECT_DOUBLE_EQ(amount(), 0.5);
        for (const std::string& name : fake.writes)
            EXPECT_TRUE(name == "preset_list" || name == "factory_preset_list") << name;
        // Suppression must be lifted again once refresh returns.
        EXPECT_FALSE(presets.autoLoadSuppressed());
    }
}

TEST_F(PresetControllerTest, StaleOptionsRefuseLoadAndDelete) {
    ASSERT_TRUE(PresetManager::createDirectoryRecursive(userDir()));
    writePreset(userDir(), "a", 0.1);
    writePreset(userDir(), "c", 0.3);
    // Options as a host keeps them from describe time, then a preset "b"
    // appears on disk: index 3 shows "c" but the list now says "b".
    const Options describeTime = {"Select from 2 presets", ">> Load Defaults <<", "a", "c"};
    options("preset_list") = describeTime;
    writePreset(userDir(), "b", 0.2);
    // Options fixed at describe time force the controller to compare the host's list against the
    // folder before acting on an index.
    PresetController& presets = make(true);

    fake.controls["preset_list"].value = 3;
    // The load is refused with an out-of-date message. The options are rebuilt from disk and the
    // selection is reset to the header.
    presets.userListChanged(false);
    EXPECT_DOUBLE_EQ(amount(), 0.5);  // nothing loaded
    ASSERT_EQ(fake.messages.size(), 1u);
    EXPECT_NE(fake.messages[0].find("out of date"), std::string::npos) << fake.messages[0];
    EXPECT_EQ(options("preset_list"), (Options{"Select from 3 presets", ">> Load Defaults <<", "a", "b", "c"}));
    EXPECT_EQ(index("preset_list"), 0);

    options("preset_list") = describeTime;
    fake.controls["preset_list"].value = 3;
    // Delete with stale options is refused too, and both b and c remain on disk.
    EXPECT_FALSE(presets.handlePresetDelete());
    EXPECT_TRUE(PresetManager::fileExists(userDir() + "/b.xml"));
    EXPECT_TRUE(PresetManager::fileExists(userDir() + "/c.xml"));

    // Once options and list agree the same index loads.
    fake.controls["preset_list"].value = 3;
    // The refused delete has rebuilt the options again. Index 3 now names b (header, Load
    // Defaults, a, b), whose amount 0.2 loads.
    presets.userListChanged(false);
    EXPECT_DOUBLE_EQ(amount(), 0.2);
}

TEST_F(PresetControllerTest, HealingRebuildsWipedOptionsOnlyWhereOptionsChangeAtRunTime) {
    writePreset(factory.path(), "Warm", 0.75);
    for (const bool fixed : {false, true}) {
        SCOPED_TRACE(fixed ? "options fixed at describe time" : "options rebuilt at run time");
        // Wiped option lists stand in for a host that lost them; the loop checks healing with both
        // settings.
        options("preset_list").clear();
        options("factory_preset_list").clear();
        // Healing fills the lists only when options may change at run time. With fixed options the
        // wiped lists stay empty.
        make(fixed).ensureDynamicDropdownsPopulated();
        if (fixed) {
            EXPECT_TRUE(options("preset_list").empty());
            EXPECT_TRUE(options("factory_preset_list").empty());
        } else {
            EXPECT_EQ(options("preset_list"), (Options{"(no presets found)", ">> Load Defaults <<"}));
            EXPECT_EQ(options("factory_preset_list"), (Options{"Select from 1 preset", "Warm"}));
        }
        // The factory names are found in both modes, even where no option was written.
        EXPECT_EQ(controller->factoryPresetNames(), Options{"Warm"});
    }

    // Without factory presets the dropdown is hidden, and not healed again.
    std::remove((factory.path() + "/Warm.xml").c_str());
    // The factory folder is now empty after the removal.
    PresetController& presets = make();
    presets.refreshPresets();
    // With no factory presets, refresh hides the factory dropdown and leaves a single "(no
    // presets)" entry.
    EXPECT_TRUE(fake.controls["factory_preset_list"].hidden);
    EXPECT_EQ(options("factory_preset_list"), Options{"(no presets)"});
    options("factory_preset_list").clear();
    // A hidden factory dropdown is not healed, so its cleared options stay empty.
    presets.ensureDynamicDropdownsPopulated();
    EXPECT_TRUE(options("factory_preset_list").empty());
}

TEST_F(PresetControllerTest, SuppressionIsLiftedWhenAHandlerFails) {
    writePreset(factory.path(), "Warm", 0.75);
    PresetController& presets = make();
    // The fake throws on the first write to the user list, in the middle of refresh.
    fake.throwOnWriteOf = "preset_list";
    // The exception reaches the caller, yet suppression is still lifted on the way out.
    EXPECT_THROW(presets.refreshPresets(), std::runtime_error);
    EXPECT_FALSE(presets.autoLoadSuppressed());

    fake.throwOnWriteOf.clear();
    options("factory_preset_list") = {"Select from 1 preset", "Warm"};
    // Choosing Warm now loads its 0.75, which shows that loading is no longer suppressed.
    fake.controls["factory_preset_list"].value = 1;
    presets.factoryListChanged(false);
    EXPECT_DOUBLE_EQ(amount(), 0.75);
}

TEST_F(PresetControllerTest, RefusedActionsTellTheUser) {
    ASSERT_TRUE(PresetManager::createDirectoryRecursive(userDir()));
    writePreset(userDir(), "a", 0.1);
    writePreset(factory.path(), "Warm", 0.75);
    struct Case {
        const char* what;
        int userIndex;
        int factoryIndex;
        const char* name;
        std::function<bool(PresetController&)> act;
        const char* message;
    };
    // Index 1 of the user list is Load Defaults, not a preset, so deleting there counts as no
    // selection. With a factory preset chosen, the factory refusal is the one reported even though
    // user preset a is selected.
    const std::vector<Case> cases = {
        {"save without a name", 0, 0, "", [](PresetController& p) { return p.handlePresetSave(); },
         "No preset name specified - enter a name in 'Preset Name' field"},
        {"save a path", 0, 0, "../x", [](PresetController& p) { return p.handlePresetSave(); }, "must not contain"},
        {"load without selection or name", 0, 0, "", [](PresetController& p) { return p.handlePresetLoad(); },
         "No preset selected - choose from dropdown or enter name"},
        {"delete without selection", 1, 0, "", [](PresetController& p) { return p.handlePresetDelete(); },
         "No user preset selected - choose a preset from 'My Presets' dropdown first"},
        {"delete with a factory selection", 2, 1, "", [](PresetController& p) { return p.handlePresetDelete(); },
         "Cannot delete factory presets - select a user preset to delete"},
    };
    PresetController& presets = make();
    // Refresh builds both lists, so the factory index 1 in the last case names Warm.
    presets.refreshPresets();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fake.messages.clear();
        fake.controls["preset_list"].value = c.userIndex;
        fake.controls["factory_preset_list"].value = c.factoryIndex;
        fake.controls["preset_name"].value = std::string(c.name);
        // Each refused action returns false and shows exactly one message containing the expected
        // text.
        EXPECT_FALSE(c.act(presets));
        ASSERT_EQ(fake.messages.size(), 1u);
        EXPECT_NE(fake.messages[0].find(c.message), std::string::npos) << fake.messages[0];
    }
    // a is still the only user preset, so no case saved or deleted anything.
    EXPECT_EQ(presetNamesIn(userDir()), Options{"a"});
}

TEST_F(PresetControllerTest, FailedSaveKeepsTheEarlierPresetAndTellsTheUser) {
    PresetController& presets = make();
    fake.controls["preset_name"].value = std::string("look");
    ASSERT_TRUE(presets.handlePresetSave());
    const std::string before = readText(userDir() + "/look.xml");

    // A file-size limit below the new file's size fails the write as a full
    // disk would (and stops root too, unlike a read-only folder).
    fake.controls["caption"].value = std::string(8192, 'c');
    // The current limits are read first, so the hard limit can be kept and the soft limit restored
    // afterwards.
    rlimit limit{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &limit), 0);
    // 2048 bytes is far below what the 8192-character caption needs, so the second write hits the
    // limit.
    const rlimit small{2048, limit.rlim_max};
    // Ignoring SIGXFSZ makes the oversized write fail with an error instead of ending the test
    // process.
    auto previous = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool saved = presets.handlePresetSave();
    // The limit and the handler are restored right away, before any assertion can return early and
    // leave them in place.
    setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, previous);

    EXPECT_FALSE(saved);
    // The earlier file is byte for byte what the first save wrote.
    EXPECT_EQ(readText(userDir() + "/look.xml"), before);
    ASSERT_EQ(fake.messages.size(), 1u);
    EXPECT_NE(fake.messages[0].find("Could not save preset 'look'"), std::string::npos) << fake.messages[0];
}

// A preset file is checked before anything of it reaches a parameter: the
// preset controls are never set from it (a file that names them would load,
// save or delete), numbers beyond the range are clamped, and values of the
// wrong kind or an option the choice lacks leave the parameter as it was,
// with a word to the user.
TEST_F(PresetControllerTest, ValuesFromAFileAreCheckedAgainstTheirParameters) {
    fake.controls["amount"].range = NumericRange{0.0, 1.0};
    fake.controls["count"].range = NumericRange{0.0, 20.0};
    fake.controls["count"].value = 3;
    fake.controls["pick"].value = 1;
    fake.controls["enabled"].value = true;
    fake.controls["caption"].value = std::string("kept");
    ASSERT_TRUE(PresetManager::createDirectoryRecursive(userDir()));
    // amount 1e308 clamps to the range top 1.0, and count -40 clamps to the bottom 0. pick 7
    // exceeds the two options and stays 1, and the mistyped enabled, caption and fill keep their
    // values. The preset-control entries are ignored.
    writeText(userDir() + "/hostile.xml", R"(<preset><meta><effect>Preset Fixture</effect></meta><parameters>
        <param name="amount" type="float" value="1e308"/>
        <param name="count" type="int" value="-40"/>
        <param name="pick" type="int" value="7"/>
        <param name="enabled" type="string" value="yes"/>
        <param name="caption" type="vec2" value="1,2"/>
        <param name="fill" type="vec3" value="1,2,3"/>
        <param name="preset_list" type="int" value="3"/>
        <param name="preset_name" type="string" value="other"/>
        <param name="save_preset" type="int" value="1"/>
    </parameters></preset>)");
    // other.xml exists, so the preset_name entry names a real file. The name staying "hostile"
    // therefore shows the entry was ignored.
    writeText(userDir() + "/other.xml", "<preset><parameters/></preset>");
    PresetController& presets = make();
    fake.controls["preset_name"].value = std::string("hostile");
    fake.writes.clear();

    ASSERT_TRUE(presets.handlePresetLoad());
    EXPECT_DOUBLE_EQ(amount(), 1.0);
    EXPECT_EQ(index("count"), 0);
    // The out-of-range choice is left alone, not clamped to the last option.
    EXPECT_EQ(index("pick"), 1);
    EXPECT_TRUE(fake.controls["enabled"].value.asBool());
    EXPECT_EQ(fake.controls["caption"].value.asString(), "kept");
    EXPECT_EQ(fake.controls["preset_name"].value.asString(), "hostile");
    // Only the clamped numbers were written, plus the factory list that the load resets.
    for (const std::string& written : fake.writes)
        EXPECT_TRUE(written == "amount" || written == "count" || written == "factory_preset_list") << written;
    ASSERT_EQ(fake.messages.size(), 1u);
    const std::string& told = fake.messages[0];
    for (const char* part : {"left unchanged", "'pick' (option 7 does not exist (the choice has 2 options))",
                             "'enabled' (a string where true or false belongs)",
                             "'caption' (a vec2 where text belongs)", "'fill' (a vec3 where 4 numbers belong)"})
        EXPECT_NE(told.find(part), std::string::npos) << part << "\n" << told;
}

TEST_F(PresetControllerTest, AFailedLoadSaysWhy) {
    ASSERT_TRUE(PresetManager::createDirectoryRecursive(userDir()));
    // The wrapper tags push the file past the limit. The expected text fixes that limit at 1048576
    // bytes.
    writeText(userDir() + "/big.xml",
              "<preset>" + std::string(PresetManager::MAX_PRESET_FILE_BYTES, ' ') + "</preset>");
    writeText(userDir() + "/broken.xml", "<preset><parameters>");
    writeText(userDir() + "/other.xml", "<look/>");
    writeText(userDir() + "/empty.xml", "<preset><parameters/></preset>");
    // One case per reason a load can fail: too large, malformed, wrong root, no values and no file
    // at all.
    const struct {
        const char* name;
        const char* reason;
    } cases[] = {
        {"big", "(larger than the preset size limit of 1048576 bytes)"}, {"broken", "(not a well-formed XML file: "},
        {"other", "(not a preset file (no <preset> root element))"},     {"empty", "(it holds no parameter values)"},
        {"missing", "(cannot open: No such file or directory)"},
    };
    PresetController& presets = make();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fake.messages.clear();
        fake.controls["preset_name"].value = std::string(c.name);
        // Each failure returns false with one message giving the full path and the reason in
        // parentheses.
        EXPECT_FALSE(presets.handlePresetLoad());
        ASSERT_EQ(fake.messages.size(), 1u);
        EXPECT_NE(fake.messages[0].find("Failed to load preset or preset is empty: " + userDir() + "/" + c.name +
                                        ".xml " + c.reason),
                  std::string::npos)
            << fake.messages[0];
    }
}

TEST_F(PresetControllerTest, ASaveTooLargeToLoadAgainIsRefusedWithTheReason) {
    PresetController& presets = make();
    fake.controls["preset_name"].value = std::string("big");
    // One byte over the limit, so the file the save would write could not be loaded again.
    fake.controls["caption"].value = std::string(PresetManager::MAX_PRESET_FILE_BYTES + 1, 'c');
    // The save is refused before any file is created, and the message names the folder.
    EXPECT_FALSE(presets.handlePresetSave());
    EXPECT_FALSE(PresetManager::fileExists(userDir() + "/big.xml"));
    ASSERT_EQ(fake.messages.size(), 1u);
    EXPECT_NE(fake.messages[0].find("Could not save preset 'big' in " + userDir() + ": the preset would be "),
              std::string::npos)
        << fake.messages[0];
}

// Preset files named long ago in Latin-1: the options the host gets are
// valid UTF-8, and choosing one loads the file by its real name.
TEST_F(PresetControllerTest, LatinOneFileNamesGiveUtf8OptionsAndStillLoad) {
    // A byte that cannot start valid UTF-8 is taken as a Latin-1 character and re-encoded, as the
    // single byte here becomes two. Text that is already valid UTF-8 is kept as it is.
    EXPECT_EQ(presetOptionText("caf\xE9"), "caf\xC3\xA9");
    EXPECT_EQ(presetOptionText("gl\xC3\xBChen \xE2\x9C\x93"), "gl\xC3\xBChen \xE2\x9C\x93");
    // A truncated sequence and an encoded surrogate are not valid UTF-8, so each of their bytes is
    // converted on its own.
    EXPECT_EQ(presetOptionText("\xC3"), "\xC3\x83");                          // a cut sequence
    EXPECT_EQ(presetOptionText("\xED\xA0\x80"), "\xC3\xAD\xC2\xA0\xC2\x80");  // a surrogate

    ASSERT_TRUE(PresetManager::createDirectoryRecursive(userDir()));
    writePreset(userDir(), "caf\xE9", 0.8);
    // The literal is split because a hex escape takes every following hex digit, and "\xE4c" would
    // swallow the c.
    writePreset(factory.path(),
                "n\xE4"
                "chtlich",
                0.3);
    // The option texts are converted, but the controller must still map each one back to its
    // file's own name.
    PresetController& presets = make();
    presets.refreshPresets();
    EXPECT_EQ(options("preset_list"), (Options{"Select from 1 preset", ">> Load Defaults <<", "caf\xC3\xA9"}));
    EXPECT_EQ(options("factory_preset_list"), (Options{"Select from 1 preset",
                                                       "n\xC3\xA4"
                                                       "chtlich"}));

    // Index 2 is the first user preset, so its 0.8 loads from the Latin-1 file name.
    fake.controls["preset_list"].value = 2;
    presets.userListChanged(false);
    EXPECT_DOUBLE_EQ(amount(), 0.8);
    // Index 1 is the first factory preset, whose 0.3 loads the same way.
    fake.controls["factory_preset_list"].value = 1;
    presets.factoryListChanged(false);
    EXPECT_DOUBLE_EQ(amount(), 0.3);
    EXPECT_TRUE(fake.messages.empty()) << fake.messages[0];
}

}  // namespace
