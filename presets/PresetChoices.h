#pragma once
// The two preset dropdowns' options, and the preset names they mirror.
//
// "preset_list" ("My Presets"):
//   0      "(no presets found)", or "Select from N preset(s)"
//   1      ">> Load Defaults <<"
//   2 + k  the k-th user preset
// "factory_preset_list" ("Factory Presets"):
//   0      "Select from N preset(s)"
//   1 + k  the k-th factory preset
// Without factory presets the factory dropdown has one placeholder option
// and is hidden.

#include <string>
#include <vector>

constexpr int USER_PRESET_FIRST_INDEX = 2;
constexpr int FACTORY_PRESET_FIRST_INDEX = 1;
constexpr int LOAD_DEFAULTS_INDEX = 1;

extern const char* const LOAD_DEFAULTS_OPTION;               // ">> Load Defaults <<"
extern const char* const NO_USER_PRESETS_OPTION;             // "(no presets found)"
extern const char* const NO_FACTORY_PRESETS_OPTION;          // "(no factory presets)", at describe time
extern const char* const NO_FACTORY_PRESETS_RUNTIME_OPTION;  // "(no presets)", when rebuilt later

// The option text of a preset name: the name itself when it is valid UTF-8
// (hosts take nothing else); a name saved long ago in Latin-1 shows its
// bytes as Latin-1 characters. The file is still found by its real name.
std::string presetOptionText(const std::string& name);

// "Select from 1 preset", "Select from 3 presets".
std::string presetHeader(size_t count);
std::vector<std::string> userPresetOptions(const std::vector<std::string>& names);
// noneText: the placeholder when names is empty.
std::vector<std::string> factoryPresetOptions(const std::vector<std::string>& names, const std::string& noneText);

// The preset names in a folder: the entries ending in ".xml" without it,
// sorted by byte value. Hidden entries (a save's temporary file) are not
// presets. An empty list when the folder is missing or unreadable.
std::vector<std::string> presetNamesIn(const std::string& directory);

// Where the factory presets of the bundle named bundleName are read from:
// the presets folder of the bundle this plug-in was loaded from, wherever it
// is installed; the standard install location when that cannot be told.
std::string factoryPresetDirectoryFor(const std::string& bundleName);
