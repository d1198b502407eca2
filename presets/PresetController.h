#pragma once
// The preset controls of one effect instance: saving the current values as a
// user preset, loading a user or factory preset, deleting a user preset,
// resetting the definition parameters to their defaults, and keeping the
// two dropdowns ("My Presets", "Factory Presets") in step with the preset
// files on disk. The files themselves are PresetManager's; the instance is
// reached only through PresetAccess.
//
// A dropdown's value is an index, so the controller keeps the sorted name
// lists that mirror the options. Before a load or delete acts on an index it
// checks the option text there against the name it would use; when the two
// differ (the folder changed, or the host rebuilt or wiped the options) it
// refuses, tells the user and rebuilds the dropdown.
//
// Threads. The instance-changed thread runs the handlers and the render
// thread runs ensureDynamicDropdownsPopulated. The name lists and flags sit
// under one short-held lock that is never held while the host is called, so
// a host that reports a write back inside the write may re-enter freely.
// Writes to the dropdowns made here never load a preset: they run with
// auto-loading suppressed (a scope guard, lifted on every way out), and a
// change the host reports as the plug-in's own edit is not loaded either.

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "definition/XMLEffectDefinition.h"
#include "presets/PresetAccess.h"
#include "presets/PresetManager.h"

struct PresetControllerSettings {
    // Where the factory presets are read from.
    std::string factoryDirectory;
    // The host keeps the dropdown options it was given at describe time:
    // the options are not rebuilt at run time except after a save or a
    // delete, "refresh_presets" does nothing and nothing is healed.
    bool optionsFixedAtDescribe = false;
};

class PresetController {
  public:
    PresetController(PresetAccess& access, const XMLEffectDefinition& definition, PresetControllerSettings settings);

    PresetController(const PresetController&) = delete;
    PresetController& operator=(const PresetController&) = delete;

    // ---- the controls --------------------------------------------------
    // The dropdowns changed. ownEdit: the host reports the change as this
    // plug-in's own edit (then nothing is loaded).
    void factoryListChanged(bool ownEdit);
    void userListChanged(bool ownEdit);
    // "save_preset": the current values under the name in "preset_name".
    bool handlePresetSave();
    // "load_preset" and "preset_list" from index 2: the selected user
    // preset, else the one named in "preset_name".
    bool handlePresetLoad();
    // "factory_preset_list" from index 1.
    bool handleFactoryPresetLoad();
    // "delete_preset": the selected user preset's file.
    bool handlePresetDelete();
    // ">> Load Defaults <<": every definition parameter to its default.
    void loadDefaultValues();
    // "refresh_presets": both dropdowns rebuilt from disk, selections kept
    // by index where still valid; nothing is loaded.
    void refreshPresets();
    // At the start of every render and after a save: fills the name lists
    // once and, unless the options are fixed at describe time, rebuilds a
    // dropdown whose option count does not match its list.
    void ensureDynamicDropdownsPopulated();

    // ---- values ---------------------------------------------------------
    // Definition parameters by declared type, then the other string,
    // integer, double and choice controls (the preset controls, "Blend",
    // "show_overlays" and the audio file and status left out).
    PresetValues collectAllParameterValues();
    // Sets every value whose parameter exists, in name order.
    void applyParameterValues(const PresetValues& values);
    // Values read from a preset file: the preset controls and the controls
    // that never travel in a preset are skipped, and every value is checked
    // against its parameter (kind, option count, range; out of range is
    // clamped) before it is set. The user is told which values were left
    // unchanged.
    void applyPresetFileValues(const PresetValues& values);

    // ---- state, for the dispatcher and tests ----------------------------
    std::vector<std::string> userPresetNames() const;
    std::vector<std::string> factoryPresetNames() const;
    bool autoLoadSuppressed() const { return suppressPresetAutoLoad.load() > 0; }
    bool factoryPresetsHidden() const;

  private:
    class SuppressAutoLoad;

    std::string userDirectory() const;
    void populatePresetNameVectors();
    void ensureNamesPopulated();
    // Rebuild one dropdown from disk and select its first option; false when
    // the host refused the new options.
    bool refreshPresetList();
    bool refreshFactoryPresetList();
    bool readIndex(const char* name, int& index);
    // Sets a dropdown's index without loading anything.
    void selectIndex(const char* name, int index);
    // True when the option at index shows the preset name expected, or cannot be read.
    bool optionMatches(const char* name, int index, const std::string& expected);
    // Tells the user, and rebuilds the dropdown from disk.
    void refuseStaleSelection(bool factory);
    bool loadUserPresetNamed(const std::string& path);
    void tell(PresetMessageKind kind, const std::string& text);

    PresetAccess& access;
    const XMLEffectDefinition& definition;
    const PresetControllerSettings settings;

    mutable std::mutex stateMutex;  // the four members below
    std::vector<std::string> userNames;
    std::vector<std::string> factoryNames;
    bool presetNamesPopulated = false;
    bool factoryHidden = false;

    std::atomic<int> suppressPresetAutoLoad{0};
};
