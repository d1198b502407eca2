/*
 * Computes, once per render, what the audio-reactive slots add to the effect's parameter values
 * and fills the monitor data on the way. apply first derives the audio time from the host clock
 * and the timeline controls, and reads the four tap tracks' keyframes once. It then takes each
 * slot's channel sample from a tap track, a beat-synthesized channel or the cache's stem rows, and
 * passes it through threshold, auto-level and envelope/spring stages. The result is mapped into
 * the slot's range and combined into its target value. The state of the first MAX_STATE_SLOTS
 * slots persists between calls, while the tap live markers are shared with recordTapLivePress
 * under tapMutex.
 */
#include "audio/AudioModulation.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <optional>

#include "audio/AudioChannels.h"
#include "audio/AudioControlNames.h"
#include "audio/AudioLog.h"
#include "audio/AudioMonitor.h"
#include "core/NumericNarrowing.h"

namespace {

using namespace AudioModulationConstants;
using SteadyClock = std::chrono::steady_clock;

bool isFiniteValue(double v) { return std::isfinite(v); }

// A global read that may fail or throw: the fallback then.
double safeRead(const AudioParameterReader& params, const char* name, double fallback) {
    try {
        return readOr(params, name, fallback);
    } catch (...) {
        return fallback;
    }
}

// A missing parameter, a non-finite value or a throw all give the fallback.
double safeReadAtTime(const AudioParameterReader& params, const char* name, double time, double fallback) {
    try {
        double v = 0.0;
        if (params.readValueAtTime(name, time, v) && isFiniteValue(v)) return v;
    } catch (...) {}
    return fallback;
}

// NaN fails both comparisons, so it becomes 0 like any value beyond ±1e9, rather than reaching the
// cast.
int32_t toInt(double v) { return v > -1e9 && v < 1e9 ? static_cast<int32_t>(v) : 0; }

// Everything one call needs besides the slots.
struct FrameClock {
    double renderTime = 0.0;
    double fps = FALLBACK_FRAME_RATE;
    // Example: start 0, offset 0, render time 60 and 30 fps give t = 2.0 s and dt = 1/30 s.
    double t = 0.0;   // audio time, seconds
    double dt = 0.0;  // one frame, seconds
    bool muteAll = false;
    int32_t pulses = 4;
    int32_t beatOffset = 0;
    double latency = DEFAULT_TAP_LATENCY;
};

FrameClock readFrameClock(const AudioParameterReader& params, const AudioClock& clock, double renderTime) {
    using namespace AudioControlNames;
    FrameClock f;
    f.renderTime = renderTime;
    const double start = isFiniteValue(clock.timelineStart) ? clock.timelineStart : 0.0;
    // The offset counts whole frames, so any fraction is dropped.
    const double offset = std::trunc(safeRead(params, TIMELINE_OFFSET, 0.0));
    f.muteAll = safeRead(params, MUTE_ALL, 0.0) != 0.0;
    // Read at the render time, so keyframes apply; anything below 1 becomes 1.
    f.pulses = std::max(1, toInt(safeReadAtTime(params, PULSES_PER_MEASURE, renderTime, 4.0)));
    f.beatOffset = toInt(safeReadAtTime(params, BEAT_OFFSET, renderTime, 0.0));
    f.fps = isFiniteValue(clock.frameRate) && clock.frameRate > 0.0 ? clock.frameRate : FALLBACK_FRAME_RATE;
    f.t = (renderTime - start + offset) / f.fps;
    f.dt = 1.0 / f.fps;
    f.latency = safeRead(params, TAP_LATENCY, DEFAULT_TAP_LATENCY);
    return f;
}

// Keyframe times of the four tap tracks, read once per call.
struct TapTracks {
    std::array<std::optional<std::vector<double>>, 4> keys;
    std::array<TapLiveMarker, 4> markers;
};

float tapValue(const TapTracks& taps, int32_t track, double timeFrames, const FrameClock& f,
               SteadyClock::time_point now) {
    // A track without keyframes passes null, which yields 0.
    const auto& keys = taps.keys[static_cast<size_t>(track)];
    return synthesizeTapChannel(keys ? &*keys : nullptr, timeFrames, f.fps, f.latency,
                                &taps.markers[static_cast<size_t>(track)], now);
}

void resetState(AudioSlotState& s, double v) {
    // lastTime is left alone; callers set it themselves where they need to.
    s.springPosition = s.envelope = s.levelPeak = s.levelFloor = v;
    s.springVelocity = 0.0;
}

bool stateFinite(const AudioSlotState& s) {
    return isFiniteValue(s.springPosition) && isFiniteValue(s.envelope) && isFiniteValue(s.springVelocity) &&
           isFiniteValue(s.levelPeak) && isFiniteValue(s.levelFloor) && isFiniteValue(s.lastTime);
}

// The two display switches; 0 when missing.
void showFlags(AudioVisualizerData& monitor, const AudioParameterReader& params) {
    monitor.showMonitor = safeRead(params, AudioControlNames::SHOW_MONITOR, 0.0) != 0.0 ? 1 : 0;
    monitor.showDimmed = safeRead(params, AudioControlNames::SHOW_DIMMED, 0.0) != 0.0 ? 1 : 0;
}

}  // namespace

// The first global channel pulses at every beat and decays with age; each following channel
// carries that pulse only on its own place in the measure. Example: 4 pulses, offset 0 and the 6th
// beat give place (5 % 4) = 1, so only channel GLOBAL_CHANNEL_START + 2 is lit.
float synthesizeGlobalChannel(const AudioDataCache& cache, int32_t channel, double timeSeconds,
                              int32_t pulsesPerMeasure, int32_t beatOffset) {
    if (cache.beatTimes.empty() || !isFiniteValue(timeSeconds)) return 0.0f;
    const int32_t n = cache.getBeatCountAtTime(timeSeconds);
    if (n == 0) return 0.0f;
    const double age = std::max(0.0, timeSeconds - cache.beatTimes[static_cast<size_t>(n - 1)]);
    const float pulse = static_cast<float>(std::exp(-age / PULSE_DECAY_SEC));
    if (channel == AudioChannels::GLOBAL_CHANNEL_START) return pulse;
    const int64_t p = std::max(1, pulsesPerMeasure);
    // With a negative offset the remainder can be negative. For example, beat 1, offset -2 and 4
    // pulses give -2, which becomes 2.
    int64_t place = (static_cast<int64_t>(n) - 1 + beatOffset) % p;
    if (place < 0) place += p;
    return place == channel - (AudioChannels::GLOBAL_CHANNEL_START + 1) ? pulse : 0.0f;
}

float synthesizeTapChannel(const std::vector<double>* keyTimes, double timeFrames, double fps, double latencySeconds,
                           const TapLiveMarker* marker, SteadyClock::time_point now) {
    if (keyTimes == nullptr || !(fps > 0.0) || !isFiniteValue(fps) || keyTimes->empty()) return 0.0f;
    // The latency is in seconds, so it is scaled to frames before being added to the frame time.
    const double T = timeFrames + (isFiniteValue(latencySeconds) ? latencySeconds : 0.0) * fps;
    if (!isFiniteValue(T)) return 0.0f;
    bool found = false;
    double last = 0.0;
    for (double k : *keyTimes) {
        if (!isFiniteValue(k) || k <= NO_TAP_TIME || k > T) continue;
        // Keys need not be sorted, so the largest one at or before T is kept.
        if (!found || k > last) last = k;
        found = true;
    }
    if (!found) return 0.0f;
    double decay = PULSE_DECAY_SEC;
    // A key within half a frame of a marker time above -1e17, pressed less than TAP_LIVE_WINDOW_MS
    // ago, uses the live decay instead.
    if (marker != nullptr && marker->time > -1e17 && std::fabs(last - marker->time) < 0.5) {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now - marker->pressedAt).count();
        if (ms >= 0 && ms < TAP_LIVE_WINDOW_MS) decay = TAP_LIVE_DECAY_SEC;
    }
    return static_cast<float>(std::exp(-((T - last) / fps) / decay));
}

double applyThreshold(double v, double threshold) {
    // A threshold of zero, a negative one or NaN leaves the value as it is.
    if (!(threshold > 0.0)) return v;
    if (v <= threshold || threshold >= 1.0) return 0.0;
    // The part above the threshold is rescaled to 0..1. Example: threshold 0.2 and value 0.6 give
    // 0.5.
    return (v - threshold) / (1.0 - threshold);
}

double applyAutoLevel(AudioSlotState& s, double v, double dt, double levelWindow) {
    // The peak jumps up at once and relaxes toward the value with time constant levelWindow, and
    // the floor does the mirror image. Example: dt 1/30 and a window of 1 s give a ≈ 0.033 per
    // frame.
    const double a = 1.0 - std::exp(-dt / std::max(levelWindow, MIN_LEVEL_WINDOW));
    if (v > s.levelPeak)
        s.levelPeak = v;
    else
        s.levelPeak += (v - s.levelPeak) * a;
    if (v < s.levelFloor)
        s.levelFloor = v;
    else
        s.levelFloor += (v - s.levelFloor) * a;
    const double range = s.levelPeak - s.levelFloor;
    if (range > AUTO_LEVEL_MIN_RANGE) return std::clamp((v - s.levelFloor) / range, 0.0, 1.0);
    // While peak and floor are nearly equal, dividing by the range would blow up, so the value
    // passes unchanged.
    return v;
}

int32_t springSubsteps(double stiffness, double dt) {
    const double omegaStep = std::sqrt(std::max(stiffness, 0.0)) * dt;
    if (!isFiniteValue(omegaStep)) return 0;
    if (omegaStep <= MAX_SPRING_STEP_OMEGA) return 1;
    const double n = std::ceil(omegaStep / MAX_SPRING_STEP_OMEGA);
    return n > MAX_SPRING_SUBSTEPS ? 0 : static_cast<int32_t>(n);
}

double applyDynamics(AudioSlotState& s, double v, double t, double dt, const AudioSlotSettings& slot) {
    // A jump of more than TIME_JUMP_FRAMES frames from the previous call restarts from the input,
    // so the smoothing does not sweep across the jump. A negative lastTime skips this check.
    if (s.lastTime >= 0.0 && std::fabs(t - s.lastTime) > TIME_JUMP_FRAMES * dt) resetState(s, v);
    s.lastTime = t;

    if (slot.envelopeOn) {
        // Rising values follow the attack time and falling ones the decay time.
        const double time = v > s.envelope ? slot.attack : slot.decay;
        const double a = 1.0 - std::exp(-dt / std::max(time, MIN_ENVELOPE_TIME));
        s.envelope += (v - s.envelope) * a;
    } else {
        s.envelope = v;
    }

    if (slot.springOn) {
        const double damping = std::clamp(slot.damping, 0.0, 1.0);
        const int32_t steps = springSubsteps(slot.stiffness, dt);
        if (steps == 0) {  // the frame is long against the spring's period: it has settled
            s.springPosition = s.envelope;
            s.springVelocity = 0.0;
        } else {
            const double h = dt / steps;
            // The damping is given per 1/SPRING_DAMPING_REFERENCE_RATE seconds, so the product of
            // keep over that span is 1 − damping whatever the substep count.
            const double keep = std::pow(1.0 - damping, h * SPRING_DAMPING_REFERENCE_RATE);
            for (int32_t i = 0; i < steps; ++i) {
                // The velocity is updated first and the position then moves with the new velocity.
                s.springVelocity += (s.envelope - s.springPosition) * slot.stiffness * h;
                s.springVelocity *= keep;
                s.springPosition += s.springVelocity * h;
            }
        }
    } else {
        s.springPosition = s.envelope;
    }
    // A non-finite state would otherwise persist into every later frame, so it restarts from the
    // input.
    if (!stateFinite(s)) {
        resetState(s, v);
        s.lastTime = t;
    }
    return s.springPosition;
}

double combineWithOperator(double cur, double out, int32_t op) {
    switch (static_cast<AudioOperator>(op)) {
        case AudioOperator::Add:
            return cur + out;
        case AudioOperator::Multiply:
            return cur * out;
        case AudioOperator::Replace:
            return out;
    }
    // An operator value outside the enum leaves the current value unchanged.
    return cur;
}

void AudioModulationEngine::recordTapLivePress(int32_t track, double time) {
    if (track < 0 || track >= static_cast<int32_t>(taps.size())) return;
    // The mutex keeps apply's copy of a marker whole while a press is being recorded.
    std::lock_guard<std::mutex> lock(tapMutex);
    taps[static_cast<size_t>(track)] = TapLiveMarker{time, SteadyClock::now()};
}

TapLiveMarker AudioModulationEngine::getTapLiveMarker(int32_t track) const {
    if (track < 0 || track >= static_cast<int32_t>(taps.size())) return TapLiveMarker{};
    std::lock_guard<std::mutex> lock(tapMutex);
    return taps[static_cast<size_t>(track)];
}

void AudioModulationEngine::apply(std::map<std::string, ParameterValue>& values, double renderTime,
                                  const AudioDataCache& cache, const XMLEffectDefinition::AudioReactiveDef& section,
                                  const AudioParameterReader& params, const AudioClock& clock, int32_t selectedSlot,
                                  AudioVisualizerData& monitor) {
    using namespace AudioControlNames;
    // Without a loaded analysis, both the values and the monitor are left untouched.
    if (!cache.loaded || !isFiniteValue(renderTime)) return;
    const FrameClock f = readFrameClock(params, clock, renderTime);
    const auto now = SteadyClock::now();

    TapTracks taps;
    for (int32_t k = 0; k < AudioChannels::NUM_TAP_CHANNELS; ++k) {
        try {
            std::vector<double> times;
            // When the read fails, the optional stays empty and the track yields 0.
            if (params.readKeyTimes(slotParameterName(TAP_TRACK, k + 1), times)) taps.keys[k] = std::move(times);
        } catch (...) {  // an unreadable track counts as missing
        }
        taps.markers[k] = getTapLiveMarker(k);
    }

    // The monitor: stems, the selected slot's stem and channel, all 24 channel values.
    const int32_t slotCount = std::max(0, section.slots);
    fillMonitorStems(monitor, cache, f.t, slotCount);
    int32_t selStem = 0, selChannel = -1;
    if (selectedSlot >= 0 && selectedSlot < slotCount) {
        selStem = toInt(safeRead(params, slotParameterName(SLOT_STEM, selectedSlot + 1).c_str(), 0.0));
        const int32_t source = toInt(safeRead(params, slotParameterName(SLOT_SOURCE, selectedSlot + 1).c_str(), 0.0));
        // A source of 0 means no channel, and selChannel stays -1.
        if (source > 0) selChannel = source - 1;
    }
    fillMonitorSelection(monitor, cache, f.t, selectedSlot, selStem, selChannel);
    for (int32_t ch = AudioChannels::GLOBAL_CHANNEL_START; ch < AudioChannels::TAP_CHANNEL_START; ++ch)
        monitor.channelValues[ch] = synthesizeGlobalChannel(cache, ch, f.t, f.pulses, f.beatOffset);
    for (int32_t k = 0; k < AudioChannels::NUM_TAP_CHANNELS; ++k)
        monitor.channelValues[AudioChannels::TAP_CHANNEL_START + k] = tapValue(taps, k, renderTime, f, now);
    showFlags(monitor, params);

    const int32_t targetCount = static_cast<int32_t>(section.targets.size());
    const int32_t stemCount = static_cast<int32_t>(cache.stemFrames.size());
    for (int32_t j = 1; j <= slotCount; ++j) {
        const int32_t i = j - 1;
        AudioSlotSettings slot;
        try {
            // The source is read on its own first, so unused slots skip reading the rest of their
            // settings.
            slot.source = toInt(readOr(params, slotParameterName(SLOT_SOURCE, j), 0.0));
            if (slot.source == 0) continue;
            slot = readSlotSettings(params, j);
        } catch (const std::exception& e) {
            Logger::getInstance().logMessage(LOG_ERROR, "Audio slot %d: failed to fetch params: %s", j, e.what());
            continue;
        } catch (...) {
            Logger::getInstance().logMessage(LOG_ERROR, "Audio slot %d: failed to fetch params: %s", j, "unknown");
            continue;
        }
        // readSlotSettings replaced the source read above, so it is checked again.
        if (slot.source == 0) continue;
        if (f.muteAll) slot.mute = true;
        const int32_t ch = slot.source - 1;
        const bool synthesized = AudioChannels::isGlobalChannel(ch);
        // Only stem channels are bounded by the file's channel count; synthesized ones skip this
        // check.
        if (!synthesized && !(ch >= 0 && ch < cache.numChannels)) continue;

        float sample = 0.0f;
        if (AudioChannels::isTapChannel(ch)) {
            // The delay is in seconds, so for tap tracks it becomes frames, while the other
            // sources add it to the audio time.
            sample = tapValue(taps, ch - AudioChannels::TAP_CHANNEL_START, renderTime + slot.delay * f.fps, f, now);
        } else if (synthesized) {
            sample = synthesizeGlobalChannel(cache, ch, f.t + slot.delay, f.pulses, f.beatOffset);
        } else {
            // A stem out of range falls back to the mix stem.
            const int32_t stem = slot.stem >= 0 && slot.stem < stemCount ? slot.stem : cache.mixStemIndex;
            sample = cache.getSmoothedStemValueAtTime(stem, f.t + slot.delay, ch, slot.smoothing);
        }
        double v = isFiniteValue(sample) ? static_cast<double>(sample) : 0.0;
        v = applyThreshold(v, slot.threshold);

        // Slots past MAX_STATE_SLOTS get the threshold only, with no auto-level, dynamics or
        // monitor entry.
        const bool hasState = i < MAX_STATE_SLOTS;
        if (hasState && slot.autoLevel) {
            AudioSlotState& s = states[static_cast<size_t>(i)];
            v = applyAutoLevel(s, v, f.dt, slot.levelWindow);
            if (!stateFinite(s)) resetState(s, v);
        }
        if (hasState && (slot.envelopeOn || slot.springOn))
            v = applyDynamics(states[static_cast<size_t>(i)], v, f.t, f.dt, slot);
        if (!isFiniteValue(v)) v = 0.0;

        // Example: low 10, high 50 and v 0.25 give 20.
        const double out = slot.low + (slot.high - slot.low) * v;
        if (hasState) {
            monitor.slotValues[i] = toFiniteFloat(v);
            monitor.slotChannel[i] = ch;
            monitor.slotMuted[i] = slot.mute ? 1 : 0;
            monitor.slotStem[i] = slot.stem;
            // This holds the highest reached index plus one, not a count of the slots.
            monitor.numActiveSlots = i + 1;
        }
        // Muted slots still appear on the monitor but write nothing.
        if (slot.mute) continue;
        if (slot.target < 0 || slot.target >= targetCount) continue;
        const auto entry = values.find(section.targets[static_cast<size_t>(slot.target)].name);
        if (entry == values.end()) continue;
        const double result = combineWithOperator(entry->second.asDouble(), out, slot.op);
        // A non-finite combination leaves the target's value as it was.
        if (isFiniteValue(result)) entry->second = ParameterValue(result);
    }
}
