/*
 * Turns one routing slot's parameters into an AudioSlotSettings: each value is read by its
 * slot-suffixed name, a missing or non-finite value keeps the struct's default, indices are
 * truncated to integers and numbers are clamped to their control's range.
 */
#include "audio/AudioSlotSettings.h"

#include <algorithm>
#include <cmath>

#include "audio/AudioControlNames.h"

namespace {

int32_t toIndex(double v) {
    // NaN fails both comparisons and ends up here, as do values too large for int32_t; otherwise
    // the cast truncates toward zero, so 2.7 gives 2 and -0.5 gives 0.
    if (!(v > -1e9 && v < 1e9)) return 0;
    return static_cast<int32_t>(v);
}

}  // namespace

std::string slotParameterName(const char* name, int32_t slot) { return std::string(name) + "_" + std::to_string(slot); }

double readOr(const AudioParameterReader& params, const std::string& name, double fallback) {
    double v = 0.0;
    if (!params.readValue(name, v) || !std::isfinite(v)) return fallback;
    return v;
}

AudioSlotSettings readSlotSettings(const AudioParameterReader& params, int32_t slot) {
    AudioSlotSettings s;
    const auto get = [&](const char* name, double fallback) {
        return readOr(params, slotParameterName(name, slot), fallback);
    };
    const auto number = [&](const char* name, double fallback, AudioControlRange range) {
        // The clamp is applied after the fallback, so an amplitude read as 12 becomes 10 and a
        // threshold of 1.0 becomes 0.99.
        return std::clamp(get(name, fallback), range.min, range.max);
    };
    namespace R = AudioSlotRanges;
    using namespace AudioControlNames;
    s.stem = toIndex(get(SLOT_STEM, s.stem));
    s.source = toIndex(get(SLOT_SOURCE, s.source));
    // Switches fall back to off, and any non-zero value counts as on, 0.5 included.
    s.mute = get(SLOT_MUTE, 0.0) != 0.0;
    s.target = toIndex(get(SLOT_TARGET, s.target));
    s.op = toIndex(get(SLOT_OPERATOR, s.op));
    s.high = number(SLOT_AMPLITUDE, s.high, R::AMPLITUDE);
    s.low = number(SLOT_OFFSET, s.low, R::OFFSET);
    s.delay = number(SLOT_DELAY, s.delay, R::DELAY);
    s.threshold = number(SLOT_THRESHOLD, s.threshold, R::THRESHOLD);
    s.smoothing = number(SLOT_SMOOTHING, s.smoothing, R::SMOOTHING);
    s.autoLevel = get(SLOT_AUTOLEVEL, 0.0) != 0.0;
    s.levelWindow = number(SLOT_AUTOLEVEL_WINDOW, s.levelWindow, R::LEVEL_WINDOW);
    s.envelopeOn = get(SLOT_ENVELOPE, 0.0) != 0.0;
    s.springOn = get(SLOT_SPRING_ENABLE, 0.0) != 0.0;
    s.attack = number(SLOT_ATTACK, s.attack, R::ATTACK);
    s.decay = number(SLOT_DECAY, s.decay, R::DECAY);
    s.stiffness = number(SLOT_SPRING, s.stiffness, R::SPRING);
    s.damping = number(SLOT_DAMPING, s.damping, R::DAMPING);
    return s;
}
