#include "audio/AudioSlotSettings.h"

#include <cmath>

#include "audio/AudioControlNames.h"

namespace {

int32_t toIndex(double v) {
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
    using namespace AudioControlNames;
    s.stem = toIndex(get(SLOT_STEM, s.stem));
    s.source = toIndex(get(SLOT_SOURCE, s.source));
    s.mute = get(SLOT_MUTE, 0.0) != 0.0;
    s.target = toIndex(get(SLOT_TARGET, s.target));
    s.op = toIndex(get(SLOT_OPERATOR, s.op));
    s.high = get(SLOT_AMPLITUDE, s.high);
    s.low = get(SLOT_OFFSET, s.low);
    s.delay = get(SLOT_DELAY, s.delay);
    s.threshold = get(SLOT_THRESHOLD, s.threshold);
    s.smoothing = get(SLOT_SMOOTHING, s.smoothing);
    s.autoLevel = get(SLOT_AUTOLEVEL, 0.0) != 0.0;
    s.levelWindow = get(SLOT_AUTOLEVEL_WINDOW, s.levelWindow);
    s.envelopeOn = get(SLOT_ENVELOPE, 0.0) != 0.0;
    s.springOn = get(SLOT_SPRING_ENABLE, 0.0) != 0.0;
    s.attack = get(SLOT_ATTACK, s.attack);
    s.decay = get(SLOT_DECAY, s.decay);
    s.stiffness = get(SLOT_SPRING, s.stiffness);
    s.damping = get(SLOT_DAMPING, s.damping);
    return s;
}
