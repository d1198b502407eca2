#include "BeatGrid.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// An onset counts as on a beat within this share of the beat period.
constexpr double MATCH_SHARE = 0.15;
// Onsets closer than this are one attack.
constexpr double SAME_ATTACK_SECONDS = 0.03;
// Beat index of an onset that is on no beat.
constexpr long long NO_BEAT = std::numeric_limits<long long>::min();

struct PulseFit {
    double period = 0.0;
    double phase = 0.0;              // time of beat 0
    double score = 0.0;              // share of onsets on the pulse x share of its beats with an onset
    std::vector<long long> indices;  // beat index of each onset, NO_BEAT when off the pulse
};

double median(std::vector<double> values) {
    if (values.empty()) return 0.0;
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

// Fits a pulse of about `period` to the onsets: the phase from the circular
// mean of the onset phases, then period and phase by least squares over the
// onsets that lie on it.
PulseFit fitPulse(const std::vector<double>& onsets, double period) {
    PulseFit fit;
    if (onsets.size() < 2 || !(period > 0.0)) return fit;
    double sx = 0.0, sy = 0.0;
    for (double t : onsets) {
        sx += std::cos(2.0 * M_PI * t / period);
        sy += std::sin(2.0 * M_PI * t / period);
    }
    double phase = std::atan2(sy, sx) / (2.0 * M_PI) * period;
    // Two rounds: match, refit, match again with the refined pulse.
    for (int round = 0; round < 2; ++round) {
        double n = 0, sk = 0, st = 0, skk = 0, skt = 0;
        fit.indices.assign(onsets.size(), NO_BEAT);
        for (size_t i = 0; i < onsets.size(); ++i) {
            const double k = std::round((onsets[i] - phase) / period);
            if (std::fabs(onsets[i] - (phase + k * period)) > MATCH_SHARE * period) continue;
            fit.indices[i] = static_cast<long long>(k);
            n += 1;
            sk += k;
            st += onsets[i];
            skk += k * k;
            skt += k * onsets[i];
        }
        const double denominator = n * skk - sk * sk;
        if (n < 2 || std::fabs(denominator) < 1e-9) return fit;
        period = (n * skt - sk * st) / denominator;
        phase = (st - period * sk) / n;
        if (!(period > 0.0)) return fit;
    }
    fit.period = period;
    fit.phase = phase;
    std::vector<long long> covered;
    for (long long k : fit.indices)
        if (k != NO_BEAT) covered.push_back(k);
    const size_t matched = covered.size();
    if (matched < 2) return fit;
    std::sort(covered.begin(), covered.end());
    covered.erase(std::unique(covered.begin(), covered.end()), covered.end());
    const double onsetShare = static_cast<double>(matched) / static_cast<double>(onsets.size());
    const double beatShare =
        static_cast<double>(covered.size()) / static_cast<double>(covered.back() - covered.front() + 1);
    fit.score = onsetShare * beatShare;
    return fit;
}

// The tracker's beats, preceded by the attacks one period apart before its
// first beat (the tracker needs a few beats before it reports any).
std::vector<double> extendBackwards(std::vector<double> beats, const std::vector<double>& onsets, double period) {
    if (beats.empty() || !(period > 0.0)) return beats;
    std::vector<double> earlier;
    double expected = beats.front() - period;
    while (expected > -MATCH_SHARE * period) {
        const auto it = std::min_element(onsets.begin(), onsets.end(), [&](double a, double b) {
            return std::fabs(a - expected) < std::fabs(b - expected);
        });
        if (it == onsets.end() || std::fabs(*it - expected) > MATCH_SHARE * period) break;
        earlier.push_back(*it);
        expected = *it - period;
    }
    std::reverse(earlier.begin(), earlier.end());
    earlier.insert(earlier.end(), beats.begin(), beats.end());
    return earlier;
}

}  // namespace

BeatEstimate estimateBeats(const std::vector<double>& trackerBeats, double trackerBpm,
                           const std::vector<double>& onsetTimes) {
    BeatEstimate result;
    result.beatTimes = trackerBeats;
    result.tempoBpm = trackerBpm;

    std::vector<double> onsets;
    for (double t : onsetTimes)
        if (std::isfinite(t) && t >= 0.0 && (onsets.empty() || t - onsets.back() >= SAME_ATTACK_SECONDS))
            onsets.push_back(t);
    if (onsets.size() < 4) return result;

    // Candidate periods: the tracker's, its half and double, and the typical
    // gap between attacks.
    std::vector<double> intervals;
    for (size_t i = 1; i < onsets.size(); ++i) intervals.push_back(onsets[i] - onsets[i - 1]);
    std::vector<double> candidates = {median(intervals)};
    if (trackerBpm > 0.0)
        for (double f : {1.0, 0.5, 2.0}) candidates.push_back(60.0 / trackerBpm * f);
    PulseFit best;
    for (double period : candidates) {
        if (!(period >= 60.0 / MAX_TEMPO_BPM && period <= 60.0 / MIN_TEMPO_BPM)) continue;
        PulseFit fit = fitPulse(onsets, period);
        if (fit.score > best.score + 1e-9) best = std::move(fit);
    }

    if (best.score >= STEADY_PULSE_SHARE && best.period >= 60.0 / MAX_TEMPO_BPM &&
        best.period <= 60.0 / MIN_TEMPO_BPM) {
        // One beat per pulse from the first attack on it to the last, each on
        // its attack where there is one.
        long long first = NO_BEAT, last = NO_BEAT;
        for (long long k : best.indices) {
            if (k == NO_BEAT) continue;
            first = first == NO_BEAT ? k : std::min(first, k);
            last = std::max(last, k);
        }
        std::vector<double> beats;
        for (long long k = first; k <= last; ++k) {
            double t = best.phase + static_cast<double>(k) * best.period;
            for (size_t i = 0; i < onsets.size(); ++i)
                if (best.indices[i] == k) t = onsets[i];
            beats.push_back(t);
        }
        result.beatTimes = beats;
        result.tempoBpm = 60.0 / best.period;
        return result;
    }

    // No steady pulse: the tracker's beats, with the attacks it missed
    // before locking on, and its tempo from its own beat gaps.
    std::vector<double> gaps;
    for (size_t i = 1; i < trackerBeats.size(); ++i) gaps.push_back(trackerBeats[i] - trackerBeats[i - 1]);
    const double period = gaps.size() >= 3 ? median(gaps) : (trackerBpm > 0.0 ? 60.0 / trackerBpm : 0.0);
    result.beatTimes = extendBackwards(trackerBeats, onsets, period);
    if (gaps.size() >= 3 && period > 0.0) result.tempoBpm = 60.0 / period;
    return result;
}
