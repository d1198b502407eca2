// A new "Audio File" value and the Stem choices after a new analysis.

#include <gtest/gtest.h>

#include "AudioTestSupport.h"
#include "audio/AudioFileChange.h"
#include "audio/StemChoices.h"

namespace {

// Fixture named after the feature; it inherits the scratch folder dir and writeFile.
class AudioFileChange : public AudioScratchTest {};

TEST_F(AudioFileChange, PlansByValue) {
    // An analysis file next to the audio file makes the plan Load, even when the audio extension
    // is upper case; without one the plan is Analyze.
    writeFile("done.corvane_audio", "{}");
    const std::string d = dir.string() + "/";
    struct Case {
        std::string value;
        AudioFileAction action;
        std::string audio, analysis;
    } cases[] = {
        {"", AudioFileAction::Clear, "", ""},
        {"   \n", AudioFileAction::Clear, "", ""},
        {d + "done.WAV\r\n", AudioFileAction::Load, d + "done.WAV", d + "done.corvane_audio"},
        {d + "new.wav", AudioFileAction::Analyze, d + "new.wav", d + "new.corvane_audio"},
        {d + "direct.json ", AudioFileAction::Load, d + "direct.json", d + "direct.json"},
        {" " + d + "new.flac", AudioFileAction::Analyze, " " + d + "new.flac", " " + d + "new.corvane_audio"},
    };
    // Trailing blanks are trimmed, but a leading space stays in both paths. Blank values Clear,
    // and a .json value is its own analysis path.
    for (const Case& c : cases) {
        const AudioFilePlan plan = planAudioFileChange(c.value);
        EXPECT_EQ(plan.action, c.action) << c.value;
        EXPECT_EQ(plan.audioPath, c.audio) << c.value;
        EXPECT_EQ(plan.analysisPath, c.analysis) << c.value;
    }
}

TEST(StemChoices, FollowTheStemByNameOrKeepAFittingIndex) {
    const std::vector<std::string> before = {"mix", "drums", "bass"}, after = {"drums", "bass"};
    // The chosen stem is followed by name into the new list. A name no longer present, or an index
    // outside the old list, gives 0.
    EXPECT_EQ(remapStemChoice(before, 1, after), 0);  // drums moved to 0
    EXPECT_EQ(remapStemChoice(before, 0, after), 0);  // mix is gone
    EXPECT_EQ(remapStemChoice(before, 7, after), 0);
    // With no old list, the index is kept when it fits the new list.
    EXPECT_EQ(remapStemChoice({}, 1, after), 1);  // the first rebuild keeps a fitting index
    EXPECT_EQ(remapStemChoice({}, 2, after), 0);
    // Indices 0..15 are kept; 16 and negative values go to 0.
    EXPECT_EQ(placeholderStemChoice(15), 15);
    EXPECT_EQ(placeholderStemChoice(16), 0);
    EXPECT_EQ(placeholderStemChoice(-1), 0);
}

}  // namespace
