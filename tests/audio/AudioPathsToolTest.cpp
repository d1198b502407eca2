/*
 * Checks how a chosen file name becomes the companion and analysis paths, where the analysis tool
 * is expected under HOME, and how a tool run is described. That description covers the argument
 * vector for each request, the model name, and the accepted progress lines. The path helpers work
 * on the strings alone, so the test files in the path table need not exist.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "AudioTestSupport.h"
#include "audio/AudioPaths.h"
#include "audio/AudioToolInterface.h"

namespace {

TEST(AudioPathsTest, CompanionAndAnalysisPaths) {
    struct Case {
        std::string chosen;
        bool audio;
        std::string companion;
        std::string analysis;
    };
    // Audio extensions match in any case. Only the last extension is replaced ("song.tar.ogg"),
    // and a path without an extension gets one appended. A non-audio path is its own analysis
    // path.
    const std::vector<Case> cases = {
        {"/music/song.wav", true, "/music/song.corvane_audio", "/music/song.corvane_audio"},
        {"/a/b.MP3", true, "/a/b.corvane_audio", "/a/b.corvane_audio"},
        {"/a/b.Flac", true, "/a/b.corvane_audio", "/a/b.corvane_audio"},
        {"/a/b.corvane_audio", false, "/a/b.corvane_audio", "/a/b.corvane_audio"},
        {"/a/b.json", false, "/a/b.corvane_audio", "/a/b.json"},
        {"/music/take", false, "/music/take.corvane_audio", "/music/take"},
        {"song.tar.ogg", true, "song.tar.corvane_audio", "song.tar.corvane_audio"},
        // A dot in a folder name or a hidden file's leading dot starts no extension.
        {"/music.d/take", false, "/music.d/take.corvane_audio", "/music.d/take"},
        {"/music/.wav", false, "/music/.wav.corvane_audio", "/music/.wav"},
        {"/my music/$(touch x) 'q'.wav", true, "/my music/$(touch x) 'q'.corvane_audio",
         "/my music/$(touch x) 'q'.corvane_audio"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen);
        EXPECT_EQ(isAudioFilePath(c.chosen), c.audio);
        EXPECT_EQ(companionPath(c.chosen), c.companion);
        EXPECT_EQ(analysisPathFor(c.chosen), c.analysis);
    }
    // These seven extensions are each recognised as audio.
    for (const char* ext : {"wav", "mp3", "flac", "aac", "ogg", "m4a", "wma"})
        EXPECT_TRUE(isAudioFilePath(std::string("x.") + ext)) << ext;
    // Only trailing spaces, tabs, CRs and LFs are stripped, so an all-whitespace string becomes
    // empty.
    EXPECT_EQ(stripTrailingWhitespace("/a b.wav \t\r\n"), "/a b.wav");
    EXPECT_EQ(stripTrailingWhitespace(" \n"), "");
}

// HOME is saved in SetUp and restored or unset in TearDown, so the setenv and unsetenv calls below
// do not leak into later tests. hadHome tells an unset HOME from an empty one.
class AudioToolLocationTest : public AudioScratchTest {
  protected:
    void SetUp() override {
        AudioScratchTest::SetUp();
        const char* home = std::getenv("HOME");
        savedHome = home ? home : "";
        hadHome = home != nullptr;
    }
    void TearDown() override {
        if (hadHome)
            setenv("HOME", savedHome.c_str(), 1);
        else
            unsetenv("HOME");
        AudioScratchTest::TearDown();
    }
    std::string savedHome;
    bool hadHome = false;
};

TEST_F(AudioToolLocationTest, InstalledOnlyWhenReadableUnderHome) {
    EXPECT_EQ(audioToolPathForHome("/home/u"), "/home/u/.config/corvanestudio/tools/corvane_audio");
    // A null or empty home gives an empty path instead of one rooted at "/".
    EXPECT_EQ(audioToolPathForHome(nullptr), "");
    EXPECT_EQ(audioToolPathForHome(""), "");

    // With HOME unset, and then with HOME set to a directory that lacks the file, the tool counts
    // as not installed.
    unsetenv("HOME");
    EXPECT_FALSE(isAudioToolInstalled());
    setenv("HOME", dir.c_str(), 1);
    EXPECT_FALSE(isAudioToolInstalled());
    std::filesystem::create_directories(dir / ".config/corvanestudio/tools");
    const std::string tool = writeFile(".config/corvanestudio/tools/corvane_audio", "#!/bin/sh\n");
    EXPECT_EQ(audioToolLocation(), tool);
    EXPECT_TRUE(isAudioToolInstalled());
    if (getuid() != 0) {  // root reads any file
        // With every permission removed, the existing file is reported as not installed, so the
        // check is about readability, not existence.
        std::filesystem::permissions(tool, std::filesystem::perms::none);
        EXPECT_FALSE(isAudioToolInstalled());
    }
}

TEST(AudioToolInterfaceTest, ArgumentVectorsKeepThePathWhole) {
    const std::string audio = "/my music/$(touch x) \"q\".wav";
    using V = std::vector<std::string>;
    // The audio path stays one vector element despite spaces, quotes and "$(", since no shell
    // string is built.
    EXPECT_EQ(audioToolArguments("/t", audio, AudioToolRequest::AnalyzeFile, ""), (V{"/t", "--input", audio}));
    EXPECT_EQ(audioToolArguments("/t", audio, AudioToolRequest::ExtractStems, stemModelName(1)),
              (V{"/t", "--input", audio, "--stems", "--model", "htdemucs_ft"}));
    EXPECT_EQ(audioToolArguments("/t", audio, AudioToolRequest::AnalyzeStems, ""),
              (V{"/t", "--input", audio, "--analyze-stems", "--incremental"}));
    // Model 1 is "htdemucs_ft", and both 0 and the out-of-range 7 give "htdemucs_6s".
    EXPECT_EQ(stemModelName(0), "htdemucs_6s");
    EXPECT_EQ(stemModelName(7), "htdemucs_6s");
    EXPECT_TRUE(requestSeparatesStems(AudioToolRequest::ExtractStems));
    EXPECT_FALSE(requestSeparatesStems(AudioToolRequest::AnalyzeStems));
}

TEST(AudioToolInterfaceTest, ProgressLines) {
    struct Case {
        std::string line;
        bool accepted;
        int32_t current, total;
    };
    // A line is accepted as "PROGRESS:current/total", optionally followed by a newline or by a
    // space and text. It is rejected when the case differs, when there is a leading space, when
    // current is negative or above total, when characters are glued to the number, or when total
    // exceeds 1000000. "0/0" is accepted.
    const std::vector<Case> cases = {
        {"PROGRESS:3/12", true, 3, 12},      {"PROGRESS:3/12\n", true, 3, 12}, {"PROGRESS:0/0", true, 0, 0},
        {"PROGRESS:2/5 beats", true, 2, 5},  {"PROGRESS:abc", false, 0, 0},    {"PROGRESS:3", false, 0, 0},
        {"PROGRESS:-1/5", false, 0, 0},      {"PROGRESS:6/5", false, 0, 0},    {"PROGRESS:3/12x", false, 0, 0},
        {"progress:1/2", false, 0, 0},       {" PROGRESS:1/2", false, 0, 0},   {"PROGRESS:1/99999999999", false, 0, 0},
        {"PROGRESS:1/1000001", false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // The -7 sentinels show that a rejected line leaves both outputs untouched.
        int32_t current = -7, total = -7;
        EXPECT_EQ(parseProgressLine(c.line, current, total), c.accepted);
        EXPECT_EQ(current, c.accepted ? c.current : -7);
        EXPECT_EQ(total, c.accepted ? c.total : -7);
    }
}

}  // namespace
