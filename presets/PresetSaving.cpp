/*
 * Saves a preset. It makes the containing folder, builds the text with presetDocumentText and the
 * current timestamp, and refuses text over the size limit. The text then goes to
 * replaceFileContents. Each failure logs two lines, sets failure and returns false.
 */
#include <string>

#include "presets/PresetDocument.h"
#include "presets/PresetLog.h"
#include "presets/PresetManager.h"
#include "presets/ReplaceFile.h"

bool PresetManager::savePreset(const std::string& path, const std::string& effectName, const std::string& version,
                               const PresetValues& values, const XMLEffectDefinition& definition) {
    std::string failure;
    return savePreset(path, effectName, version, values, definition, failure);
}

bool PresetManager::savePreset(const std::string& path, const std::string& effectName, const std::string& version,
                               const PresetValues& values, const XMLEffectDefinition& definition,
                               std::string& failure) {
    failure.clear();
    // Both '/' and '\\' count as separators; a path with neither creates no folder and is written
    // as given.
    const size_t separator = path.find_last_of("/\\");
    if (separator != std::string::npos) {
        const std::string directory = path.substr(0, separator);
        // For ".../presets/fx/look.xml", the folder made is ".../presets/fx".
        if (!createDirectoryRecursive(directory)) {
            presetLog().logMessage(LOG_ERROR, "Failed to create preset directory: %s", directory.c_str());
            failure = "the folder " + directory + " cannot be made";
            return false;
        }
    }

    std::string text;
    try {
        // The timestamp is taken once per save and becomes the file's created stamp.
        text = presetDocumentText(effectName, version, getCurrentTimestamp(), values, definition);
    } catch (const std::exception& e) {
        presetLog().logMessage(LOG_ERROR, "Failed to save preset: %s", path.c_str());
        presetLog().logMessage(LOG_ERROR, "  reason: %s", e.what());
        failure = e.what();
        return false;
    }
    // A preset the reader would refuse is not written: the look would be
    // lost at the next load.
    if (text.size() > static_cast<size_t>(MAX_PRESET_FILE_BYTES)) {
        // Text of exactly the limit is allowed, matching readPresetFileBytes, which refuses only
        // files larger than the limit.
        failure = "the preset would be " + std::to_string(text.size()) + " bytes, more than the " +
                  std::to_string(MAX_PRESET_FILE_BYTES) + " bytes a preset may have, so it could not be loaded again";
        presetLog().logMessage(LOG_ERROR, "Failed to save preset: %s", path.c_str());
        presetLog().logMessage(LOG_ERROR, "  reason: %s; an earlier preset of this name is left unchanged",
                               failure.c_str());
        return false;
    }

    // On failure, replaceFileContents has already put its reason into failure, which is logged
    // here.
    if (!replaceFileContents(path, text, failure)) {
        presetLog().logMessage(LOG_ERROR, "Failed to save preset: %s", path.c_str());
        presetLog().logMessage(LOG_ERROR, "  reason: %s; an earlier preset of this name is left unchanged",
                               failure.c_str());
        return false;
    }
    presetLog().logMessage(LOG_INFO, "Preset saved: %s", path.c_str());
    return true;
}
