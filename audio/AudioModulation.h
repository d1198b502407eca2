#pragma once
// The modulation engine: once per render it samples the analysis for every
// routing slot, shapes the sample (delay, smoothing, threshold, auto level,
// envelope, spring), maps it into the slot's range and combines it into the
// slot's target in the render's parameter map. It also fills the monitor
// record and synthesizes the beat and tap channels. The host's parameters
// are never changed, only the map of this render.
//
//   AudioModulationEngine engine;          // one per effect instance
//   engine.apply(values, renderTime, *analysis, def.getAudioReactive(), params, clock, selectedSlot, monitor);
//
// No value that is not finite ever reaches the map. Nothing here throws.

#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "audio/AudioDataCache.h"
#include "audio/AudioHostAccess.h"
#include "audio/AudioSlotSettings.h"
#include "audio/AudioVisualizerData.h"
#include "definition/XMLEffectDefinition.h"
#include "core/ParameterValue.h"

namespace AudioModulationConstants {
constexpr double PULSE_DECAY_SEC = 0.1;      // decay of beat and tap pulses
constexpr double TAP_LIVE_DECAY_SEC = 0.3;   // decay of a tap that was just pressed live
constexpr int64_t TAP_LIVE_WINDOW_MS = 500;  // how long a live press counts as just pressed
constexpr double FALLBACK_FRAME_RATE = 30.0;
constexpr double MIN_LEVEL_WINDOW = 0.1;
constexpr double MIN_ENVELOPE_TIME = 0.001;
constexpr double AUTO_LEVEL_MIN_RANGE = 0.001;
constexpr double SPRING_DAMPING_REFERENCE_RATE = 60.0;
constexpr double TIME_JUMP_FRAMES = 2.0;
constexpr double DEFAULT_TAP_LATENCY = 0.25;
constexpr double NO_TAP_TIME = -1e18;
// Slots with running state (and a place in the monitor).
constexpr int32_t MAX_STATE_SLOTS = 16;
// A spring step is split so that sqrt(stiffness) x step stays at or below
// this; the explicit update is stable below 2.
constexpr double MAX_SPRING_STEP_OMEGA = 1.5;
// Beyond this many sub-steps per frame the spring counts as settled.
constexpr int32_t MAX_SPRING_SUBSTEPS = 4096;
}  // namespace AudioModulationConstants

// The running state of one slot's dynamics.
struct AudioSlotState {
    double springPosition = 0.0;
    double envelope = 0.0;
    double springVelocity = 0.0;
    double levelPeak = 0.0;
    double levelFloor = 0.0;
    double lastTime = -1.0;  // seconds of the last update; negative: never
};

// The last live press of one tap track.
struct TapLiveMarker {
    double time = AudioModulationConstants::NO_TAP_TIME;  // key time in frames
    std::chrono::steady_clock::time_point pressedAt{};
};

// Beat channels 11-19 at time (seconds): "Pulse" on every beat, "Downbeat",
// "Beat 2" ... "Beat 8" on their place in the measure; 0 for other channels.
float synthesizeGlobalChannel(const AudioDataCache& cache, int32_t channel, double timeSeconds,
                              int32_t pulsesPerMeasure, int32_t beatOffset);

// A tap track's pulse at time (frames): keyTimes null when the track does not
// exist; marker null when there is none.
float synthesizeTapChannel(const std::vector<double>* keyTimes, double timeFrames, double fps, double latencySeconds,
                           const TapLiveMarker* marker, std::chrono::steady_clock::time_point now);

// Zero at or below the threshold, the rest stretched to 0..1.
double applyThreshold(double v, double threshold);
// Normalises v to the tracked peak and floor (updating them).
double applyAutoLevel(AudioSlotState& state, double v, double dt, double levelWindow);
// Envelope and spring for one frame at time t (seconds), step dt.
double applyDynamics(AudioSlotState& state, double v, double t, double dt, const AudioSlotSettings& slot);
// Sub-steps of one spring update; 0 when the spring should count as settled.
int32_t springSubsteps(double stiffness, double dt);
// cur combined with out by the operator index; other indices leave cur.
double combineWithOperator(double cur, double out, int32_t op);

class AudioModulationEngine {
  public:
    void apply(std::map<std::string, ParameterValue>& values, double renderTime, const AudioDataCache& cache,
               const XMLEffectDefinition::AudioReactiveDef& section, const AudioParameterReader& params,
               const AudioClock& clock, int32_t selectedSlot, AudioVisualizerData& monitor);

    // The viewer's tap keys: track 0..3, the key time in frames.
    void recordTapLivePress(int32_t track, double time);
    TapLiveMarker getTapLiveMarker(int32_t track) const;

    const AudioSlotState& slotState(int32_t index) const { return states[static_cast<size_t>(index)]; }

  private:
    std::array<AudioSlotState, AudioModulationConstants::MAX_STATE_SLOTS> states{};
    mutable std::mutex tapMutex;
    std::array<TapLiveMarker, 4> taps{};
};
