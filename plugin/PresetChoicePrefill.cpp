/*
 * Fills the factory and user preset dropdowns at describe time by scanning two folders. The
 * factory folder comes from the definition file's base name, the user folder from the effect name.
 * The option lists come from the presets/PresetChoices helpers, and the factory dropdown is hidden
 * when it has no presets. Every exception is caught and logged, so describing goes on.
 */
#include "plugin/PresetChoicePrefill.h"

#include <exception>

#include "core/Logger.h"
#include "presets/PresetChoices.h"
#include "presets/PresetManager.h"

namespace {

// The definition file's name without directory and without its extension.
std::string bundleNameOf(const std::string& path) {
    // Handles both separators. Example: "/a/b/Glow.xml" gives "Glow", and only the last dot is
    // cut, so "a.b.c" gives "a.b".
    const size_t slash = path.find_last_of("/\\");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.find_last_of('.');
    if (dot != std::string::npos) name.erase(dot);
    return name;
}

// Only appends, which is why the options are reset first.
void setOptions(OFX::ChoiceParamDescriptor& choice, const std::vector<std::string>& options) {
    for (const std::string& text : options) choice.appendOption(text, "");
}

}  // namespace

void prePopulatePresetChoices(OFX::ChoiceParamDescriptor& factoryChoice, OFX::ChoiceParamDescriptor& userChoice,
                              const std::string& effectName, const std::string& definitionPath) {
    Logger& log = Logger::getInstance();
    try {
        log.logMessage(LOG_INFO, "  prePopulatePresetChoices: START (effect='%s', xml='%s')", effectName.c_str(),
                       definitionPath.c_str());
        // Resetting first means that describing again replaces the options instead of adding to
        // them.
        factoryChoice.resetOptions();
        userChoice.resetOptions();

        const std::string factoryDirectory = factoryPresetDirectoryFor(bundleNameOf(definitionPath));
        log.logMessage(LOG_INFO, "  prePopulatePresetChoices: scanning factory dir '%s'", factoryDirectory.c_str());
        const std::vector<std::string> factoryNames = presetNamesIn(factoryDirectory);
        // This count lists the folder a second time and counts every entry, so it can differ from
        // the number of preset names logged below.
        log.logMessage(LOG_INFO, "  prePopulatePresetChoices: factory scan done (%zu files)",
                       PresetManager::listDirectory(factoryDirectory).size());
        setOptions(factoryChoice, factoryPresetOptions(factoryNames, NO_FACTORY_PRESETS_OPTION));
        // The dropdown is hidden, not removed; its options still come from factoryPresetOptions
        // with the NO_FACTORY_PRESETS_OPTION placeholder.
        if (factoryNames.empty()) factoryChoice.setIsSecret(true);
        log.logMessage(LOG_INFO, "  Pre-populated %zu factory presets at describe time", factoryNames.size());

        const std::string userDirectory = PresetManager::getUserPresetDirectory(effectName);
        log.logMessage(LOG_INFO, "  prePopulatePresetChoices: scanning user dir '%s'", userDirectory.c_str());
        const std::vector<std::string> userNames = presetNamesIn(userDirectory);
        log.logMessage(LOG_INFO, "  prePopulatePresetChoices: user scan done (%zu files)",
                       PresetManager::listDirectory(userDirectory).size());
        setOptions(userChoice, userPresetOptions(userNames));
        log.logMessage(LOG_INFO, "  Pre-populated %zu user presets at describe time", userNames.size());
        log.logMessage(LOG_INFO, "  prePopulatePresetChoices: DONE");
    } catch (const std::exception& e) {
        log.logMessage(LOG_ERROR, "  prePopulatePresetChoices: EXCEPTION: %s", e.what());
    } catch (...) {
        log.logMessage(LOG_ERROR, "  prePopulatePresetChoices: UNKNOWN EXCEPTION");
    }
}
