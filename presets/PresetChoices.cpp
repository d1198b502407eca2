/*
 * Builds the option lists of the two preset dropdowns and reads the preset names they show. The
 * user list puts a header and the load-defaults entry before the names, and the factory list puts
 * only a header, so preset k sits at index k+2 or k+1. presetNamesIn lists a folder through
 * PresetManager and keeps the sorted .xml base names. factoryPresetDirectoryFor prefers the
 * resource folder of the loaded bundle.
 */
#include "presets/PresetChoices.h"

#include <algorithm>

#include "core/ModuleBundle.h"
#include "core/Utf8Text.h"
#include "presets/PresetManager.h"

const char* const LOAD_DEFAULTS_OPTION = ">> Load Defaults <<";
const char* const NO_USER_PRESETS_OPTION = "(no presets found)";
const char* const NO_FACTORY_PRESETS_OPTION = "(no factory presets)";
const char* const NO_FACTORY_PRESETS_RUNTIME_OPTION = "(no presets)";

std::string presetHeader(size_t count) {
    return "Select from " + std::to_string(count) + " preset" + (count == 1 ? "" : "s");
}

std::string presetOptionText(const std::string& name) { return utf8WithLatin1Fallback(name); }

std::vector<std::string> userPresetOptions(const std::vector<std::string>& names) {
    std::vector<std::string> options;
    options.reserve(names.size() + 2);
    // The first option is a header or a placeholder either way, so the list always has
    // names.size() + 2 entries; PresetController compares against that count to spot a stale list.
    options.push_back(names.empty() ? std::string(NO_USER_PRESETS_OPTION) : presetHeader(names.size()));
    options.push_back(LOAD_DEFAULTS_OPTION);
    for (const std::string& name : names) options.push_back(presetOptionText(name));
    return options;
}

std::vector<std::string> factoryPresetOptions(const std::vector<std::string>& names, const std::string& noneText) {
    // With no names there is a single placeholder and no header; otherwise the list has
    // names.size() + 1 options.
    if (names.empty()) return {noneText};
    std::vector<std::string> options;
    options.reserve(names.size() + 1);
    options.push_back(presetHeader(names.size()));
    for (const std::string& name : names) options.push_back(presetOptionText(name));
    return options;
}

std::vector<std::string> presetNamesIn(const std::string& directory) {
    std::vector<std::string> names;
    if (directory.empty()) return names;
    for (const std::string& entry : PresetManager::listDirectory(directory)) {
        // More than four characters are needed, so ".xml" alone is not a preset with an empty
        // name; substr then strips the four-character suffix. Example: "Warm.xml" becomes "Warm".
        if (entry.size() <= 4 || entry[0] == '.' || !PresetManager::endsWith(entry, ".xml")) continue;
        names.push_back(entry.substr(0, entry.size() - 4));
    }
    // Sorted so that positions in this list match the dropdown's option order.
    std::sort(names.begin(), names.end());
    return names;
}

std::string factoryPresetDirectoryFor(const std::string& bundleName) {
    const std::string bundle = loadedModuleBundle();
    if (!bundle.empty()) return bundle + "/Contents/Resources/presets";
    return PresetManager::getFactoryPresetDirectory(bundleName);
}
