// Parameter changes reported by the host. The effect's own parameters need
// no reaction (their values are read at render time); the framework controls
// are dispatched here by name, first match wins: help pages, the preset
// dropdowns and buttons, the audio file and tool, then the cache flush. Anything else goes to the
// base class. No exception leaves changedParam: a failing control never
// fails the host's instance-changed action.

#include <exception>
#include <string>

#include "core/Logger.h"
#include "effect/EffectAudioHost.h"
#include "effect/FrameworkControlHandlers.h"
#include "effect/GenericEffect.h"

namespace {

Logger& logger() { return Logger::getInstance(); }

// Where the help buttons lead.
constexpr const char* DOCUMENTATION_SITE = "https://corvanestudio.com/docs/";
constexpr const char* AUDIO_TOOL_DOWNLOAD_PAGE = "https://corvanestudio.com/corvane-audio/download";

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

bool isPlainPathSegment(const std::string& text) {
    if (text.empty()) return false;
    for (char c : text) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                           c == '-' || c == '.';
        if (!plain) return false;
    }
    return true;
}

}  // namespace

void GenericEffect::openHelpPage(const std::string& button) {
    std::string address;
    if (button == "download_audio_tool") {
        address = AUDIO_TOOL_DOWNLOAD_PAGE;
    } else {
        address = DOCUMENTATION_SITE;
        if (isPlainPathSegment(bundleName)) address += bundleName;
    }
    std::string error;
    if (controlHandlers->browser.open(address, error)) {
        logger().logMessage(LOG_INFO, "Opening %s in the browser", address.c_str());
    } else {
        logger().logMessage(LOG_ERROR, "Could not open %s: %s", address.c_str(), error.c_str());
        // The button did nothing visible: say where the page is.
        sendMessage(OFX::Message::eMessageWarning, "",
                    "Could not open a web browser (" + error + "). The page is " + address);
    }
}

void GenericEffect::changedParam(const OFX::InstanceChangedArgs& args, const std::string& paramName) {
    Logger& log = logger();
    log.logMessage(LOG_INFO, "changedParam called: paramName='%s'", paramName.c_str());
    EffectAudioHost audioHost(*this);
    runAudioRow("changedParam stem rebuild", [&] { audioReactivity.beforeParameterChange(audioHost); });
    if (!controlHandlers) return;

    // Help pages.
    if (paramName == "tutorialsButton" || paramName == "download_audio_tool" || paramName == "getHelp") {
        try {
            openHelpPage(paramName);
        } catch (...) {
            log.logMessage(LOG_ERROR, "changedParam help page exception for '%s'", paramName.c_str());
        }
        return;
    }

    // Presets.
    PresetController& presets = controlHandlers->presets;
    const bool ownEdit = args.reason == OFX::eChangePluginEdit;
    bool presetControl = true;
    try {
        if (paramName == "factory_preset_list") {
            presets.factoryListChanged(ownEdit);
        } else if (paramName == "preset_list") {
            presets.userListChanged(ownEdit);
        } else if (paramName == "save_preset") {
            log.logMessage(LOG_INFO, "Save Preset button clicked!");
            presets.handlePresetSave();
        } else if (paramName == "load_preset") {
            log.logMessage(LOG_INFO, "Load Preset button clicked!");
            presets.handlePresetLoad();
        } else if (paramName == "delete_preset") {
            log.logMessage(LOG_INFO, "Delete Preset button clicked!");
            presets.handlePresetDelete();
        } else if (paramName == "refresh_presets") {
            log.logMessage(LOG_INFO, "Refresh Presets button clicked!");
            presets.refreshPresets();
            // Hosts that keep describe-time options get no rebuild at all.
            if (!hostCaps.presetPrePop)
                runAudioRow("refresh_presets stems", [&] { audioReactivity.refreshStemChoices(audioHost); });
        } else {
            presetControl = false;
        }
    } catch (const std::exception& e) {
        log.logMessage(LOG_ERROR, "changedParam preset handler exception for '%s': %s", paramName.c_str(), e.what());
    } catch (...) {
        log.logMessage(LOG_ERROR, "changedParam preset handler unknown exception for '%s'", paramName.c_str());
    }
    if (presetControl) return;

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
    if (paramName == "cancel_analysis") {
        runAudioRow("cancel_analysis", [&] { audioReactivity.cancelAnalysis(audioHost); });
        return;
    }

    // Cache flush: a changed hidden value makes the host drop the frames it
    // cached for this instance.
    if (paramName == "flush_cache") {
        try {
            OFX::IntParam* counter = nullptr;
            {
                // The support layer's handle table is shared with the render
                // thread's parameter fetch.
                std::lock_guard<std::mutex> lock(instanceMutex);
                if (paramExists("_flush_cache_counter")) counter = fetchIntParam("_flush_cache_counter");
            }
            if (counter) {
                const int before = counter->getValue();
                counter->setValue(before + 1);
                log.logMessage(LOG_INFO, "flush_cache: bumped _flush_cache_counter %d → %d (invalidates host cache)",
                               before, before + 1);
            }
        } catch (const std::exception& e) {
            log.logMessage(LOG_ERROR, "flush_cache exception: %s", e.what());
        } catch (...) {
            log.logMessage(LOG_ERROR, "flush_cache exception: %s", "unknown exception");
        }
        return;
    }

    try {
        OFX::ImageEffect::changedParam(args, paramName);
    } catch (...) {}
}
