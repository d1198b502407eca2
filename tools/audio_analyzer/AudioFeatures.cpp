#include "AudioFeatures.h"

#include "BeatGrid.h"

#include <aubio/aubio.h>

#include <algorithm>
#include <cstdint>
#include <cmath>
#include <memory>

namespace {

// Column positions in the known channel order.
enum Column {
    ONSET_STRENGTH = 0,
    RMS_ENERGY = 1,
    BEAT_CONFIDENCE = 2,
    FIRST_BAND = 3,
    SPECTRAL_CENTROID = 10,
    NUM_COLUMNS = 11,
};
constexpr int NUM_BANDS = 7;
// Level below which the rhythm detectors treat a block as silent, and the
// amplitude of the noise floor they hear (about 20 dB above the gate).
constexpr smpl_t SILENCE_GATE_DB = -100;
constexpr float NOISE_FLOOR = 1e-4f;
// An onset counts only where the audio itself reaches this amplitude (-60 dBFS).
constexpr float ONSET_GATE = 1e-3f;
// How far the onset detector's confirmation lags the attack, in hops, for the
// two-hop window used here; onset times are moved back by this much (measured
// on click tracks: it places onsets within a few milliseconds of the attack).
constexpr uint_t ONSET_DELAY_HOPS = 3;

template <typename T, void (*Delete)(T*)>
struct AubioDeleter {
    void operator()(T* p) const {
        if (p) Delete(p);
    }
};
using FvecPtr = std::unique_ptr<fvec_t, AubioDeleter<fvec_t, del_fvec>>;
using CvecPtr = std::unique_ptr<cvec_t, AubioDeleter<cvec_t, del_cvec>>;
using FftPtr = std::unique_ptr<aubio_fft_t, AubioDeleter<aubio_fft_t, del_aubio_fft>>;
using SpecdescPtr = std::unique_ptr<aubio_specdesc_t, AubioDeleter<aubio_specdesc_t, del_aubio_specdesc>>;
using OnsetPtr = std::unique_ptr<aubio_onset_t, AubioDeleter<aubio_onset_t, del_aubio_onset>>;
using TempoPtr = std::unique_ptr<aubio_tempo_t, AubioDeleter<aubio_tempo_t, del_aubio_tempo>>;

float clamp01(double v) { return static_cast<float>(std::min(1.0, std::max(0.0, v))); }

// Decibels below full scale mapped onto 0..1.
float levelFromRms(double rms) {
    if (!(rms > 0.0)) return 0.0f;
    return clamp01((20.0 * std::log10(rms) + BAND_FLOOR_DB) / BAND_FLOOR_DB);
}

// Spectral frames centred on every hop: RMS, band levels and centroid.
void spectralColumns(const DecodedAudio& audio, AnalysisResult& result) {
    const int hop = result.hopSize;
    const int win = result.windowSize;
    const size_t n = audio.samples.size();
    FvecPtr frame(new_fvec(static_cast<uint_t>(win)));
    CvecPtr spectrum(new_cvec(static_cast<uint_t>(win)));
    FftPtr fft(new_aubio_fft(static_cast<uint_t>(win)));
    SpecdescPtr centroid(new_aubio_specdesc("centroid", static_cast<uint_t>(win)));
    FvecPtr centroidOut(new_fvec(1));

    std::vector<double> window(static_cast<size_t>(win));
    double windowPower = 0.0;
    for (int k = 0; k < win; ++k) {
        window[static_cast<size_t>(k)] = 0.5 - 0.5 * std::cos(2.0 * M_PI * k / win);
        windowPower += window[static_cast<size_t>(k)] * window[static_cast<size_t>(k)];
    }
    const double binHz = static_cast<double>(audio.sampleRate) / win;
    const int lastBin = win / 2;

    for (size_t row = 0; row < result.rows.size(); ++row) {
        const int64_t centre = static_cast<int64_t>(row) * hop;
        // RMS over the hop centred on the frame.
        double sumSquares = 0.0;
        for (int64_t s = centre - hop / 2; s < centre + hop / 2; ++s)
            if (s >= 0 && static_cast<size_t>(s) < n)
                sumSquares +=
                    static_cast<double>(audio.samples[static_cast<size_t>(s)]) * audio.samples[static_cast<size_t>(s)];
        result.rows[row][RMS_ENERGY] = static_cast<float>(std::sqrt(sumSquares / hop));

        for (int k = 0; k < win; ++k) {
            const int64_t s = centre - win / 2 + k;
            const float v = (s >= 0 && static_cast<size_t>(s) < n) ? audio.samples[static_cast<size_t>(s)] : 0.0f;
            frame->data[k] = static_cast<smpl_t>(v * window[static_cast<size_t>(k)]);
        }
        aubio_fft_do(fft.get(), frame.get(), spectrum.get());

        // Parseval: the one-sided power of the bins of a band, scaled by the
        // window, is the band's share of the mean signal power.
        double bandPower[NUM_BANDS] = {};
        double totalMagnitude = 0.0;
        for (int k = 1; k <= lastBin; ++k) {
            const double hz = k * binHz;
            const double magnitude = spectrum->norm[k];
            totalMagnitude += magnitude;
            for (int b = 0; b < NUM_BANDS; ++b) {
                if (hz >= BAND_EDGES_HZ[b] && hz < BAND_EDGES_HZ[b + 1]) {
                    bandPower[b] += magnitude * magnitude;
                    break;
                }
            }
        }
        for (int b = 0; b < NUM_BANDS; ++b)
            result.rows[row][FIRST_BAND + b] = levelFromRms(std::sqrt(2.0 * bandPower[b] / (win * windowPower)));

        if (totalMagnitude > 1e-9) {
            aubio_specdesc_do(centroid.get(), spectrum.get(), centroidOut.get());
            const double hz = centroidOut->data[0] * binHz;
            // Log-frequency scale: 20 Hz gives 0, 20 kHz gives 1.
            result.rows[row][SPECTRAL_CENTROID] = hz > 20.0 ? clamp01(std::log2(hz / 20.0) / std::log2(1000.0)) : 0.0f;
        }
    }
}

// True when the audio reaches the onset gate within two hops of time t: the
// detector also fires where the noise floor itself starts (the start of a
// file in digital silence), which is no attack.
bool isAudible(const DecodedAudio& audio, double t, uint_t hop) {
    if (!(t >= 0.0)) return false;
    const size_t start = static_cast<size_t>(t * audio.sampleRate);
    const size_t end = std::min(audio.samples.size(), start + 2 * static_cast<size_t>(hop));
    for (size_t s = start; s < end; ++s)
        if (std::fabs(audio.samples[s]) >= ONSET_GATE) return true;
    return false;
}

// Onset strength, beat confidence and beat and onset times, from the
// streaming detectors fed one hop at a time.
void rhythmColumns(const DecodedAudio& audio, AnalysisResult& result) {
    const uint_t hop = static_cast<uint_t>(result.hopSize);
    const uint_t buf = hop * 2;
    const uint_t rate = static_cast<uint_t>(audio.sampleRate);
    OnsetPtr onset(new_aubio_onset("default", buf, hop, rate));
    TempoPtr tempo(new_aubio_tempo("default", buf, hop, rate));
    FvecPtr input(new_fvec(hop));
    FvecPtr onsetOut(new_fvec(1));
    FvecPtr tempoOut(new_fvec(1));
    if (!onset || !tempo) return;

    // The detectors drop an onset when the block in which they confirm it (a
    // few blocks after the attack) is silent, which loses short hits followed
    // by digital silence. A faint fixed noise floor, far below the gate and
    // the music, keeps such blocks from counting as silent.
    aubio_onset_set_silence(onset.get(), SILENCE_GATE_DB);
    aubio_onset_set_delay(onset.get(), ONSET_DELAY_HOPS * hop);
    aubio_tempo_set_silence(tempo.get(), SILENCE_GATE_DB);
    uint32_t noiseState = 0x2545F491u;

    const size_t n = audio.samples.size();
    float maxStrength = 0.0f;
    // Call j sees samples up to (j + 1) * hop; its window of two hops is
    // centred on j * hop, the time of row j.
    for (size_t row = 0; row < result.rows.size(); ++row) {
        for (uint_t k = 0; k < hop; ++k) {
            const size_t s = row * hop + k;
            noiseState = noiseState * 1664525u + 1013904223u;
            const float noise = NOISE_FLOOR * (static_cast<float>(noiseState >> 8) / 8388608.0f - 1.0f);
            input->data[k] = (s < n ? audio.samples[s] : 0.0f) + noise;
        }
        aubio_onset_do(onset.get(), input.get(), onsetOut.get());
        aubio_tempo_do(tempo.get(), input.get(), tempoOut.get());
        const float strength = std::max(0.0f, static_cast<float>(aubio_onset_get_descriptor(onset.get())));
        result.rows[row][ONSET_STRENGTH] = std::isfinite(strength) ? strength : 0.0f;
        maxStrength = std::max(maxStrength, result.rows[row][ONSET_STRENGTH]);
        result.rows[row][BEAT_CONFIDENCE] = clamp01(aubio_tempo_get_confidence(tempo.get()));
        if (onsetOut->data[0] != 0) {
            const double t = aubio_onset_get_last_s(onset.get());
            if (isAudible(audio, t, hop)) result.onsetTimes.push_back(t);
        }
        if (tempoOut->data[0] != 0) result.beatTimes.push_back(aubio_tempo_get_last_s(tempo.get()));
    }
    if (maxStrength > 0.0f)
        for (auto& row : result.rows) row[ONSET_STRENGTH] /= maxStrength;
    result.tempoBpm = aubio_tempo_get_bpm(tempo.get());
}

// Moves each beat onto the onset nearest to it when one lies within a
// quarter of the beat period: the tracker predicts beats, the onset detector
// places attacks precisely.
void alignBeatsToOnsets(AnalysisResult& result) {
    if (result.tempoBpm <= 0.0 || result.onsetTimes.empty()) return;
    const double reach = 60.0 / result.tempoBpm / 4.0;
    for (double& beat : result.beatTimes) {
        const auto it = std::lower_bound(result.onsetTimes.begin(), result.onsetTimes.end(), beat);
        double best = beat;
        double bestDistance = reach;
        for (auto candidate : {it, it == result.onsetTimes.begin() ? it : std::prev(it)}) {
            if (candidate == result.onsetTimes.end()) continue;
            const double d = std::fabs(*candidate - beat);
            if (d <= bestDistance) {
                best = *candidate;
                bestDistance = d;
            }
        }
        beat = best;
    }
    std::sort(result.beatTimes.begin(), result.beatTimes.end());
    result.beatTimes.erase(std::unique(result.beatTimes.begin(), result.beatTimes.end()), result.beatTimes.end());
}

}  // namespace

int hopSizeFor(int sampleRate) {
    const double ideal = sampleRate / 86.0;
    int hop = 64;
    while (hop * 2 <= 8192 && std::fabs(std::log2(hop * 2 / ideal)) < std::fabs(std::log2(hop / ideal))) hop *= 2;
    return hop;
}

AnalysisResult analyzeAudio(const DecodedAudio& audio, const std::function<void()>& stageDone) {
    AnalysisResult result;
    result.hopSize = hopSizeFor(audio.sampleRate);
    result.windowSize = result.hopSize * 4;
    result.analysisRate = static_cast<double>(audio.sampleRate) / result.hopSize;
    result.durationSeconds = static_cast<double>(audio.samples.size()) / audio.sampleRate;
    const size_t rowCount = std::max<size_t>(1, (audio.samples.size() + result.hopSize - 1) / result.hopSize);
    result.rows.assign(rowCount, std::vector<float>(NUM_COLUMNS, 0.0f));

    spectralColumns(audio, result);
    stageDone();
    rhythmColumns(audio, result);
    alignBeatsToOnsets(result);
    BeatEstimate beats = estimateBeats(result.beatTimes, result.tempoBpm, result.onsetTimes);
    result.beatTimes = std::move(beats.beatTimes);
    result.tempoBpm = beats.tempoBpm;
    stageDone();
    return result;
}
