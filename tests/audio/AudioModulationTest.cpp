// The modulation engine: sources, ranges, operators, threshold, auto level,
// envelope, springs, beat and tap channels, mute, and that nothing that is
// not finite reaches the parameter map.

#include "audio/AudioModulation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "FakeAudioParameters.h"

namespace {

using Values = std::map<std::string, ParameterValue>;

// Two stems of 11 channels at 10 frames per second over 10 seconds: in the
// mix every channel holds 0.5, in "drums" channel 1 rises 0..1 over the
// track. Beats at 0.5, 1, 1.5, ...
std::shared_ptr<AudioDataCache> makeAnalysis() {
    // The document is built as text: 100 rows per stem at 10 rows per second makes 10 s. Drums
    // channel 1 holds i/99, so row 99 reads 1.
    std::string mix, drums;
    for (int i = 0; i < 100; ++i) {
        mix += std::string(i ? "," : "") + "[0.5,0.5,0.5,0.5,0.5,0.5,0.5,0.5,0.5,0.5,0.5]";
        drums += std::string(i ? "," : "") + "[0," + std::to_string(i / 99.0) + ",0,0,0,0,0,0,0,0,0]";
    }
    std::string beats;
    // Nineteen beats at b * 0.5 s, from 0.5 s to 9.5 s.
    for (int b = 1; b <= 19; ++b) beats += std::string(b > 1 ? "," : "") + std::to_string(b * 0.5);
    const std::string json = R"({"format":"corvane_studio_audio_analysis","timing":{"analysis_rate":10},)"
                             R"("stems":["mix","drums"],"frames":{"mix":[)" +
                             mix + "],\"drums\":[" + drums + "]},\"beat_times\":[" + beats + "]}";
    auto cache = std::make_shared<AudioDataCache>();
    // This uses EXPECT because gtest's ASSERT cannot be used in a function that returns a value. A
    // failed load shows its lastError.
    EXPECT_TRUE(cache->loadFromJSONText(json)) << cache->lastError;
    return cache;
}

// Builds an audio-reactive section with the given slot count and one target per name, in list
// order. The audio_target control indexes this list.
XMLEffectDefinition::AudioReactiveDef section(int slots, std::vector<std::string> targets) {
    XMLEffectDefinition::AudioReactiveDef def;
    def.slots = slots;
    for (auto& t : targets) def.targets.push_back({t});
    return def;
}

class Modulation : public ::testing::Test {
  protected:
    void SetUp() override { analysis = makeAnalysis(); }

    // Slot j reads source (1-based choice), other settings from extra.
    void route(int j, int source, std::map<std::string, double> extra = {}) {
        // The source value is the 1-based menu choice, with 0 meaning none. Source 2 reads channel
        // 1, and source 13 reads channel 12.
        params.values[slotParameterName("audio_source", j)] = source;
        for (auto& [name, v] : extra) params.values[slotParameterName(name.c_str(), j)] = v;
    }
    Values run(Values values, double frame, int slots = 2, std::vector<std::string> targets = {"gain", "size"}) {
        // The engine edits the value map in place and writes the monitor record; run returns the
        // edited copy.
        engine.apply(values, frame, *analysis, section(slots, targets), params, clock, selected, monitor);
        return values;
    }

    std::shared_ptr<AudioDataCache> analysis;
    FakeAudioParameters params;
    // AudioClock takes the start frame, then the frame rate. Here frame N is N/10 s, which matches
    // the analysis rate, so frame N reads row N.
    AudioClock clock{0.0, 10.0};
    AudioModulationEngine engine;
    AudioVisualizerData monitor{};
    // Index of the slot the monitor reports in detail, counted from 0.
    int32_t selected = 0;
};

TEST(ModulationSteps, ThresholdTable) {
    struct Case {
        double v, threshold, expected;
    } cases[] = {{0.75, 0.5, 0.5}, {0.5, 0.5, 0.0}, {0.3, 0.0, 0.3}, {0.9, 1.0, 0.0}, {0.2, -1.0, 0.2}};
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(applyThreshold(c.v, c.threshold), c.expected) << c.v << " over " << c.threshold;
}

TEST(ModulationSteps, OperatorTable) {
    // Operator 0 adds, 1 multiplies and 2 replaces. Any other code, such as 7 or -1, leaves the
    // first value unchanged.
    EXPECT_DOUBLE_EQ(combineWithOperator(1.0, 0.5, 0), 1.5);
    EXPECT_DOUBLE_EQ(combineWithOperator(2.0, 0.5, 1), 1.0);
    EXPECT_DOUBLE_EQ(combineWithOperator(2.0, 0.5, 2), 0.5);
    EXPECT_DOUBLE_EQ(combineWithOperator(2.0, 0.5, 7), 2.0);
    EXPECT_DOUBLE_EQ(combineWithOperator(2.0, 0.5, -1), 2.0);
}

TEST(ModulationSteps, AutoLevelOnAConstantSignalStartsAtOneThenGivesTheRawValue) {
    AudioSlotState s;
    EXPECT_DOUBLE_EQ(applyAutoLevel(s, 0.6, 0.1, 0.1), 1.0);  // peak jumps to 0.6, floor only starts rising
    double v = 0.0;
    // After 200 calls a constant signal ends at its own raw value, 0.6.
    for (int i = 0; i < 200; ++i) v = applyAutoLevel(s, 0.6, 0.1, 0.1);
    EXPECT_DOUBLE_EQ(v, 0.6);
}

TEST(ModulationSteps, EnvelopeAttackMovesMostOfTheWayInOneFrame) {
    AudioSlotState s;
    AudioSlotSettings slot;
    slot.envelopeOn = true;
    slot.attack = 0.01;
    // With attack 0.01 s and a frame of 1/24 s, the envelope closes a fraction 1 - exp(-dt/attack)
    // = 1 - exp(-4.1667) of the gap toward the input in one step.
    EXPECT_NEAR(applyDynamics(s, 1.0, 0.0, 1.0 / 24.0, slot), 1.0 - std::exp(-4.1666667), 1e-6);
}

TEST(ModulationSteps, SeekResetsTheEnvelopeButRepeatingAFrameAdvancesIt) {
    AudioSlotSettings slot;
    slot.envelopeOn = true;
    slot.attack = slot.decay = 1.0;
    AudioSlotState s;
    // Frames 0..100 move time forward. Frame 10 is then earlier than the last time seen, so the
    // envelope starts over at the input, 0.2.
    for (int f = 0; f <= 100; ++f) applyDynamics(s, 1.0, f / 24.0, 1.0 / 24.0, slot);
    EXPECT_DOUBLE_EQ(applyDynamics(s, 0.2, 10 / 24.0, 1.0 / 24.0, slot), 0.2);  // jumped back: reset
    // Calling again with the same time still steps the envelope, so a repeated frame moves it
    // further toward 1.
    const double once = applyDynamics(s, 1.0, 11 / 24.0, 1.0 / 24.0, slot);
    const double twice = applyDynamics(s, 1.0, 11 / 24.0, 1.0 / 24.0, slot);
    EXPECT_GT(twice, once);
}

TEST(ModulationSteps, SpringKeepsTheSingleStepAtOrdinaryRates) {
    AudioSlotSettings slot;
    slot.springOn = true;  // 850, damping 0.1
    AudioSlotState s;
    const double dt = 1.0 / 24.0;
    // One explicit step: the velocity gains stiffness * dt toward the target 1, is damped by a
    // factor of 0.9 per 1/60 s, and then moves x by velocity * dt.
    const double velocity = 850.0 * dt * std::pow(0.9, dt * 60.0);
    // Stiffness 850 at 1/24 s needs only one sub-step, which is why the single-step formula above
    // holds.
    EXPECT_EQ(springSubsteps(850.0, dt), 1);
    EXPECT_NEAR(applyDynamics(s, 1.0, 0.0, dt, slot), velocity * dt, 1e-12);
}

// At low frame rates a single explicit step would blow up (|x| grows without
// bound); sub-steps keep the spring bounded and finite for every rate.
TEST(ModulationSteps, SpringStaysStableAtLowFrameRates) {
    // The rates go down to one frame per billion seconds, where dt is enormous.
    const double rates[] = {24.0, 10.0, 2.0, 1.0, 0.25, 1e-3, 1e-9};
    const double dampings[] = {0.1, 1.0};
    for (double fps : rates) {
        for (double damping : dampings) {
            AudioSlotSettings slot;
            slot.springOn = true;
            slot.stiffness = 2000.0;
            slot.damping = damping;
            AudioSlotState s;
            double x = 0.0;
            for (int f = 0; f < 400; ++f) {
                // The target toggles between 0 and 1 every 20 frames, so the spring is kicked
                // again and again.
                x = applyDynamics(s, (f / 20) % 2 ? 1.0 : 0.0, f / fps, 1.0 / fps, slot);
                ASSERT_TRUE(std::isfinite(x)) << fps << " fps, damping " << damping << ", frame " << f;
                ASSERT_LE(std::fabs(x), 2.5) << fps << " fps, damping " << damping << ", frame " << f;
            }
        }
        // Without damping a step keeps ringing, but never grows.
        AudioSlotSettings slot;
        slot.springOn = true;
        slot.stiffness = 2000.0;
        slot.damping = 0.0;
        AudioSlotState s;
        double early = 0.0, late = 0.0;
        for (int f = 0; f < 400; ++f) {
            const double x = std::fabs(applyDynamics(s, 1.0, f / fps, 1.0 / fps, slot));
            ASSERT_TRUE(std::isfinite(x)) << fps << " fps undamped, frame " << f;
            (f < 200 ? early : late) = std::max(f < 200 ? early : late, x);
        }
        // The peak in the second half may exceed the first half's peak, or 1 if that is larger, by
        // at most 1 %.
        EXPECT_LE(late, std::max(early, 1.0) * 1.01) << fps << " fps undamped";
        EXPECT_LE(early, 3.0) << fps << " fps undamped";
    }
}

TEST(ModulationSteps, BeatChannelsFollowThePlaceInTheMeasure) {
    const auto cache = makeAnalysis();  // beats every 0.5 s from 0.5 s
    struct Case {
        double time;
        int channel, pulses, offset;
        bool lit;
    } cases[] = {
        {0.4, 11, 4, 0, false},                           // before the first beat
        {0.5, 11, 4, 0, true},                            // Pulse on every beat
        {1.0, 11, 4, 0, true},   {0.5, 12, 4, 0, true},   // first beat is the downbeat
        {0.5, 13, 4, 1, true},   {0.5, 12, 4, 1, false},  // offset 1: first beat lights Beat 2
        {2.0, 12, 4, 1, true},                            // ... and the fourth the downbeat
        {0.5, 12, 4, -1, false}, {2.0, 12, 4, -1, false},
        {1.5, 12, 4, -1, false}, {1.0, 12, 4, -1, true},  // negative offsets wrap
        {4.5, 19, 9, 0, false},  {4.0, 19, 9, 0, true},   // Beat 8 with nine pulses
        {0.5, 12, 0, 0, true},                            // fewer than one pulse counts as one
    };
    for (const Case& c : cases) {
        // Channel 11 is Pulse, 12 is the downbeat and 13 is Beat 2, up to 19 for Beat 8. pulses is
        // the measure length, and offset shifts which beat counts as the first.
        const float v = synthesizeGlobalChannel(*cache, c.channel, c.time, c.pulses, c.offset);
        if (c.lit)
            EXPECT_FLOAT_EQ(v, 1.0f) << "channel " << c.channel << " at " << c.time << " offset " << c.offset;
        else
            EXPECT_EQ(v, 0.0f) << "channel " << c.channel << " at " << c.time << " offset " << c.offset;
    }
    // 0.1 s after the beat at 0.5 s, the pulse has fallen to exp(-1).
    EXPECT_NEAR(synthesizeGlobalChannel(*cache, 11, 0.6, 4, 0), std::exp(-1.0), 1e-6);
}

TEST(ModulationSteps, TapChannels) {
    const auto now = std::chrono::steady_clock::now();
    const std::vector<double> keys = {10.0, 20.0};
    // The arguments are key times, current frame, frame rate and latency. Frame 22 at 25 fps is
    // 2/25 = 0.08 s after the key at 20, and exp(-0.08 / 0.1) = exp(-0.8).
    EXPECT_NEAR(synthesizeTapChannel(&keys, 22.0, 25.0, 0.0, nullptr, now), std::exp(-0.8), 1e-6);
    EXPECT_EQ(synthesizeTapChannel(&keys, 9.0, 25.0, 0.0, nullptr, now), 0.0f);
    // A latency of 0.04 s shifts time forward one frame at 25 fps: 9 + 0.04 * 25 = 10, exactly on
    // the key.
    EXPECT_NEAR(synthesizeTapChannel(&keys, 9.0, 25.0, 0.04, nullptr, now), 1.0, 1e-6);  // latency reaches key 10
    // No key list, or an empty one, gives 0.
    EXPECT_EQ(synthesizeTapChannel(nullptr, 22.0, 25.0, 0.0, nullptr, now), 0.0f);
    const std::vector<double> none;
    EXPECT_EQ(synthesizeTapChannel(&none, 22.0, 25.0, 0.0, nullptr, now), 0.0f);
    // A tap pressed live a moment ago rings longer; an old press does not.
    TapLiveMarker fresh{20.0, now - std::chrono::milliseconds(100)};
    TapLiveMarker stale{20.0, now - std::chrono::milliseconds(600)};
    EXPECT_NEAR(synthesizeTapChannel(&keys, 22.0, 25.0, 0.0, &fresh, now), std::exp(-0.08 / 0.3), 1e-6);
    EXPECT_NEAR(synthesizeTapChannel(&keys, 22.0, 25.0, 0.0, &stale, now), std::exp(-0.8), 1e-6);
}

TEST_F(Modulation, RangesAndOperatorsCombineInSlotOrder) {
    struct Case {
        const char* what;
        std::map<std::string, double> slot1, slot2;
        double expected;
    } cases[] = {
        // The mix holds 0.5 on every channel; Range Low 0 / High 0.4 gives 0.2.
        {"two adds", {{"audio_amplitude", 0.4}}, {{"audio_amplitude", 0.4}}, 1.4},
        {"second muted", {{"audio_amplitude", 0.4}}, {{"audio_amplitude", 0.4}, {"audio_mute", 1}}, 1.2},
        {"add then multiply", {{"audio_amplitude", 2.0}}, {{"audio_amplitude", 4.0}, {"audio_operator", 1}}, 4.0},
        {"replace discards", {{"audio_amplitude", 2.0}}, {{"audio_offset", 3.0}, {"audio_operator", 2}}, 2.0},
        {"inverted range", {{"audio_amplitude", 0.0}, {"audio_offset", 1.0}}, {{"audio_operator", 9}}, 1.5},
        {"threshold", {{"audio_threshold", 0.5}}, {{"audio_operator", 9}}, 1.0},
        {"target outside the list", {{"audio_target", 5}}, {{"audio_target", -1}}, 1.0},
    };
    // With the default Range Low 0 and High 1, a slot adds 0.5. Add then multiply gives (1 + 2 *
    // 0.5) * (4 * 0.5) = 4. Replace sets gain to the second slot's 3 + (1 - 3) * 0.5 = 2.
    for (const Case& c : cases) {
        params = FakeAudioParameters{};
        route(1, 2, c.slot1);
        route(2, 2, c.slot2);
        const Values out = run({{"gain", ParameterValue(1.0)}, {"size", ParameterValue(7)}}, 0.0);
        EXPECT_NEAR(out.at("gain").asDouble(), c.expected, 1e-6) << c.what;
        // By default every slot targets gain, the first name in the list, so the int size is never
        // touched.
        EXPECT_EQ(out.at("size").asInt(), 7) << c.what;
    }
}

TEST_F(Modulation, SourceNoneAndMuteAllLeaveTheTargetWithTheMonitorAsSpecified) {
    // Source 0 is none: the slot is inactive, gain keeps its double type and its value, and the
    // monitor shows no channel.
    route(1, 0);
    Values out = run({{"gain", ParameterValue(1.0)}}, 0.0);
    EXPECT_EQ(out.at("gain").getTypeTag(), ParameterValue::DOUBLE);
    EXPECT_DOUBLE_EQ(out.at("gain").asDouble(), 1.0);
    EXPECT_EQ(monitor.numActiveSlots, 0);
    EXPECT_EQ(monitor.slotChannel[0], -1);

    route(1, 2, {{"audio_envelope", 1}});
    // Mute all leaves gain unchanged, but the slot still counts as active, is flagged as muted,
    // and its envelope keeps running.
    params.values["audio_mute_all"] = 1;
    out = run({{"gain", ParameterValue(1.0)}}, 0.0);
    EXPECT_DOUBLE_EQ(out.at("gain").asDouble(), 1.0);
    EXPECT_EQ(monitor.numActiveSlots, 1);
    EXPECT_EQ(monitor.slotMuted[0], 1);
    EXPECT_EQ(monitor.slotChannel[0], 1);
    EXPECT_GT(engine.slotState(0).envelope, 0.0);  // the dynamics still ran
}

TEST_F(Modulation, StemChoiceSelectsTheStemAndAnInvalidOneFallsBackToTheMix) {
    // Frame 99 is 9.9 s, where drums channel 1 is row 99 = 1. Stem 6 does not exist, so the slot
    // reads the mix's 0.5 instead.
    route(1, 2, {{"audio_stem", 1}});
    EXPECT_NEAR(run({{"gain", ParameterValue(0.0)}}, 99.0).at("gain").asDouble(), 1.0, 1e-6);  // drums at the end
    route(1, 2, {{"audio_stem", 6}});
    EXPECT_NEAR(run({{"gain", ParameterValue(0.0)}}, 99.0).at("gain").asDouble(), 0.5, 1e-6);
}

TEST_F(Modulation, TimelineStartOffsetAndFallbackRateSetTheAudioTime) {
    route(1, 2, {{"audio_stem", 1}});
    clock = AudioClock{100.0, 0.0};  // unusable rate: 30 fps
    // The timeline offset is in frames; it is added after the clip start is subtracted.
    params.values["audio_timeline_offset"] = 60;
    // (130 - 100 + 60) / 30 = 3 s: drums channel 1 at frame 30 of 99.
    EXPECT_NEAR(run({{"gain", ParameterValue(0.0)}}, 130.0).at("gain").asDouble(), 30 / 99.0, 1e-5);
}

TEST_F(Modulation, AFailingSlotIsSkippedAndTheOthersApply) {
    route(1, 2);
    route(2, 2);
    // Reading slot 1's amplitude throws, so that slot contributes nothing, while slot 2's 0.5
    // still reaches gain.
    params.throwing.insert("audio_amplitude_1");
    EXPECT_NEAR(run({{"gain", ParameterValue(1.0)}}, 0.0).at("gain").asDouble(), 1.5, 1e-6);
}

TEST_F(Modulation, NoValueThatIsNotFiniteReachesTheMap) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        double value;
    } cases[] = {
        {"audio_amplitude", inf},  {"audio_offset", nan}, {"audio_delay", 1e308},   {"audio_smoothing", inf},
        {"audio_spring", 1e300},   {"audio_attack", nan}, {"audio_threshold", nan}, {"audio_autolevel_window", -inf},
        {"audio_amplitude", 1e308}};
    // Each bad value goes to both slots: one with spring, envelope and auto level on, and one that
    // multiplies. Each runs at ordinary frames and at 1e300, starting from gain 1e308.
    for (const Case& c : cases) {
        params = FakeAudioParameters{};
        route(1, 2, {{c.name, c.value}, {"audio_spring_enable", 1}, {"audio_envelope", 1}, {"audio_autolevel", 1}});
        route(2, 2, {{c.name, c.value}, {"audio_operator", 1}});
        for (double frame : {0.0, 1.0, 2.0, 1e300}) {
            const Values out = run({{"gain", ParameterValue(1e308)}}, frame);
            EXPECT_TRUE(std::isfinite(out.at("gain").asDouble())) << c.name << " = " << c.value << " at " << frame;
        }
    }
    // A clock with a NaN start and an infinite rate must still give a finite result.
    clock = AudioClock{nan, inf};
    route(1, 2);
    EXPECT_TRUE(std::isfinite(run({{"gain", ParameterValue(1.0)}}, 3.0).at("gain").asDouble()));
}

// Controls read beyond their declared range (a host that does not clamp, a
// script) count as their nearest end: the mix holds 0.5 on every channel.
TEST_F(Modulation, ControlsBeyondTheirRangeAreClampedToIt) {
    struct Case {
        const char* what;
        std::map<std::string, double> slot;
        double expected;  // gain 1 plus the slot's output
    } cases[] = {
        {"Range High 1e308 is 10", {{"audio_amplitude", 1e308}}, 1.0 + 5.0},
        {"Range High -1e308 is -10", {{"audio_amplitude", -1e308}}, 1.0 - 5.0},
        {"Range Low -1e308 is -10", {{"audio_offset", -1e308}, {"audio_amplitude", 0.0}}, 1.0 - 5.0},
        {"Threshold 5 is 0.99", {{"audio_threshold", 5.0}}, 1.0},
    };
    // The mix value 0.5 sits halfway between Range Low and High. High clamped to 10 gives 5, and
    // Low clamped to -10 with High 0 gives -10 + 0.5 * 10 = -5. A threshold clamped to 0.99 turns
    // the 0.5 into 0.
    for (const Case& c : cases) {
        params = FakeAudioParameters{};
        route(1, 2, c.slot);
        EXPECT_NEAR(run({{"gain", ParameterValue(1.0)}}, 0.0).at("gain").asDouble(), c.expected, 1e-6) << c.what;
    }
    struct Range {
        const char* name;
        // Pointer to the AudioSlotSettings field that the control fills, so one loop can check
        // every control.
        double AudioSlotSettings::*field;
        double low, high;
    } ranges[] = {
        {"audio_amplitude", &AudioSlotSettings::high, -10, 10},
        {"audio_offset", &AudioSlotSettings::low, -10, 10},
        {"audio_delay", &AudioSlotSettings::delay, -5, 5},
        {"audio_threshold", &AudioSlotSettings::threshold, 0, 0.99},
        {"audio_smoothing", &AudioSlotSettings::smoothing, 0, 5},
        {"audio_autolevel_window", &AudioSlotSettings::levelWindow, 0.1, 30},
        {"audio_attack", &AudioSlotSettings::attack, 0.001, 5},
        {"audio_decay", &AudioSlotSettings::decay, 0.001, 5},
        {"audio_spring", &AudioSlotSettings::stiffness, 1, 2000},
        {"audio_damping", &AudioSlotSettings::damping, 0, 1},
    };
    // Both huge values, one of each sign, must land exactly on the declared ends of the range.
    for (const Range& r : ranges) {
        for (double v : {-1e308, 1e308}) {
            params = FakeAudioParameters{};
            params.values[slotParameterName(r.name, 1)] = v;
            EXPECT_EQ(readSlotSettings(params, 1).*r.field, v < 0 ? r.low : r.high) << r.name << " = " << v;
        }
    }
}

TEST_F(Modulation, FillsTheMonitorRecord) {
    // Slot index 1 is the second slot: the drums stem on the Downbeat channel 12.
    selected = 1;
    route(1, 2);
    route(2, 13, {{"audio_stem", 1}});  // Downbeat
    params.values["audio_show_monitor"] = 1;
    // Tap track 2 has one key at frame 4. Frame 5 is 0.1 s later at 10 fps, which gives exp(-1) on
    // channel 21.
    params.keys["audio_tap_track_2"] = {4.0};
    params.values["audio_tap_latency"] = 0.0;
    run({{"gain", ParameterValue(0.0)}}, 5.0);  // 0.5 s: the first beat
    EXPECT_EQ(monitor.numStems, 2);
    // Stem labels are reported as the upper-cased stem names.
    EXPECT_STREQ(monitor.stemLabels[1], "DRUMS");
    EXPECT_EQ(monitor.stemColorIndex[1], 1);
    EXPECT_FLOAT_EQ(monitor.stemLevels[0], 0.5f);
    EXPECT_EQ(monitor.selectedSlot, 1);
    EXPECT_EQ(monitor.selectedStem, 1);
    EXPECT_EQ(monitor.selectedChannel, 12);
    EXPECT_STREQ(monitor.selectedStemLabel, "DRUMS");
    // All 24 channels are reported: the 11 analysis channels of the selected stem plus the 13
    // global ones.
    EXPECT_EQ(monitor.numChannels, 24);
    // At the first beat both Pulse and the downbeat are lit, but Beat 2 is not.
    EXPECT_FLOAT_EQ(monitor.channelValues[11], 1.0f);
    EXPECT_FLOAT_EQ(monitor.channelValues[12], 1.0f);
    EXPECT_EQ(monitor.channelValues[13], 0.0f);
    EXPECT_NEAR(monitor.channelValues[21], std::exp(-1.0), 1e-6);  // tap 2 one frame (0.1 s) after its key
    EXPECT_EQ(monitor.numSlots, 2);
    EXPECT_EQ(monitor.numActiveSlots, 2);
    EXPECT_EQ(monitor.slotStem[1], 1);
    EXPECT_FLOAT_EQ(monitor.slotValues[1], 1.0f);
    EXPECT_EQ(monitor.showMonitor, 1);
    // Entries past the slot count keep channel -1.
    EXPECT_EQ(monitor.slotChannel[2], -1);
}

TEST_F(Modulation, TapPressesAreKeptPerTrack) {
    // Live presses are stored per track. Track 7 is dropped, and a track with no press, or one out
    // of range like -1, reports NO_TAP_TIME.
    engine.recordTapLivePress(2, 42.0);
    engine.recordTapLivePress(7, 1.0);  // ignored
    EXPECT_DOUBLE_EQ(engine.getTapLiveMarker(2).time, 42.0);
    EXPECT_EQ(engine.getTapLiveMarker(0).time, AudioModulationConstants::NO_TAP_TIME);
    EXPECT_EQ(engine.getTapLiveMarker(-1).time, AudioModulationConstants::NO_TAP_TIME);
}

}  // namespace
