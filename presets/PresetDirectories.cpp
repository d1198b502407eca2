#include <string>

#include "core/HomeDirectory.h"
#include "presets/PresetLog.h"
#include "presets/PresetManager.h"

std::string PresetManager::getUserPresetDirectory(const std::string& effectName) {
    const std::string home = currentHomeDirectory();
    if (home.empty()) return {};
    return home + "/.config/corvanestudio/presets/" + effectName;
}

std::string PresetManager::getFactoryPresetDirectory(const std::string& bundleName) {
    return "/usr/OFX/Plugins/" + bundleName + ".ofx.bundle/Contents/Resources/presets";
}

void PresetManager::installFactoryPresets(const std::string& bundlePath, const std::string& effectName) {
    Logger& log = presetLog();
    const std::string source = bundlePath + "/Contents/Resources/presets";
    if (!fileExists(source)) return;
    const std::string destination = getUserPresetDirectory(effectName);
    if (destination.empty() || !createDirectoryRecursive(destination)) {
        log.logMessage(LOG_ERROR, "Failed to create preset directory: %s", destination.c_str());
        return;
    }
    for (const std::string& name : listDirectory(source)) {
        if (!endsWith(name, ".xml")) continue;
        const std::string target = destination + "/" + name;
        if (fileExists(target)) continue;  // a user's copy is never replaced
        if (copyFile(source + "/" + name, target)) {
            log.logMessage(LOG_INFO, "Installed factory preset: %s", name.c_str());
        } else {
            log.logMessage(LOG_ERROR, "Failed to install factory preset: %s", name.c_str());
        }
    }
}
