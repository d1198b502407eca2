#pragma once
// The settings of one routing slot as the engine uses them, read from the
// slot's parameters ("audio_amplitude_3" for slot 3), each with its
// fallback when the parameter does not exist.

#include <cstdint>
#include <string>

#include "audio/AudioHostAccess.h"

enum class AudioOperator : int32_t { Add = 0, Multiply = 1, Replace = 2 };

struct AudioSlotSettings {
    int32_t stem = 0;
    int32_t source = 0;  // 0 None, k: channel k - 1
    bool mute = false;
    int32_t target = 0;
    int32_t op = 0;  // an AudioOperator value; others leave the target alone
    double high = 1.0;
    double low = 0.0;
    double delay = 0.0;
    double threshold = 0.0;
    double smoothing = 0.0;
    bool autoLevel = false;
    double levelWindow = 4.0;
    bool envelopeOn = false;
    bool springOn = false;
    double attack = 0.01;
    double decay = 0.3;
    double stiffness = 850.0;
    double damping = 0.1;
};

// The hard ranges of a slot's number controls, as the host is told them.
// Values read beyond them (hosts that do not clamp, files, scripts) are
// clamped as a host would.
struct AudioControlRange {
    double min;
    double max;
};
namespace AudioSlotRanges {
constexpr AudioControlRange AMPLITUDE{-10.0, 10.0};
constexpr AudioControlRange OFFSET{-10.0, 10.0};
constexpr AudioControlRange DELAY{-5.0, 5.0};
constexpr AudioControlRange THRESHOLD{0.0, 0.99};
constexpr AudioControlRange SMOOTHING{0.0, 5.0};
constexpr AudioControlRange LEVEL_WINDOW{0.1, 30.0};
constexpr AudioControlRange ATTACK{0.001, 5.0};
constexpr AudioControlRange DECAY{0.001, 5.0};
constexpr AudioControlRange SPRING{1.0, 2000.0};
constexpr AudioControlRange DAMPING{0.0, 1.0};
}  // namespace AudioSlotRanges

// name + "_" + slot (slots count from 1): slotParameterName("audio_stem", 3) is "audio_stem_3".
std::string slotParameterName(const char* name, int32_t slot);

// Reads slot's settings; missing parameters keep the fallbacks, values that
// are not finite are replaced by the fallback, numbers beyond their control's
// range are clamped to it. May throw what the reader throws.
AudioSlotSettings readSlotSettings(const AudioParameterReader& params, int32_t slot);

// Reads a value, or returns fallback when the parameter is missing or the
// value not finite. May throw what the reader throws.
double readOr(const AudioParameterReader& params, const std::string& name, double fallback);
