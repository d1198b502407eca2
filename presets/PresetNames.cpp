#include <string>

#include "presets/PresetManager.h"

namespace {

bool hasControlCharacter(const std::string& text) {
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7f) return true;
    }
    return false;
}

PresetNameCheck refuse(const std::string& message) {
    PresetNameCheck check;
    check.message = message;
    return check;
}

// Spaces, tabs and no-break spaces (U+00A0) and nothing else.
bool onlyBlanks(const std::string& text) {
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == ' ' || text[i] == '\t') continue;
        if (text.compare(i, 2, "\xC2\xA0") == 0) {
            ++i;
            continue;
        }
        return false;
    }
    return true;
}

}  // namespace

PresetNameCheck PresetManager::checkPresetName(const std::string& entered) {
    // Blanks alone name nothing a user could find again in the list.
    if (onlyBlanks(entered)) return refuse("No preset name specified - enter a name in 'Preset Name' field");
    std::string name = entered;
    if (endsWith(name, ".xml")) name.resize(name.size() - 4);
    if (!name.empty() && onlyBlanks(name))
        return refuse("No preset name specified - enter a name in 'Preset Name' field");
    // The name becomes one file name in the preset folder and nothing else:
    // no separators, no hidden or relative names, nothing a terminal or a
    // file dialog would show garbled.
    if (name.find('/') != std::string::npos || name.find('\\') != std::string::npos) {
        return refuse("Preset name must not contain '/' or '\\' - use a plain name such as frosted_glass");
    }
    if (name.empty() || name[0] == '.') return refuse("Preset name must not start with '.'");
    if (name.find("..") != std::string::npos) return refuse("Preset name must not contain '..'");
    if (hasControlCharacter(name)) return refuse("Preset name must not contain control characters");
    if (name.size() > MAX_PRESET_NAME_BYTES) {
        return refuse("Preset name is too long (" + std::to_string(name.size()) + " bytes, at most " +
                      std::to_string(MAX_PRESET_NAME_BYTES) + ")");
    }
    PresetNameCheck check;
    check.ok = true;
    check.name = name;
    return check;
}

PresetLocation PresetManager::presetLocation(const std::string& userDirectory, const std::string& entered) {
    PresetLocation location;
    if (userDirectory.empty()) {
        location.message =
            "No home directory: HOME is unset and the user has no entry in the password database, "
            "so user presets cannot be saved (factory presets still load)";
        return location;
    }
    PresetNameCheck check = checkPresetName(entered);
    if (!check.ok) {
        location.message = check.message;
        return location;
    }
    location.ok = true;
    location.name = check.name;
    location.path = userDirectory + "/" + check.name + ".xml";
    return location;
}
