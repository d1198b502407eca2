// Preset folders, the file helpers, and saves that never lose a preset.

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include "PresetTestSupport.h"
#include "presets/PresetManager.h"

namespace {

// Exercises the preset manager's static helpers against the real file system: where user and
// factory folders are placed, splitting and suffix checks, timestamps, listing and copying,
// installing factory presets, and saving. Each test builds its files in a TempDir and reads the
// results back with readText and listDirectory, while TestLog captures the manager's messages so
// their wording can be checked. The saving tests make a write fail through folder permissions, a
// file-size limit, an oversized preset or a dangling link. They then check that the earlier file
// is byte-for-byte unchanged and that nothing else is left in the folder. The last test races four
// writers against one reader on a single path.
std::vector<std::string> sorted(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    return names;
}

// Looks up the home directory recorded for the current user ID, which is the folder the user
// preset path should fall back to; returns an empty string when there is no entry or no directory,
// and the first test then skips.
std::string passwordHome() {
    const passwd* entry = getpwuid(getuid());
    return entry != nullptr && entry->pw_dir != nullptr ? entry->pw_dir : "";
}

}  // namespace

TEST(PresetFolders, UserFolderFollowsHomeThenThePasswordDatabase) {
    const std::string effect = "ORVX Alpha Diagnostic v0.3";
    {
        HomeGuard home("/home/user");
        // With HOME set, the effect's display name is appended unchanged, spaces and dots
        // included, below the fixed config subpath.
        EXPECT_EQ(PresetManager::getUserPresetDirectory(effect),
                  "/home/user/.config/corvanestudio/presets/ORVX Alpha Diagnostic v0.3");
    }
    // Read once, before the loop, so both the unset and the empty HOME cases are compared against
    // the same password-database home.
    const std::string fallback = passwordHome();
    if (fallback.empty()) GTEST_SKIP() << "this user has no password database entry";
    // The cast gives the braced list a single element type; nullptr and a string literal alone
    // would not deduce one initializer_list type.
    for (const char* unsetOrEmpty : {static_cast<const char*>(nullptr), ""}) {
        HomeGuard home(unsetOrEmpty);
        EXPECT_EQ(PresetManager::getUserPresetDirectory(effect), fallback + "/.config/corvanestudio/presets/" + effect);
    }
}

TEST(PresetFolders, FactoryFolderIsInsideTheInstalledBundle) {
    HomeGuard home(nullptr);  // factory presets never depend on HOME
    // The factory path is built from the identifier passed in, not from a display name, and points
    // into Contents/Resources/presets of an .ofx.bundle in the system OFX plugins folder.
    EXPECT_EQ(PresetManager::getFactoryPresetDirectory("alpha_diagnostic_v0_3"),
              "/usr/OFX/Plugins/alpha_diagnostic_v0_3.ofx.bundle/Contents/Resources/presets");
}

TEST(PresetFiles, SplitAndSuffix) {
    // These cases match splitting where each separator ends a field and an empty remainder after
    // the last separator is dropped: "a,b," gives two fields, "," gives one empty field, and ""
    // gives none.
    const struct {
        const char* text;
        std::vector<std::string> fields;
    } splits[] = {
        {"a,,b", {"a", "", "b"}}, {"a,b,", {"a", "b"}}, {"", {}}, {",", {""}}, {"one", {"one"}},
    };
    for (const auto& c : splits) EXPECT_EQ(PresetManager::splitString(c.text, ','), c.fields) << c.text;
    // Suffix matching is case-sensitive, and a string that equals the suffix counts as ending with
    // it.
    EXPECT_TRUE(PresetManager::endsWith("look.xml", ".xml"));
    EXPECT_TRUE(PresetManager::endsWith(".xml", ".xml"));
    EXPECT_FALSE(PresetManager::endsWith("xml", ".xml"));
    EXPECT_FALSE(PresetManager::endsWith("look.XML", ".xml"));
}

TEST(PresetFiles, TimestampIsLocalTimeWithoutZone) {
    const std::string stamp = PresetManager::getCurrentTimestamp();
    // 19 characters fit YYYY-MM-DDTHH:MM:SS exactly; a zone suffix such as Z or +02:00 would make
    // it longer and add characters outside the allowed set.
    ASSERT_EQ(stamp.size(), 19u) << stamp;
    EXPECT_EQ(stamp[10], 'T');
    EXPECT_EQ(stamp.find_first_not_of("0123456789-T:"), std::string::npos) << stamp;
}

TEST(PresetFiles, DirectoriesListingAndCopies) {
    TempDir dir;
    // A missing folder lists as empty instead of reporting an error.
    EXPECT_TRUE(PresetManager::listDirectory(dir.file("missing")).empty());
    EXPECT_FALSE(PresetManager::fileExists(dir.file("missing")));

    EXPECT_TRUE(PresetManager::createDirectoryRecursive(dir.file("a/b/c")));
    EXPECT_TRUE(PresetManager::createDirectoryRecursive(dir.file("a/b/c")));  // already there
    writeText(dir.file("plain"), "x");
    // Creation fails when one component of the path is a regular file.
    EXPECT_FALSE(PresetManager::createDirectoryRecursive(dir.file("plain/sub")));

    writeText(dir.file("a/one.xml"), "<preset/>");
    writeText(dir.file("a/empty.xml"), "");
    // Subfolders are listed alongside files, and no dot entries appear; sorting removes any
    // dependence on listing order.
    EXPECT_EQ(sorted(PresetManager::listDirectory(dir.file("a"))),
              (std::vector<std::string>{"b", "empty.xml", "one.xml"}));

    EXPECT_TRUE(PresetManager::copyFile(dir.file("a/one.xml"), dir.file("copy.xml")));
    EXPECT_EQ(readText(dir.file("copy.xml")), "<preset/>");
    EXPECT_TRUE(PresetManager::copyFile(dir.file("a/empty.xml"), dir.file("copy.xml")));  // truncates
    EXPECT_EQ(readText(dir.file("copy.xml")), "");
    EXPECT_FALSE(PresetManager::copyFile(dir.file("a/missing.xml"), dir.file("x.xml")));
    // Copying fails when the destination's parent is a regular file.
    EXPECT_FALSE(PresetManager::copyFile(dir.file("a/one.xml"), dir.file("plain/x.xml")));
}

TEST(PresetFiles, InstallingFactoryPresetsNeverReplacesAUsersCopy) {
    TestLog log;
    TempDir dir;
    HomeGuard home(dir.path().c_str());
    const std::string bundle = dir.file("fx.ofx.bundle");
    const std::string source = bundle + "/Contents/Resources/presets";
    ASSERT_TRUE(PresetManager::createDirectoryRecursive(source));
    writeText(source + "/warm.xml", "factory warm");
    writeText(source + "/cool.xml", "factory cool");
    // Only .xml files count as presets, so readme.txt must not be installed.
    writeText(source + "/readme.txt", "not a preset");
    const std::string user = PresetManager::getUserPresetDirectory("FX Name");
    ASSERT_TRUE(PresetManager::createDirectoryRecursive(user));
    // The user's own warm.xml exists before the install and must survive it.
    writeText(user + "/warm.xml", "my warm");

    PresetManager::installFactoryPresets(bundle, "FX Name");
    EXPECT_EQ(readText(user + "/warm.xml"), "my warm");
    EXPECT_EQ(readText(user + "/cool.xml"), "factory cool");
    EXPECT_FALSE(PresetManager::fileExists(user + "/readme.txt"));
    // The log names only the file that was actually copied; skipping warm.xml writes no message at
    // all.
    EXPECT_NE(log.text().find("[INFO] Installed factory preset: cool.xml\n"), std::string::npos);
    EXPECT_EQ(log.text().find("warm.xml"), std::string::npos);

    // What stands in the user folder under a factory preset's name is never
    // written through: a link leading nowhere stays a link to nowhere. A FIFO
    // among the factory files does not hold the install up. Nothing but
    // whole presets is left in the folder.
    writeText(source + "/linked.xml", "factory linked");
    // A dangling link in the user folder that carries a factory preset's name.
    ASSERT_EQ(symlink(dir.file("elsewhere.xml").c_str(), (user + "/linked.xml").c_str()), 0);
    ASSERT_EQ(mkfifo((source + "/pipe.xml").c_str(), 0644), 0);
    PresetManager::installFactoryPresets(bundle, "FX Name");
    // The link target was never created, so the install did not write through the link.
    EXPECT_FALSE(PresetManager::fileExists(dir.file("elsewhere.xml")));
    EXPECT_FALSE(PresetManager::fileExists(user + "/pipe.xml"));
    // The failure line is followed by an indented reason line, and the FIFO is refused as a
    // non-regular file.
    EXPECT_NE(log.text().find("Failed to install factory preset: pipe.xml\n[ERROR]   reason: not a regular file"),
              std::string::npos)
        << log.text();
    // linked.xml is still listed because the link itself stays; pipe.xml and readme.txt never
    // appear.
    EXPECT_EQ(sorted(PresetManager::listDirectory(user)),
              (std::vector<std::string>{"cool.xml", "linked.xml", "warm.xml"}));

    // A bundle without presets changes nothing and creates nothing.
    PresetManager::installFactoryPresets(dir.file("none.ofx.bundle"), "Other FX");
    // A different effect name is used so that the folder made earlier cannot hide a newly created
    // one.
    EXPECT_FALSE(PresetManager::fileExists(PresetManager::getUserPresetDirectory("Other FX")));
}

TEST(PresetSaving, AFolderThatCannotBeMadeFailsWithItsMessage) {
    TestLog log;
    TempDir dir;
    writeText(dir.file("plain"), "x");
    PresetValues values;
    values["amount"] = ParameterValue(0.5);
    EXPECT_FALSE(
        PresetManager::savePreset(dir.file("plain/FX/look.xml"), "Preset Fixture", "2.1", values, fixtureDefinition()));
    EXPECT_NE(log.text().find("[ERROR] Failed to create preset directory: " + dir.file("plain/FX") + "\n"),
              std::string::npos);
}

TEST(PresetSaving, AFailedSaveLeavesTheOldPresetIntactAndSaysSo) {
    PresetValues before;
    before["amount"] = ParameterValue(0.25);
    PresetValues after;
    after["amount"] = ParameterValue(0.75);
    // The 4096-byte caption pushes the new file past the 1024-byte limit set below, so that write
    // fails partway through.
    after["caption"] = ParameterValue(std::string(4096, 'c'));

    // Two ways to make the write fail: a read-only folder (permission bits do
    // not stop root, so that case is skipped there) and a file-size limit
    // below the new file's size, as on a full disk, which stops root too.
    enum Way { ReadOnlyFolder, FullDisk };
    for (Way way : {ReadOnlyFolder, FullDisk}) {
        SCOPED_TRACE(way == ReadOnlyFolder ? "read-only folder" : "file-size limit");
        TestLog log;
        TempDir dir;
        const std::string path = dir.file("look.xml");
        ASSERT_TRUE(PresetManager::savePreset(path, "Preset Fixture", "2.1", before, fixtureDefinition()));
        const std::string old = readText(path);

        bool saved = false;
        if (way == ReadOnlyFolder) {
            ASSERT_EQ(chmod(dir.path().c_str(), 0555), 0);
            if (access(dir.path().c_str(), W_OK) == 0) {
                chmod(dir.path().c_str(), 0755);
                continue;  // root: covered by the file-size case
            }
            saved = PresetManager::savePreset(path, "Preset Fixture", "2.1", after, fixtureDefinition());
            chmod(dir.path().c_str(), 0755);
        } else {
            rlimit limit{};
            ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &limit), 0);
            // Only the soft limit is lowered; the hard limit is kept so that the old soft limit
            // can be restored afterwards.
            const rlimit small{1024, limit.rlim_max};
            // Going over RLIMIT_FSIZE raises SIGXFSZ, which ends the process by default; ignoring
            // it makes the write fail with EFBIG, so savePreset sees an error it can report.
            auto previous = std::signal(SIGXFSZ, SIG_IGN);
            ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
            saved = PresetManager::savePreset(path, "Preset Fixture", "2.1", after, fixtureDefinition());
            // Limit and signal handling are restored in reverse order before any expectation runs,
            // so a failed check cannot leave the process limited.
            setrlimit(RLIMIT_FSIZE, &limit);
            std::signal(SIGXFSZ, previous);
        }
        EXPECT_FALSE(saved);
        EXPECT_EQ(readText(path), old);
        // Only look.xml remains: anything the failed save wrote on the way has been removed.
        EXPECT_EQ(PresetManager::listDirectory(dir.path()), std::vector<std::string>{"look.xml"});
        const std::string text = log.text();
        EXPECT_NE(text.find("[ERROR] Failed to save preset: " + path + "\n"), std::string::npos) << text;
        EXPECT_NE(text.find("an earlier preset of this name is left unchanged"), std::string::npos) << text;
    }
}

TEST(PresetSaving, APresetTooLargeToLoadAgainIsRefusedWithTheReason) {
    TempDir dir;
    const std::string path = dir.file("look.xml");
    PresetValues small;
    small["amount"] = ParameterValue(0.25);
    ASSERT_TRUE(PresetManager::savePreset(path, "Preset Fixture", "2.1", small, fixtureDefinition()));
    const std::string old = readText(path);

    PresetValues large = small;
    // A caption of exactly MAX_PRESET_FILE_BYTES characters already exceeds the limit once the XML
    // around it is added.
    large["caption"] = ParameterValue(std::string(PresetManager::MAX_PRESET_FILE_BYTES, 'c'));
    std::string failure;
    // This overload returns the reason in failure instead of only logging it.
    EXPECT_FALSE(PresetManager::savePreset(path, "Preset Fixture", "2.1", large, fixtureDefinition(), failure));
    EXPECT_NE(failure.find("more than the 1048576 bytes a preset may have, so it could not be loaded again"),
              std::string::npos)
        << failure;
    EXPECT_EQ(readText(path), old);
    EXPECT_EQ(PresetManager::listDirectory(dir.path()), std::vector<std::string>{"look.xml"});
}

// A user folder that links its presets to a shared team folder keeps the
// links: saving replaces the shared file (atomically, in its own folder)
// with its permission bits. A link that leads nowhere is refused.
TEST(PresetSaving, SavingOverALinkedPresetReplacesTheSharedFile) {
    TempDir dir;
    const std::string team = dir.file("team");
    const std::string mine = dir.file("mine");
    ASSERT_TRUE(PresetManager::createDirectoryRecursive(team));
    ASSERT_TRUE(PresetManager::createDirectoryRecursive(mine));
    writeText(team + "/look.xml", "shared look");
    // An explicit mode that the replacement file must carry over.
    ASSERT_EQ(chmod((team + "/look.xml").c_str(), 0664), 0);
    ASSERT_EQ(symlink((team + "/look.xml").c_str(), (mine + "/look.xml").c_str()), 0);
    // A dangling link: its target in team does not exist.
    ASSERT_EQ(symlink((team + "/gone.xml").c_str(), (mine + "/gone.xml").c_str()), 0);

    PresetValues values;
    values["amount"] = ParameterValue(0.75);
    std::string failure;
    ASSERT_TRUE(
        PresetManager::savePreset(mine + "/look.xml", "Preset Fixture", "2.1", values, fixtureDefinition(), failure))
        << failure;
    struct stat info {};
    ASSERT_EQ(lstat((mine + "/look.xml").c_str(), &info), 0);
    // After the save, the entry in mine is still a link, not a regular file.
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    EXPECT_NE(readText(team + "/look.xml").find("value=\"0.75\""), std::string::npos);
    ASSERT_EQ(stat((team + "/look.xml").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0664u);
    // team holds only look.xml, so the replacement was written and renamed there with nothing left
    // over.
    EXPECT_EQ(PresetManager::listDirectory(team), std::vector<std::string>{"look.xml"});
    EXPECT_EQ(PresetManager::listDirectory(mine).size(), 2u);

    EXPECT_FALSE(
        PresetManager::savePreset(mine + "/gone.xml", "Preset Fixture", "2.1", values, fixtureDefinition(), failure));
    EXPECT_NE(failure.find("symbolic link to a file that cannot be reached"), std::string::npos) << failure;
    ASSERT_EQ(lstat((mine + "/gone.xml").c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    // The refused save did not create the missing target through the link.
    EXPECT_FALSE(PresetManager::fileExists(team + "/gone.xml"));
}

TEST(PresetSaving, WritersOfTheSameNameAtOnceLeaveOneCompleteFile) {
    TempDir dir;
    const std::string path = dir.file("FX/look.xml");
    // 4 writers each saving 40 times gives 160 saves racing on the same path, on top of the first
    // one.
    constexpr int WRITERS = 4;
    constexpr int SAVES = 40;
    // Each writer's preset is recognisable: its caption repeats its own
    // letter, and its amount is its number.
    auto presetOf = [](int writer) {
        PresetValues values;
        values["amount"] = ParameterValue(static_cast<double>(writer));
        // 20000 bytes per caption make each file large enough that a partly written or mixed file
        // would show up in a read.
        values["caption"] = ParameterValue(std::string(20000, static_cast<char>('a' + writer)));
        return values;
    };
    auto isComplete = [](const PresetValues& values) {
        // A read counts as complete only when both values come from the same writer; for example,
        // amount 2 with a caption of 'a' letters is rejected.
        if (values.size() != 2 || !values.count("amount") || !values.count("caption")) return false;
        const int writer = values.at("amount").asInt();
        return values.at("caption").asString() == std::string(20000, static_cast<char>('a' + writer));
    };

    // A complete file exists from the start, so every read must find one.
    ASSERT_TRUE(PresetManager::savePreset(path, "Preset Fixture", "2.1", presetOf(0), fixtureDefinition()));
    // These counters are shared between the writer threads, the reader and the main thread, so
    // they are atomic.
    std::atomic<int> failedSaves{0};
    std::atomic<int> brokenReads{0};
    std::atomic<bool> writing{true};
    std::vector<std::thread> writers;
    for (int w = 0; w < WRITERS; ++w) {
        writers.emplace_back([&, w] {
            const PresetValues values = presetOf(w);
            for (int i = 0; i < SAVES; ++i) {
                if (!PresetManager::savePreset(path, "Preset Fixture", "2.1", values, fixtureDefinition())) {
                    ++failedSaves;
                }
            }
        });
    }
    std::thread reader([&] {
        // The reader keeps loading until every writer has finished; a missing, partial or mixed
        // file counts as a broken read.
        while (writing) {
            std::string effect, version;
            PresetValues values = PresetManager::loadPreset(path, effect, version);
            if (!isComplete(values)) ++brokenReads;
        }
    });
    for (auto& t : writers) t.join();
    // Cleared only after all writers have joined, so the reader covers the whole race.
    writing = false;
    reader.join();

    EXPECT_EQ(failedSaves, 0);
    EXPECT_EQ(brokenReads, 0);
    std::string effect, version;
    EXPECT_TRUE(isComplete(PresetManager::loadPreset(path, effect, version)));
    // Only look.xml is left after all the saves, with no leftover files beside it.
    EXPECT_EQ(PresetManager::listDirectory(dir.file("FX")), std::vector<std::string>{"look.xml"});
}
