#pragma once
// The fixed numbering of the 24 audio channels shared by the routing slots,
// the modulation and the monitor: 0-10 come from the analysis frames, 11-19
// are beat pulses and 20-23 tap tracks, both synthesized at render time.

#include <cstdint>

namespace AudioChannels {

constexpr int32_t NUM_ANALYSIS_CHANNELS = 11;
constexpr int32_t GLOBAL_CHANNEL_START = 11;
constexpr int32_t NUM_BEAT_CHANNELS = 9;
constexpr int32_t TAP_CHANNEL_START = 20;
constexpr int32_t NUM_TAP_CHANNELS = 4;
constexpr int32_t NUM_GLOBAL_CHANNELS = 13;
constexpr int32_t GLOBAL_CHANNEL_END = 24;

constexpr bool isGlobalChannel(int32_t c) { return c >= GLOBAL_CHANNEL_START && c < GLOBAL_CHANNEL_END; }
constexpr bool isTapChannel(int32_t c) { return c >= TAP_CHANNEL_START && c < TAP_CHANNEL_START + NUM_TAP_CHANNELS; }

}  // namespace AudioChannels

// Options of the "Source" choice: option 0 is "None", option k selects
// channel k - 1.
constexpr int32_t NUM_AUDIO_SOURCE_LABELS = 25;
inline constexpr const char* AUDIO_SOURCE_LABELS[NUM_AUDIO_SOURCE_LABELS] = {
    "None",     "Onset Strength", "RMS Energy", "Beat Confidence",
    "Sub-bass", "Bass",           "Low-mid",    "Mid",
    "High-mid", "Highs",          "Brilliance", "Spectral Centroid",
    "Pulse",    "Downbeat",       "Beat 2",     "Beat 3",
    "Beat 4",   "Beat 5",         "Beat 6",     "Beat 7",
    "Beat 8",   "Tap F1",         "Tap F2",     "Tap F3",
    "Tap F4"};

// Column names of an analysis that gives no "channel_order".
inline constexpr const char* KNOWN_ORDER[AudioChannels::NUM_ANALYSIS_CHANNELS] = {
    "onset_strength", "rms_energy", "beat_confidence", "sub_bass",         "bass", "low_mid", "mid",
    "high_mid",       "highs",      "brilliance",      "spectral_centroid"};
