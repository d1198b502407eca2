/*
 * Works out where user and factory presets live and copies a bundle's factory preset files into
 * the user directory. The user directory is built from the home directory and is empty when no
 * home is known. installFactoryPresets reads each source file with readPresetFileBytes and creates
 * the target with createFileContents. Names already present in the user directory are skipped.
 */
#include <string>

#include "core/HomeDirectory.h"
#include "presets/PresetFileBytes.h"
#include "presets/PresetLog.h"
#include "presets/PresetManager.h"
#include "presets/ReplaceFile.h"

std::string PresetManager::getUserPresetDirectory(const std::string& effectName) {
    const std::string home = currentHomeDirectory();
    // An empty result means there is no user directory; installFactoryPresets below treats it as a
    // failure to create the directory.
    if (home.empty()) return {};
    return home + "/.config/corvanestudio/presets/" + effectName;
}

std::string PresetManager::getFactoryPresetDirectory(const std::string& bundleName) {
    return "/usr/OFX/Plugins/" + bundleName + ".ofx.bundle/Contents/Resources/presets";
}

void PresetManager::installFactoryPresets(const std::string& bundlePath, const std::string& effectName) {
    Logger& log = presetLog();
    const std::string source = bundlePath + "/Contents/Resources/presets";
    // A bundle without a presets folder installs nothing and logs nothing.
    if (!fileExists(source)) return;
    const std::string destination = getUserPresetDirectory(effectName);
    // When destination is empty, the error line is logged with an empty path.
    if (destination.empty() || !createDirectoryRecursive(destination)) {
        log.logMessage(LOG_ERROR, "Failed to create preset directory: %s", destination.c_str());
        return;
    }
    for (const std::string& name : listDirectory(source)) {
        // endsWith is case-sensitive, so a file such as "look.XML" is not installed.
        if (!endsWith(name, ".xml")) continue;
        const std::string target = destination + "/" + name;
        // fileExists also succeeds for directories, so a directory of this name blocks the copy as
        // well.
        if (fileExists(target)) continue;  // a user's copy is never replaced
        std::string bytes;
        std::string reason;
        // Through a temporary file: a copy cut short (a full disk, a crash)
        // never appears as a preset, and a file the user saved meanwhile is
        // kept.
        CreateOutcome outcome = CreateOutcome::Failed;
        // If reading fails, outcome stays Failed and reason holds the read error, which is logged
        // below.
        if (readPresetFileBytes(source + "/" + name, bytes, reason))
            outcome = createFileContents(target, bytes, reason);
        if (outcome == CreateOutcome::Created) {
            log.logMessage(LOG_INFO, "Installed factory preset: %s", name.c_str());
        } else if (outcome == CreateOutcome::Failed) {
            log.logMessage(LOG_ERROR, "Failed to install factory preset: %s", name.c_str());
            log.logMessage(LOG_ERROR, "  reason: %s", reason.c_str());
        }
    }
}
