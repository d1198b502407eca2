#include <string>

#include "presets/PresetDocument.h"
#include "presets/PresetLog.h"
#include "presets/PresetManager.h"
#include "presets/ReplaceFile.h"

bool PresetManager::savePreset(const std::string& path, const std::string& effectName, const std::string& version,
                               const PresetValues& values, const XMLEffectDefinition& definition) {
    const size_t separator = path.find_last_of("/\\");
    if (separator != std::string::npos) {
        const std::string directory = path.substr(0, separator);
        if (!createDirectoryRecursive(directory)) {
            presetLog().logMessage(LOG_ERROR, "Failed to create preset directory: %s", directory.c_str());
            return false;
        }
    }

    std::string text;
    try {
        text = presetDocumentText(effectName, version, getCurrentTimestamp(), values, definition);
    } catch (const std::exception& e) {
        presetLog().logMessage(LOG_ERROR, "Failed to save preset: %s", path.c_str());
        presetLog().logMessage(LOG_ERROR, "  reason: %s", e.what());
        return false;
    }

    std::string reason;
    if (!replaceFileContents(path, text, reason)) {
        presetLog().logMessage(LOG_ERROR, "Failed to save preset: %s", path.c_str());
        presetLog().logMessage(LOG_ERROR, "  reason: %s; an earlier preset of this name is left unchanged",
                               reason.c_str());
        return false;
    }
    presetLog().logMessage(LOG_INFO, "Preset saved: %s", path.c_str());
    return true;
}
