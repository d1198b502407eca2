#pragma once
// Beats and tempo from what the detectors found. The streaming tempo tracker
// needs a few beats to lock on, may lock on half or twice the tempo, and
// rounds its tempo to its own resolution; the onset detector places attacks
// within a few milliseconds. When the onsets follow a steady pulse, the
// pulse is fitted to them: beats from the first attack on, each on its
// attack, and the tempo from the fit. Otherwise the tracker's beats stay,
// extended back over the attacks it missed before it locked on.

#include <vector>

struct BeatEstimate {
    std::vector<double> beatTimes;  // seconds, ascending
    double tempoBpm = 0.0;
};

// A steady pulse explains at least this share of the onsets and of the
// pulse's own beats (onsets on off-beats or missing beats lower it).
constexpr double STEADY_PULSE_SHARE = 0.8;
// Tempi considered, beats per minute.
constexpr double MIN_TEMPO_BPM = 40.0;
constexpr double MAX_TEMPO_BPM = 240.0;

// trackerBeats and onsets in seconds, ascending; trackerBpm the tracker's
// own estimate (0 when it has none).
BeatEstimate estimateBeats(const std::vector<double>& trackerBeats, double trackerBpm,
                           const std::vector<double>& onsets);
