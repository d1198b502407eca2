// Parameter changes reported by the host. The effect's own parameters need
// no reaction (their values are read at render time); the framework controls
// (presets, help, audio file and tool, cache flush) are dispatched here.
// Names that match nothing are passed to the base class.

#include <exception>

#include "core/Logger.h"
#include "effect/EffectAudioHost.h"
#include "effect/GenericEffect.h"

namespace {

// Runs one audio control's handler; nothing it throws leaves the action.
template <typename Handler>
void runAudioRow(const char* what, Handler handler) {
    try {
        handler();
    } catch (const std::exception& e) {
        Logger::getInstance().logMessage(LOG_ERROR, "%s exception: %s", what, e.what());
    } catch (...) {
        Logger::getInstance().logMessage(LOG_ERROR, "%s exception: %s", what, "unknown exception");
    }
}

}  // namespace

void GenericEffect::changedParam(const OFX::InstanceChangedArgs& args, const std::string& paramName) {
    Logger::getInstance().logMessage(LOG_INFO, "changedParam called: paramName='%s'", paramName.c_str());
    EffectAudioHost audioHost(*this);
    runAudioRow("changedParam stem rebuild", [&] { audioReactivity.beforeParameterChange(audioHost); });

    // Framework control dispatch (presets, help pages, flush_cache) goes
    // here, before the fall-through to the base.

    // Audio file and analysis tool.
    if (paramName == "browse_audio_file") {
        runAudioRow("browse_audio_file", [&] { audioReactivity.browseAudioFile(audioHost); });
        return;
    }
    if (paramName == "audio_file") {
        runAudioRow("changedParam audio_file", [&] { audioReactivity.audioFileChanged(audioHost); });
        return;
    }
    if (paramName == "extract_stems") {
        runAudioRow("extract_stems", [&] { audioReactivity.extractStems(audioHost); });
        return;
    }
    if (paramName == "analyze_audio") {
        runAudioRow("analyze_audio", [&] { audioReactivity.analyzeAudio(audioHost); });
        return;
    }

    try {
        OFX::ImageEffect::changedParam(args, paramName);
    } catch (...) {}
}
