/*
 * Drives the preset controls of one effect instance through a PresetAccess. It keeps the user and
 * factory name lists under stateMutex and rebuilds the two dropdowns from the preset folders. It
 * turns dropdown changes and button presses into loads, saves, deletes or a reset to the
 * definition defaults. Writes the controller makes to its own dropdowns run inside
 * SuppressAutoLoad, so the change notices they cause start no load. Before acting on a selected
 * index, handlers check that the option text there still matches the cached name, and rebuild the
 * list when it does not. Values from preset files are checked against each parameter's kind, range
 * and options before any write.
 */
#include "presets/PresetController.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>

#include "presets/PresetChoices.h"
#include "presets/PresetLog.h"
#include "presets/PresetValueCheck.h"

namespace {

constexpr const char* PRESET_LIST = "preset_list";
constexpr const char* FACTORY_PRESET_LIST = "factory_preset_list";
constexpr const char* PRESET_NAME = "preset_name";

// Definition parameters that are preset controls themselves.
const std::set<std::string>& controlNames() {
    // Names as the definition declares them; collectAllParameterValues skips these even when the
    // definition gives them a collectable type.
    static const std::set<std::string> names = {"preset_name", "preset_list",   "refresh_presets",
                                                "load_preset", "delete_preset", "save_preset"};
    return names;
}

// Generated controls that never travel in a preset.
const std::set<std::string>& skipParams() {
    // Blend, show_overlays and the audio controls are left out of presets too, and
    // applyPresetFileValues refuses all of these names when a file carries them.
    static const std::set<std::string> names = {
        "audio_file",      "audio_status", "preset_list",  "factory_preset_list",
        "preset_name",     "save_preset",  "load_preset",  "delete_preset",
        "refresh_presets", "Blend",        "show_overlays"};
    return names;
}

// Which declared types hold a value worth saving; buttons, curves and unknown types do not.
bool collectedByDeclaredType(ParamType kind) {
    switch (kind) {
        case ParamType::Double:
        case ParamType::Float:
        case ParamType::Int:
        case ParamType::Choice:
        case ParamType::Bool:
        case ParamType::String:
        case ParamType::FilePath:
        case ParamType::Vec2:
        case ParamType::Vec3:
        case ParamType::Color:
        case ParamType::ColorRGBA:
            return true;
        case ParamType::PushButton:
        case ParamType::Curve:
        case ParamType::Unknown:
            return false;
    }
    return false;
}

// Controls outside the definition are saved only when the host reports a scalar kind; generated
// booleans and vectors are not collected.
bool collectedByHostKind(ControlKind kind) {
    switch (kind) {
        case ControlKind::String:
        case ControlKind::Int:
        case ControlKind::Double:
        case ControlKind::Choice:
            return true;
        case ControlKind::Bool:
        case ControlKind::Double2D:
        case ControlKind::Double3D:
        case ControlKind::RGB:
        case ControlKind::RGBA:
        case ControlKind::PushButton:
        case ControlKind::Other:
            return false;
    }
    return false;
}

// Why a preset gave no values: the file-level failure, or an empty file.
std::string whyEmpty(const std::string& failure) { return failure.empty() ? "it holds no parameter values" : failure; }

// Applying also accepts booleans, so a generated boolean control in a file is written even though
// saving never collects one.
bool appliedByHostKind(ControlKind kind) { return collectedByHostKind(kind) || kind == ControlKind::Bool; }

// A definition default as a value of its declared type; false for types
// that have no value.
bool defaultValueOf(const XMLEffectDefinition::ParameterDef& def, ParameterValue& value) {
    // A missing component defaults to 0, except a missing fourth one (alpha), which defaults to 1,
    // as in the RGBA creator.
    auto component = [&](size_t i) {
        if (i < def.components.size()) return def.components[i].defaultValue;
        return i == 3 ? 1.0 : 0.0;
    };
    switch (def.kind) {
        case ParamType::Double:
        case ParamType::Float:
            value = ParameterValue(def.defaultValue);
            return true;
        case ParamType::Int:
        case ParamType::Choice:
            // Integer and choice defaults come from the double default through
            // ParameterValue::asInt.
            value = ParameterValue(ParameterValue(def.defaultValue).asInt());
            return true;
        case ParamType::Bool:
            value = ParameterValue(def.defaultBool);
            return true;
        case ParamType::Vec2:
            value = ParameterValue(component(0), component(1));
            return true;
        case ParamType::Vec3:
        case ParamType::Color:
            value = ParameterValue(component(0), component(1), component(2));
            return true;
        case ParamType::ColorRGBA:
            value = ParameterValue(component(0), component(1), component(2), component(3));
            return true;
        case ParamType::String:
        case ParamType::FilePath:
            value = ParameterValue(def.defaultString);
            return true;
        case ParamType::PushButton:
        case ParamType::Curve:
        case ParamType::Unknown:
            return false;
    }
    return false;
}

}  // namespace

// Raises the suppression for its scope; every way out of the scope lowers
// it again.
class PresetController::SuppressAutoLoad {
  public:
    // A counter rather than a flag, so nested suppressions stay raised until the outermost one
    // ends; refreshPresets holds one while selectIndex raises another.
    explicit SuppressAutoLoad(std::atomic<int>& counter) : counter(counter) { ++counter; }
    ~SuppressAutoLoad() { --counter; }
    SuppressAutoLoad(const SuppressAutoLoad&) = delete;
    SuppressAutoLoad& operator=(const SuppressAutoLoad&) = delete;

  private:
    std::atomic<int>& counter;
};

PresetController::PresetController(PresetAccess& access, const XMLEffectDefinition& definition,
                                   PresetControllerSettings settings)
    : access(access), definition(definition), settings(std::move(settings)) {}

std::vector<std::string> PresetController::userPresetNames() const {
    // Returns a copy made under the lock, so callers work on a snapshot while another thread may
    // refresh the lists.
    std::lock_guard<std::mutex> lock(stateMutex);
    return userNames;
}

std::vector<std::string> PresetController::factoryPresetNames() const {
    std::lock_guard<std::mutex> lock(stateMutex);
    return factoryNames;
}

bool PresetController::factoryPresetsHidden() const {
    std::lock_guard<std::mutex> lock(stateMutex);
    return factoryHidden;
}

std::string PresetController::userDirectory() const {
    // Read each time: the folder follows HOME as it is now.
    return PresetManager::getUserPresetDirectory(definition.getName());
}

void PresetController::tell(PresetMessageKind kind, const std::string& text) {
    presetLog().logMessage(kind == PresetMessageKind::Error ? LOG_ERROR : LOG_INFO, "%s", text.c_str());
    // Logged before it is shown; warnings go to the log at INFO level.
    access.showMessage(kind, text);
}

// ---- name lists and dropdowns ---------------------------------------------

void PresetController::populatePresetNameVectors() {
    // The folders are read before the lock is taken, so disk access never holds stateMutex.
    std::vector<std::string> user = presetNamesIn(userDirectory());
    std::vector<std::string> factory = presetNamesIn(settings.factoryDirectory);
    presetLog().logMessage(LOG_INFO, "Preset name vectors populated: %zu user, %zu factory", user.size(),
                           factory.size());
    std::lock_guard<std::mutex> lock(stateMutex);
    userNames = std::move(user);
    factoryNames = std::move(factory);
    presetNamesPopulated = true;
}

// Fills the lists once per controller; later changes on disk are picked up only by the refresh
// methods.
void PresetController::ensureNamesPopulated() {
    {
        std::lock_guard<std::mutex> lock(stateMutex);
        if (presetNamesPopulated) return;
    }
    populatePresetNameVectors();
}

bool PresetController::readIndex(const char* name, int& index) {
    ParameterValue value;
    if (!access.readValue(name, value)) return false;
    // A choice index arrives as a value and is read through asInt.
    index = value.asInt();
    return true;
}

void PresetController::selectIndex(const char* name, int index) {
    // Every selection made by this code is wrapped, so the host's change notice for it does not
    // auto-load a preset.
    SuppressAutoLoad quiet(suppressPresetAutoLoad);
    std::string error;
    if (!access.writeValue(name, ParameterValue(index), error))
        presetLog().logMessage(LOG_ERROR, "Failed to set %s to %d: %s", name, index, error.c_str());
}

bool PresetController::refreshPresetList() {
    const std::string directory = userDirectory();
    std::vector<std::string> names = presetNamesIn(directory);
    presetLog().logMessage(LOG_INFO, "Found %zu presets in %s", names.size(), directory.c_str());
    const std::vector<std::string> options = userPresetOptions(names);
    {
        std::lock_guard<std::mutex> lock(stateMutex);
        // The cache is updated before the dropdown, so the names follow the folder even when the
        // host refuses the new options.
        userNames = names;
    }
    std::vector<std::string> current;  // only asked to tell whether the dropdown exists
    // A missing dropdown ends the call with false before any write.
    if (!access.readOptions(PRESET_LIST, current)) {
        presetLog().logMessage(LOG_ERROR, "preset_list parameter not found");
        return false;
    }
    bool ok = true;
    std::string error;
    if (access.writeOptions(PRESET_LIST, options, error)) {
        // After new options the selection goes back to the header at 0, so no preset stays chosen.
        selectIndex(PRESET_LIST, 0);
        presetLog().logMessage(LOG_INFO, "Preset list UI updated with %zu presets", names.size());
    } else {
        ok = false;
        presetLog().logMessage(LOG_ERROR,
                               "Failed to update preset list UI (host may not support dynamic choice options): %s",
                               error.c_str());
    }
    presetLog().logMessage(LOG_INFO, "Preset list refreshed: %zu presets found", names.size());
    return ok;
}

bool PresetController::refreshFactoryPresetList() {
    std::vector<std::string> names = presetNamesIn(settings.factoryDirectory);
    presetLog().logMessage(LOG_INFO, "Found %zu factory presets in %s", names.size(),
                           settings.factoryDirectory.c_str());
    {
        std::lock_guard<std::mutex> lock(stateMutex);
        factoryNames = names;
    }
    std::vector<std::string> current;  // only asked to tell whether the dropdown exists
    if (!access.readOptions(FACTORY_PRESET_LIST, current)) {
        presetLog().logMessage(LOG_ERROR, "factory_preset_list parameter not found");
        return false;
    }
    std::string error;
    // With no factory presets the dropdown gets one placeholder and is hidden. Failures of that
    // write and of the hide are ignored, and the result is true.
    if (names.empty()) {
        access.writeOptions(FACTORY_PRESET_LIST, factoryPresetOptions(names, NO_FACTORY_PRESETS_RUNTIME_OPTION), error);
        access.setHidden(FACTORY_PRESET_LIST, true);
        {
            std::lock_guard<std::mutex> lock(stateMutex);
            factoryHidden = true;
        }
        presetLog().logMessage(LOG_INFO, "No factory presets found - hiding dropdown");
        return true;
    }
    {
        std::lock_guard<std::mutex> lock(stateMutex);
        factoryHidden = false;
    }
    access.setHidden(FACTORY_PRESET_LIST, false);
    bool ok = true;
    // The empty placeholder text is never used here, because names is not empty.
    if (access.writeOptions(FACTORY_PRESET_LIST, factoryPresetOptions(names, ""), error)) {
        selectIndex(FACTORY_PRESET_LIST, 0);
        presetLog().logMessage(LOG_INFO, "Factory preset list UI updated with %zu presets", names.size());
    } else {
        ok = false;
        presetLog().logMessage(
            LOG_ERROR, "Failed to update factory preset list UI (host may not support dynamic choice options): %s",
            error.c_str());
    }
    presetLog().logMessage(LOG_INFO, "Factory preset list refreshed: %zu presets found", names.size());
    return ok;
}

void PresetController::ensureDynamicDropdownsPopulated() {
    ensureNamesPopulated();
    // Options fixed at describe time are never rebuilt, so there is nothing to compare.
    if (settings.optionsFixedAtDescribe) return;

    std::vector<std::string> options;
    // The expected counts follow PresetChoices: names + 2 for the user list (header and Load
    // Defaults), names + 1 for the factory list. Example: 3 user presets expect 5 options, and a
    // host showing 1 option triggers a rebuild.
    const size_t expectedUser = userPresetNames().size() + 2;
    if (access.readOptions(PRESET_LIST, options) && options.size() != expectedUser) {
        presetLog().logMessage(LOG_INFO, "'%s' option count %d != expected %d — rebuilding (host wipe/stale)",
                               PRESET_LIST, static_cast<int>(options.size()), static_cast<int>(expectedUser));
        refreshPresetList();
    }
    // A hidden factory dropdown is not checked or rebuilt here.
    if (factoryPresetsHidden()) return;
    const size_t expectedFactory = factoryPresetNames().size() + 1;
    if (access.readOptions(FACTORY_PRESET_LIST, options) && options.size() != expectedFactory) {
        presetLog().logMessage(LOG_INFO, "'%s' option count %d != expected %d — rebuilding (host wipe/stale)",
                               FACTORY_PRESET_LIST, static_cast<int>(options.size()),
                               static_cast<int>(expectedFactory));
        refreshFactoryPresetList();
    }
}

void PresetController::refreshPresets() {
    if (settings.optionsFixedAtDescribe) return;
    int userIndex = 0;
    int factoryIndex = 0;
    // Indexes are read before the rebuild, because each rebuild resets its selection to 0.
    if (!readIndex(PRESET_LIST, userIndex)) userIndex = 0;
    if (!readIndex(FACTORY_PRESET_LIST, factoryIndex)) factoryIndex = 0;

    // Held across both rebuilds and the reselection below.
    SuppressAutoLoad quiet(suppressPresetAutoLoad);
    refreshPresetList();
    refreshFactoryPresetList();
    // The index is kept, not the name: after files came or went the same
    // index may show another preset, and nothing is loaded.
    std::vector<std::string> options;
    // An index outside the new option count falls back to the header.
    if (access.readOptions(PRESET_LIST, options))
        selectIndex(PRESET_LIST, userIndex >= 0 && userIndex < static_cast<int>(options.size()) ? userIndex : 0);
    if (access.readOptions(FACTORY_PRESET_LIST, options))
        selectIndex(FACTORY_PRESET_LIST,
                    factoryIndex >= 0 && factoryIndex < static_cast<int>(options.size()) ? factoryIndex : 0);
}

bool PresetController::optionMatches(const char* name, int index, const std::string& expected) {
    std::vector<std::string> options;
    if (!access.readOptions(name, options)) return true;  // nothing to compare with
    // Compared with presetOptionText of the name, the same conversion used when building the
    // options, so Latin-1 names still match.
    return index >= 0 && index < static_cast<int>(options.size()) &&
           options[static_cast<size_t>(index)] == presetOptionText(expected);
}

void PresetController::refuseStaleSelection(bool factory) {
    // Warns, then rebuilds only the list the selection came from; that list's selection ends on
    // the header.
    tell(PresetMessageKind::Warning,
         std::string("The preset list was out of date and has been rebuilt - choose the preset again") + " (" +
             (factory ? "Factory Presets" : "My Presets") + ")");
    SuppressAutoLoad quiet(suppressPresetAutoLoad);
    if (factory)
        refreshFactoryPresetList();
    else
        refreshPresetList();
}

// ---- dropdown changes -----------------------------------------------------

void PresetController::factoryListChanged(bool ownEdit) {
    // Both ownEdit and the suppression counter mean the change came from this code, not from the
    // user.
    if (autoLoadSuppressed() || ownEdit) return;
    ensureNamesPopulated();
    int index = 0;
    // Index 0 is the header, so nothing loads.
    if (!readIndex(FACTORY_PRESET_LIST, index) || index <= 0) return;
    presetLog().logMessage(LOG_INFO, "Factory preset dropdown changed to index %d - auto-loading", index);
    handleFactoryPresetLoad();
}

void PresetController::userListChanged(bool ownEdit) {
    if (autoLoadSuppressed() || ownEdit) return;
    ensureNamesPopulated();
    int index = 0;
    if (!readIndex(PRESET_LIST, index)) return;
    // Load Defaults resets the values, then puts both dropdowns back on their headers so the user
    // list no longer rests on Load Defaults.
    if (index == LOAD_DEFAULTS_INDEX) {
        presetLog().logMessage(LOG_INFO, "Load Defaults selected - resetting to XML defaults");
        loadDefaultValues();
        selectIndex(PRESET_LIST, 0);
        int factory = 0;
        if (readIndex(FACTORY_PRESET_LIST, factory)) selectIndex(FACTORY_PRESET_LIST, 0);
    } else if (index >= USER_PRESET_FIRST_INDEX) {
        // The header at index 0 falls through both branches and does nothing.
        presetLog().logMessage(LOG_INFO, "Preset dropdown changed to index %d - auto-loading", index);
        handlePresetLoad();
    }
}

// ---- values ---------------------------------------------------------------

PresetValues PresetController::collectAllParameterValues() {
    PresetValues values;
    const std::vector<ControlInfo> controls = access.listControls();
    std::set<std::string> present;
    // Only parameters the host exposes are read; definition entries the host lacks are skipped
    // without a log line.
    for (const ControlInfo& c : controls) present.insert(c.name);

    // Definition parameters come first, chosen by declared type; generated controls follow by host
    // kind, and values.count keeps a definition parameter from being read twice.
    for (const auto& def : definition.getParameters()) {
        if (controlNames().count(def.name) || !collectedByDeclaredType(def.kind) || !present.count(def.name)) continue;
        ParameterValue value;
        if (access.readValue(def.name, value))
            values[def.name] = value;
        else
            presetLog().logMessage(LOG_ERROR, "Failed to collect parameter '%s': %s", def.name.c_str(),
                                   "the host did not give its value");
    }
    for (const ControlInfo& c : controls) {
        if (values.count(c.name) || skipParams().count(c.name) || !collectedByHostKind(c.kind)) continue;
        ParameterValue value;
        if (access.readValue(c.name, value))
            values[c.name] = value;
        else
            presetLog().logMessage(LOG_ERROR, "Failed to collect auto-generated parameter '%s': %s", c.name.c_str(),
                                   "the host did not give its value");
    }
    return values;
}

void PresetController::applyParameterValues(const PresetValues& values) {
    std::map<std::string, ControlKind> kinds;
    // Names the host lists decide what can be written; a preset entry for any other name is only
    // logged and skipped.
    for (const ControlInfo& c : access.listControls()) kinds[c.name] = c.kind;
    std::map<std::string, ParamType> declared;
    for (const auto& def : definition.getParameters()) declared[def.name] = def.kind;

    for (const auto& entry : values) {
        const std::string& name = entry.first;
        auto it = kinds.find(name);
        if (it == kinds.end()) {
            presetLog().logMessage(LOG_INFO, "Preset parameter '%s' not found in effect - skipping", name.c_str());
            continue;
        }
        auto def = declared.find(name);
        // Definition parameters by their declared type, generated controls by
        // the host's kind of them.
        if (def != declared.end() ? !collectedByDeclaredType(def->second) : !appliedByHostKind(it->second)) continue;
        std::string error;
        if (!access.writeValue(name, entry.second, error))
            presetLog().logMessage(LOG_ERROR, "Failed to apply preset parameter '%s': %s", name.c_str(), error.c_str());
    }
    // Called even when values is empty or every write failed.
    access.valuesApplied();
}

void PresetController::applyPresetFileValues(const PresetValues& values) {
    std::map<std::string, ControlKind> kinds;
    for (const ControlInfo& c : access.listControls()) kinds[c.name] = c.kind;

    PresetValues checked;
    std::vector<std::string> refusedEntries;
    for (const auto& [name, value] : values) {
        // The preset controls (and what never travels in a preset) are the
        // user's to set: a file naming them would load, save or delete.
        if (controlNames().count(name) || skipParams().count(name)) {
            presetLog().logMessage(LOG_INFO, "Preset parameter '%s' is never set from a preset file - skipping",
                                   name.c_str());
            continue;
        }
        const auto kind = kinds.find(name);
        if (kind == kinds.end()) {
            checked[name] = value;  // reported as not found when applied
            continue;
        }
        PresetTarget target;
        target.kind = kind->second;
        NumericRange range;
        // Range and option count are filled only when the host gives them; otherwise they stay as
        // PresetTarget leaves them.
        if (access.readRange(name, range)) target.range = range;
        std::vector<std::string> options;
        if (target.kind == ControlKind::Choice && access.readOptions(name, options))
            target.optionCount = static_cast<int>(options.size());
        // checkPresetValue decides from the target whether the value fits, is clamped or is
        // refused.
        CheckedPresetValue result = checkPresetValue(target, value);
        switch (result.fit) {
            case ValueFit::Fits:
                checked[name] = result.value;
                break;
            case ValueFit::Clamped:
                presetLog().logMessage(LOG_INFO, "Preset parameter '%s': %s", name.c_str(), result.reason.c_str());
                checked[name] = result.value;
                break;
            case ValueFit::Refused:
                presetLog().logMessage(LOG_ERROR, "Preset parameter '%s' not applied: %s", name.c_str(),
                                       result.reason.c_str());
                refusedEntries.push_back("'" + name + "' (" + result.reason + ")");
                break;
        }
    }
    // Values that fit and clamped values are written together; refused ones are left out entirely.
    applyParameterValues(checked);
    if (refusedEntries.empty()) return;
    // At most five refusals are named. Example: 7 refused give five entries followed by " and 2
    // more".
    constexpr size_t SHOWN = 5;
    std::string text = "Some values in the preset do not fit their parameters and were left unchanged: ";
    for (size_t i = 0; i < refusedEntries.size() && i < SHOWN; ++i) text += (i ? ", " : "") + refusedEntries[i];
    if (refusedEntries.size() > SHOWN) text += " and " + std::to_string(refusedEntries.size() - SHOWN) + " more";
    tell(PresetMessageKind::Warning, text);
}

void PresetController::loadDefaultValues() {
    presetLog().logMessage(LOG_INFO, "Loading default values from XML definition");
    PresetValues values;
    for (const auto& def : definition.getParameters()) {
        ParameterValue value;
        // Buttons, curves and unknown types have no default and keep their current values.
        if (defaultValueOf(def, value)) values[def.name] = value;
    }
    applyParameterValues(values);
    presetLog().logMessage(LOG_INFO, "Default values loaded: %zu parameters reset", values.size());
}

// ---- save, load, delete ---------------------------------------------------

bool PresetController::handlePresetSave() {
    ParameterValue entered;
    if (!access.readValue(PRESET_NAME, entered)) {
        presetLog().logMessage(LOG_ERROR, "preset_name parameter not found");
        return false;
    }
    const std::string directory = userDirectory();
    // presetLocation checks the entered name and builds the file path; its message explains a
    // refusal.
    const PresetLocation location = PresetManager::presetLocation(directory, entered.asString());
    if (!location.ok) {
        tell(PresetMessageKind::Error, location.message);
        return false;
    }
    presetLog().logMessage(LOG_INFO, "Saving preset to: %s", location.path.c_str());

    // Collected only after the name passes, so a bad name reads no values.
    const PresetValues values = collectAllParameterValues();
    std::string failure;
    if (!PresetManager::savePreset(location.path, definition.getName(), definition.getVersion(), values, definition,
                                   failure)) {
        tell(PresetMessageKind::Error, "Could not save preset '" + location.name + "' in " + directory + ": " +
                                           failure + " - an earlier preset of that name is unchanged");
        return false;
    }

    // Rebuilding first puts the new name into userNames and the dropdown before it is selected.
    const bool rebuilt = refreshPresetList();
    const std::vector<std::string> names = userPresetNames();
    // Example: with names {A, B, C} and C saved, the index is 2 + 2 = 4.
    for (size_t k = 0; k < names.size(); ++k) {
        if (names[k] != location.name) continue;
        const int index = USER_PRESET_FIRST_INDEX + static_cast<int>(k);
        // Select it only where the host took the new options.
        if (rebuilt && optionMatches(PRESET_LIST, index, location.name)) {
            selectIndex(PRESET_LIST, index);
            presetLog().logMessage(LOG_INFO, "Selected saved preset '%s' at index %d", location.name.c_str(), index);
        }
        break;
    }
    int factory = 0;
    // Saving puts any factory selection back on its header.
    if (readIndex(FACTORY_PRESET_LIST, factory)) selectIndex(FACTORY_PRESET_LIST, 0);
    // Rebuilds either dropdown whose option count no longer matches, in case the host dropped the
    // rebuilt options.
    ensureDynamicDropdownsPopulated();
    return true;
}

bool PresetController::loadUserPresetNamed(const std::string& path) {
    presetLog().logMessage(LOG_INFO, "Loading preset from: %s", path.c_str());
    std::string effectName;
    std::string version;
    std::string failure;
    const PresetValues values = PresetManager::loadPreset(path, effectName, version, failure);
    // An empty result is either a failure or an empty file; whyEmpty picks the text for each case.
    if (values.empty()) {
        tell(PresetMessageKind::Error,
             "Failed to load preset or preset is empty: " + path + " (" + whyEmpty(failure) + ")");
        return false;
    }
    // A different effect name only logs; the values are still applied, and names the effect lacks
    // are skipped there.
    if (effectName != definition.getName()) {
        presetLog().logMessage(LOG_INFO,
                               "Preset was created for '%s' but loading into '%s' - some parameters may not apply",
                               effectName.c_str(), definition.getName().c_str());
    }
    applyPresetFileValues(values);
    int factory = 0;
    if (readIndex(FACTORY_PRESET_LIST, factory)) selectIndex(FACTORY_PRESET_LIST, 0);
    // The count logged is the number of entries in the file, including any that were skipped or
    // refused.
    presetLog().logMessage(LOG_INFO, "Preset loaded: %s (%zu parameters applied)", path.c_str(), values.size());
    return true;
}

bool PresetController::handlePresetLoad() {
    ensureNamesPopulated();
    const std::string directory = userDirectory();
    int index = 0;
    // A dropdown selection wins over the typed name, which is used only while the list rests on
    // the header or Load Defaults.
    if (readIndex(PRESET_LIST, index) && index >= USER_PRESET_FIRST_INDEX) {
        const std::vector<std::string> names = userPresetNames();
        const size_t k = static_cast<size_t>(index - USER_PRESET_FIRST_INDEX);
        // An index past the cached names, or option text that differs from the cached name, means
        // the list is stale, and loading would open another file.
        if (k >= names.size() || !optionMatches(PRESET_LIST, index, names[k])) {
            refuseStaleSelection(false);
            return false;
        }
        presetLog().logMessage(LOG_INFO, "Loading preset from dropdown: %s (index %d)", names[k].c_str(), index);
        // An empty folder leaves no path to build; presetLocation supplies the message shown.
        if (directory.empty()) {
            tell(PresetMessageKind::Error, PresetManager::presetLocation(directory, names[k]).message);
            return false;
        }
        return loadUserPresetNamed(directory + "/" + names[k] + ".xml");
    }

    ParameterValue entered;
    std::string typed;
    if (access.readValue(PRESET_NAME, entered)) typed = entered.asString();
    if (typed.empty()) {
        tell(PresetMessageKind::Error, "No preset selected - choose from dropdown or enter name");
        return false;
    }
    const PresetLocation location = PresetManager::presetLocation(directory, typed);
    if (!location.ok) {
        tell(PresetMessageKind::Error, location.message);
        return false;
    }
    return loadUserPresetNamed(location.path);
}

bool PresetController::handleFactoryPresetLoad() {
    ensureNamesPopulated();
    int index = 0;
    if (!readIndex(FACTORY_PRESET_LIST, index)) {
        presetLog().logMessage(LOG_ERROR, "factory_preset_list parameter not found via OFX API");
        return false;
    }
    if (index <= 0) {
        presetLog().logMessage(LOG_DEBUG, "Factory preset placeholder selected - no action");
        return false;
    }
    const std::vector<std::string> names = factoryPresetNames();
    // Example: index 1 is the first factory preset, k = 0.
    const size_t k = static_cast<size_t>(index - FACTORY_PRESET_FIRST_INDEX);
    if (k >= names.size()) {
        presetLog().logMessage(LOG_ERROR, "Invalid factory preset index: %d", index);
        refuseStaleSelection(true);
        return false;
    }
    if (!optionMatches(FACTORY_PRESET_LIST, index, names[k])) {
        refuseStaleSelection(true);
        return false;
    }
    const std::string path = settings.factoryDirectory + "/" + names[k] + ".xml";
    presetLog().logMessage(LOG_INFO, "Loading factory preset: %s", path.c_str());
    std::string effectName;
    std::string version;
    std::string failure;
    const PresetValues values = PresetManager::loadPreset(path, effectName, version, failure);
    if (values.empty()) {
        tell(PresetMessageKind::Error,
             "Failed to load factory preset or preset is empty: " + path + " (" + whyEmpty(failure) + ")");
        return false;
    }
    applyPresetFileValues(values);
    int user = 0;
    // Loading a factory preset puts the user list back on its header.
    if (readIndex(PRESET_LIST, user)) selectIndex(PRESET_LIST, 0);
    presetLog().logMessage(LOG_INFO, "Factory preset loaded: %s (%zu parameters applied)", names[k].c_str(),
                           values.size());
    return true;
}

bool PresetController::handlePresetDelete() {
    ensureNamesPopulated();
    int factory = 0;
    // Delete acts only on user presets; a factory selection blocks it even when a user preset is
    // also selected.
    if (readIndex(FACTORY_PRESET_LIST, factory) && factory > 0) {
        tell(PresetMessageKind::Warning, "Cannot delete factory presets - select a user preset to delete");
        return false;
    }
    int index = 0;
    if (!readIndex(PRESET_LIST, index)) {
        presetLog().logMessage(LOG_ERROR, "preset_list parameter not found");
        return false;
    }
    const std::vector<std::string> names = userPresetNames();
    if (index < USER_PRESET_FIRST_INDEX || static_cast<size_t>(index - USER_PRESET_FIRST_INDEX) >= names.size()) {
        tell(PresetMessageKind::Error, "No user preset selected - choose a preset from 'My Presets' dropdown first");
        return false;
    }
    const std::string& name = names[static_cast<size_t>(index - USER_PRESET_FIRST_INDEX)];
    if (!optionMatches(PRESET_LIST, index, name)) {
        refuseStaleSelection(false);
        return false;
    }
    const std::string directory = userDirectory();
    if (directory.empty()) {
        tell(PresetMessageKind::Error, PresetManager::presetLocation(directory, name).message);
        return false;
    }
    const std::string path = directory + "/" + name + ".xml";
    // std::remove deletes the file, and errno gives the reason when it fails.
    if (std::remove(path.c_str()) != 0) {
        const std::string reason = std::strerror(errno);
        tell(PresetMessageKind::Error, "Failed to delete preset: " + path + " (" + reason + ")");
        return false;
    }
    presetLog().logMessage(LOG_INFO, "Deleted preset: %s", name.c_str());
    // The rebuild removes the deleted name and returns the selection to the header.
    refreshPresetList();
    return true;
}
