#pragma once
// The analysis itself: per analysis frame the 11 channels of the known order
// (onset strength, RMS energy, beat confidence, seven frequency bands,
// spectral centroid), plus beat and onset times.

#include <functional>
#include <vector>

#include "AudioDecode.h"

struct AnalysisResult {
    int hopSize = 0;
    int windowSize = 0;
    double analysisRate = 0.0;  // frames per second: sample rate / hop
    double durationSeconds = 0.0;
    std::vector<std::vector<float>> rows;  // 11 values each, in the known channel order
    std::vector<double> beatTimes;         // seconds, ascending
    std::vector<double> onsetTimes;        // seconds, ascending
    double tempoBpm = 0.0;
};

// Frequency bands, Hz: sub-bass, bass, low-mid, mid, high-mid, highs, brilliance.
constexpr double BAND_EDGES_HZ[8] = {20, 60, 250, 500, 2000, 4000, 6000, 20000};
// Band levels map this many decibels below full scale to 0, full scale to 1.
constexpr double BAND_FLOOR_DB = 60.0;

// The hop for a sample rate: the power of two nearest to rate / 86, so that
// every rate gives roughly 86 analysis frames per second.
int hopSizeFor(int sampleRate);

// Runs the analysis; `step` is called with the name of each finished stage.
AnalysisResult analyzeAudio(const DecodedAudio& audio, const std::function<void()>& stageDone);
