// The monitor's host side: stem labels and colours, the render flags, and
// what a click on the monitor changes.

#include "audio/AudioMonitor.h"

#include <gtest/gtest.h>

#include <cstring>

#include "FakeAudioParameters.h"

namespace {

TEST(MonitorStems, LabelsAndColours) {
    // The table shows the rules the two functions follow. Stem names match case-sensitively:
    // "Drums" gets a hashed colour but is still upper-cased. A name with the "ORVX_" prefix is
    // labelled "O_" plus the upper-cased rest, and is coloured by the rest ("ORVX_bass" gets the
    // bass colour 2). A bare "ORVX_" keeps its own text.
    struct Case {
        const char* name;
        const char* label;
        int colour;  // -1: a hashed index 13..16
    } cases[] = {{"drums", "DRUMS", 1},
                 {"vocals", "VOCAL", 3},
                 {"ORVX_kick", "O_KIC", -1},
                 {"mix", "MIX", 0},
                 {"Drums", "DRUMS", -1},
                 {"ORVX_bass", "O_BAS", 2},
                 {"ORVX_", "ORVX_", -1},
                 {"background_vocals", "BACKG", 11},
                 {"", "", -1}};
    for (const Case& c : cases) {
        char label[6];
        // Filling the buffer with 'x' first means EXPECT_STREQ only passes if makeStemLabel writes
        // its own terminator; with a length of 5, that terminator lands no later than label[5].
        std::memset(label, 'x', sizeof(label));
        // The length 5 caps the label, so "background_vocals" becomes "BACKG".
        makeStemLabel(c.name, label, 5);
        EXPECT_STREQ(label, c.label) << c.name;
        const int colour = stemNameToColorIndex(c.name);
        // A negative expected colour only asks for the hashed range, since the exact index depends
        // on the hash.
        if (c.colour >= 0)
            EXPECT_EQ(colour, c.colour) << c.name;
        else
            EXPECT_TRUE(colour >= 13 && colour <= 16) << c.name << " gave " << colour;
    }
    // The hash: h = h * 31 + byte over "kick", index 13 + (h & 3).
    uint32_t h = 0;
    // The hash runs over "kick", not "ORVX_kick", so the prefix is dropped before hashing.
    // Unsigned arithmetic makes any overflow wrap, and the low two bits pick one of the four
    // colours 13 to 16.
    for (char c : std::string("kick")) h = h * 31 + static_cast<uint32_t>(c);
    EXPECT_EQ(stemNameToColorIndex("ORVX_kick"), 13 + static_cast<int>(h & 3));
}

TEST(MonitorStems, RenderFlagsAndCoordinates) {
    AudioVisualizerData record{};
    record.stemLevels[0] = 0.7f;
    // The flag arguments map in order to showMonitor, showDimmed, analysisRunning,
    // progressCurrent, progressTotal and stemsRun.
    setMonitorRenderFlags(record, true, false, true, 3, 12, true);
    EXPECT_EQ(record.showMonitor, 1);
    EXPECT_EQ(record.showDimmed, 0);
    EXPECT_EQ(record.analysisRunning, 1);
    EXPECT_EQ(record.progressCurrent, 3);
    EXPECT_EQ(record.progressTotal, 12);
    EXPECT_EQ(record.stemsRun, 1);
    EXPECT_FLOAT_EQ(record.stemLevels[0], 0.7f);  // the meters keep their last values

    double u = 0, t = 0;
    // The point (60, 25) in a 200 by 100 rectangle at the origin gives u = 60 / 200 = 0.3 and t =
    // 0.75 rather than 0.25, so t runs opposite to the input y.
    ASSERT_TRUE(monitorCoordinates(60, 25, 0, 0, 200, 100, u, t));
    EXPECT_DOUBLE_EQ(u, 0.3);
    EXPECT_DOUBLE_EQ(t, 0.75);
    // A zero width is rejected instead of being divided by.
    EXPECT_FALSE(monitorCoordinates(1, 1, 0, 0, 0, 100, u, t));
    EXPECT_FALSE(monitorCoordinates(1, 1, 0, 100, 10, 50, u, t));
}

// Each test starts with the monitor shown, 4 stems and 3 slots, and adjusts the record, the
// selected slot or the fake parameters before calling click.
class MonitorClicks : public ::testing::Test {
  protected:
    void SetUp() override {
        record.showMonitor = 1;
        record.numStems = 4;
        record.numSlots = 3;
    }
    MonitorClickResult click(double u, double t) { return handleMonitorClick(u, t, record, selected, params); }

    AudioVisualizerData record{};
    FakeAudioParameters params;
    // The selected slot is zero-based while parameter names are one-based: slot 1 edits
    // "audio_stem_2".
    int32_t selected = 0;
};

// When the monitor is hidden, the click is not handled, so the host can use it.
TEST_F(MonitorClicks, MonitorOffLetsClicksThrough) {
    record.showMonitor = 0;
    EXPECT_FALSE(click(0.5, 0.1).handled);
}

TEST_F(MonitorClicks, ClicksOutsideTheRowsAreConsumedWithoutChanges) {
    // These points fall in the side margins (u below 0.1 or above 0.9) or between the rows (t at
    // 0.0, 0.25, 0.66 and 0.99). They are consumed, but change nothing.
    for (auto [u, t] : {std::pair{0.05, 0.1}, {0.95, 0.5}, {0.5, 0.25}, {0.5, 0.66}, {0.5, 0.99}, {0.5, 0.0}}) {
        const MonitorClickResult r = click(u, t);
        EXPECT_TRUE(r.handled) << u << "," << t;
        EXPECT_TRUE(r.edits.empty()) << u << "," << t;
        EXPECT_EQ(r.selectSlot, -1);
    }
}

TEST_F(MonitorClicks, StemRowPicksTheStemAndTurnsOnASilentSource) {
    selected = 1;
    params.values["audio_source_2"] = 0;
    // Four stems share six columns of 0.8 / 6: the third column starts at 0.1 + 2 * 0.1333.
    MonitorClickResult r = click(0.1 + 2.5 * 0.8 / 6, 0.1);
    // Two edits come out: column 2 becomes the slot's stem, and the silent source becomes 2, the
    // value the RMS column writes in the channel area.
    ASSERT_EQ(r.edits.size(), 2u);
    EXPECT_EQ(r.edits[0].name, "audio_stem_2");
    EXPECT_EQ(r.edits[0].value, 2);
    EXPECT_EQ(r.edits[1].name, "audio_source_2");
    EXPECT_EQ(r.edits[1].value, 2);

    params.values["audio_source_2"] = 5;  // a source already chosen stays
    // u = 0.1 + 0.0667 lies in column 0, so the stem becomes 0; the source is left alone.
    r = click(0.1 + 0.5 * 0.8 / 6, 0.2);
    ASSERT_EQ(r.edits.size(), 1u);
    EXPECT_EQ(r.edits[0].value, 0);
    // Column 4 is past the 4 stems, so the click is empty.
    EXPECT_TRUE(click(0.1 + 4.5 * 0.8 / 6, 0.1).edits.empty());  // a column without a stem
}

TEST_F(MonitorClicks, ChannelAreaSetsTheSource) {
    // The channel area has 24 columns, each cw = 0.755 / 24 wide, in groups of 4, 7, 9 and 4. The
    // groups are separated by 0.015 gaps, so the frequency group starts at 0.1 + 4 * cw + 0.015,
    // about 0.2408.
    const double cw = 0.755 / 24;
    const double freq = 0.1 + 4 * cw + 0.015;
    const double beats = freq + 7 * cw + 0.015;
    const double taps = beats + 9 * cw + 0.015;
    struct Case {
        double u;
        int source;  // -1: nothing
    } cases[] = {
        {0.1 + 0.5 * cw, 2},         // RMS
        {0.1 + 2.5 * cw, 11},        // CENT: channel 10
        {0.1 + 3.5 * cw, 1},         // onset
        {0.1 + 4 * cw + 0.005, -1},  // the gap
        {freq + 0.5 * cw, 4},        // sub-bass
        {freq + 6.5 * cw, 10},       // brilliance
        {beats + 0.5 * cw, 12},      // pulse
        {beats + 9 * cw, 20},        // the end is included: Beat 8
        {taps + 3.5 * cw, 24},       // Tap F4
        {taps + 4 * cw + 0.01, -1},
    };
    for (const Case& c : cases) {
        // t = 0.5 lies in the channel row. With selected at 0, every edit targets
        // "audio_source_1".
        const MonitorClickResult r = click(c.u, 0.5);
        EXPECT_TRUE(r.handled);
        if (c.source < 0) {
            EXPECT_TRUE(r.edits.empty()) << c.u;
            continue;
        }
        ASSERT_EQ(r.edits.size(), 1u) << c.u;
        EXPECT_EQ(r.edits[0].name, "audio_source_1");
        EXPECT_EQ(r.edits[0].value, c.source) << c.u;
    }
}

TEST_F(MonitorClicks, SlotRowSelectsTheSlotAndRewritesItsStem) {
    params.values["audio_stem_3"] = 1;
    // Three slots share the width 0.8, so u = 0.1 + 2.5 * 0.2667 = 0.767 is slot 2. Its stem
    // parameter is written back with its current value 1.
    MonitorClickResult r = click(0.1 + 2.5 * 0.8 / 3, 0.8);
    EXPECT_EQ(r.selectSlot, 2);
    ASSERT_EQ(r.edits.size(), 1u);
    EXPECT_EQ(r.edits[0].name, "audio_stem_3");
    EXPECT_EQ(r.edits[0].value, 1);

    record.numSlots = 0;
    record.numActiveSlots = 2;  // no slot count: the active ones
    // With no slot count, the row is split into the 2 active slots, 0.4 each. u = 0.7 is in slot
    // 1.
    EXPECT_EQ(click(0.1 + 1.5 * 0.4, 0.8).selectSlot, 1);
    record.numSlots = 17;  // more slots than the row shows: nothing
    EXPECT_EQ(click(0.5, 0.8).selectSlot, -1);
}

// The read of "audio_source_1" throws. The stem edit survives and the source edit is skipped,
// rather than the click being dropped.
TEST_F(MonitorClicks, AFailingReadStillCountsAsHandled) {
    params.throwing.insert("audio_source_1");
    const MonitorClickResult r = click(0.1 + 0.5 * 0.8 / 6, 0.1);
    EXPECT_TRUE(r.handled);
    ASSERT_EQ(r.edits.size(), 1u);  // the stem, not the source
}

}  // namespace
