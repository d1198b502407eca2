// The audio controls as records for the describe step: both forms, the
// slot suffixes and the default targets.

#include "audio/AudioControlSpecs.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Builds a section with the given slot count and one target per name, each brace-initialised from
// the name alone.
XMLEffectDefinition::AudioReactiveDef section(int slots, std::vector<std::string> targets) {
    XMLEffectDefinition::AudioReactiveDef def;
    def.slots = slots;
    for (auto& t : targets) def.targets.push_back({t});
    return def;
}

// Returns a pointer into specs, valid while that vector lives, or nullptr when no record has the
// name.
const AudioControlSpec* find(const std::vector<AudioControlSpec>& specs, const std::string& name) {
    const auto it = std::find_if(specs.begin(), specs.end(), [&](const AudioControlSpec& s) { return s.name == name; });
    return it == specs.end() ? nullptr : &*it;
}

TEST(AudioControlSpecs, NoSlotsNoControls) {
    // Zero and negative slot counts both give no records, with or without the tool.
    EXPECT_TRUE(audioControlSpecs(section(0, {"a"}), true).empty());
    EXPECT_TRUE(audioControlSpecs(section(-2, {"a"}), false).empty());
}

TEST(AudioControlSpecs, WithoutTheToolOnlyTheStatusAndTheDownloadButton) {
    // With the tool flag false, only the group, the status text and the download button remain.
    const auto specs = audioControlSpecs(section(2, {"a"}), false);
    ASSERT_EQ(specs.size(), 3u);
    EXPECT_EQ(specs[0].name, "_grp_audio_reactive");
    EXPECT_EQ(specs[1].name, "audio_status");
    EXPECT_EQ(specs[1].defaultText, "Corvane Audio required (free) — restart Resolve after installing");
    EXPECT_EQ(specs[1].parent, "_grp_audio_reactive");
    EXPECT_EQ(specs[2].name, "download_audio_tool");
    EXPECT_EQ(specs[2].kind, AudioControlKind::PushButton);
}

TEST(AudioControlSpecs, FullFormOrderSuffixesAndTargets) {
    const auto specs = audioControlSpecs(section(5, {"a", "b"}), true);
    EXPECT_EQ(specs.front().name, "_grp_audio_reactive");
    EXPECT_EQ(specs[1].name, "audio_show_monitor");
    // 20 global records after the group, then 22 per slot.
    EXPECT_EQ(specs.size(), 1u + 20u + 5u * 22u);
    EXPECT_EQ(specs[21].name, "_grp_audio_slot_1");
    const AudioControlSpec* cancel = find(specs, "cancel_analysis");
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(cancel->label, "Cancel analysis");
    EXPECT_EQ(cancel->kind, AudioControlKind::PushButton);
    // Cancel analysis sits under the analysis group, not under any slot group.
    EXPECT_EQ(cancel->parent, "_grp_audio_analysis");

    // The first route defaults to target 0, and every later route to target 1.
    const double expectedTarget[] = {0, 1, 1, 1, 1};
    for (int j = 1; j <= 5; ++j) {
        const AudioControlSpec* target = find(specs, "audio_target_" + std::to_string(j));
        ASSERT_NE(target, nullptr);
        EXPECT_EQ(target->options, (std::vector<std::string>{"a", "b"}));
        EXPECT_EQ(target->defaultValue, expectedTarget[j - 1]) << j;
    }
    const AudioControlSpec* threshold = find(specs, "audio_threshold_5");
    ASSERT_NE(threshold, nullptr);
    EXPECT_EQ(threshold->parent, "_grp_audio_params_5");
    EXPECT_EQ(threshold->max, 0.99);
    EXPECT_EQ(find(specs, "_grp_audio_slot_5")->label, "Route 5");
    // Each source choice offers 25 options, and each stem list ends at Stem 15.
    EXPECT_EQ(find(specs, "audio_source_1")->options.size(), 25u);
    EXPECT_EQ(find(specs, "audio_stem_2")->options.back(), "Stem 15");
    EXPECT_EQ(find(specs, "audio_tap_track_4")->label, "Tap F4");
    EXPECT_TRUE(find(specs, "audio_pulses_per_measure")->animates);
}

TEST(AudioControlSpecs, NoTargetsGiveAnEmptyChoiceWithIndexMinusOne) {
    // Builds the records of slot 1 alone.
    const auto specs = audioSlotControlSpecs(section(1, {}), 1);
    const AudioControlSpec* target = find(specs, "audio_target_1");
    ASSERT_NE(target, nullptr);
    EXPECT_TRUE(target->options.empty());
    // With no targets, the default is -1, an index that no option has.
    EXPECT_EQ(target->defaultValue, -1);
}

}  // namespace
