#pragma once
// Preset files and preset directories. A preset is a small XML file holding
// parameter values under a user-chosen name:
//
//   <?xml version="1.0" encoding="UTF-8"?>
//   <preset>
//   	<meta>
//   		<effect>NAME</effect>
//   		<version>1.0</version>
//   		<created>2025-03-01T14:07:09</created>
//   	</meta>
//   	<parameters>
//   		<param name="amount" type="float" value="0.25" />
//   	</parameters>
//   </preset>
//
// Every operation is a static function without shared state; none throws.
// Failures are reported by the result and a log line. Saving replaces a
// file atomically (temporary file in the same folder, then rename), so a
// failed or concurrent save never leaves a partial preset behind.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "definition/XMLEffectDefinition.h"
#include "core/ParameterValue.h"

// Parameter name -> value, in name order.
using PresetValues = std::map<std::string, ParameterValue>;

// The outcome of checking a preset name typed by the user.
struct PresetNameCheck {
    bool ok = false;
    std::string name;     // the name to use (a trailing ".xml" removed)
    std::string message;  // why the name was refused (empty when ok)
};

// Where a named user preset lives, or why it has no place.
struct PresetLocation {
    bool ok = false;
    std::string path;     // directory + "/" + name + ".xml"
    std::string name;     // the checked name
    std::string message;  // why there is no path (empty when ok)
};

class PresetManager {
  public:
    // Largest preset file that is read.
    static constexpr int64_t MAX_PRESET_FILE_BYTES = 1024 * 1024;
    // Longest accepted preset name, in bytes.
    static constexpr size_t MAX_PRESET_NAME_BYTES = 200;

    // Writes the preset file at path, creating its directory chain first.
    // Definition parameters come first in definition order, then the values
    // whose names are not definition parameters, in name order. True when
    // the complete file is in place; on failure an existing file is left
    // as it was.
    static bool savePreset(const std::string& path, const std::string& effectName, const std::string& version,
                           const PresetValues& values, const XMLEffectDefinition& definition);
    // The same, with the reason for a failure in failure: a preset larger
    // than MAX_PRESET_FILE_BYTES (it could not be read back) is refused, and
    // a preset that is a symlink (a shared folder) has its target replaced,
    // never the link.
    static bool savePreset(const std::string& path, const std::string& effectName, const std::string& version,
                           const PresetValues& values, const XMLEffectDefinition& definition, std::string& failure);

    // Reads a preset. An empty map on any file-level failure; single bad
    // entries are skipped. effectName and version are set from the file's
    // "meta" element and left unchanged when the file has none.
    static PresetValues loadPreset(const std::string& path, std::string& effectName, std::string& version);
    // The same, with the reason a file-level failure gave in failure (empty
    // when the file was read).
    static PresetValues loadPreset(const std::string& path, std::string& effectName, std::string& version,
                                   std::string& failure);

    // HOME (or, when HOME is unset or empty, the user's home directory from
    // the password database) + "/.config/corvanestudio/presets/" + effect
    // name. Empty when no home directory is known. Does not create it.
    static std::string getUserPresetDirectory(const std::string& effectName);
    // "/usr/OFX/Plugins/" + bundle name + ".ofx.bundle/Contents/Resources/presets".
    static std::string getFactoryPresetDirectory(const std::string& bundleName);

    // Copies a bundle's factory presets into the user directory, never
    // replacing a file that is already there. Each copy appears complete or
    // not at all (a temporary file, then a link that cannot replace).
    static void installFactoryPresets(const std::string& bundlePath, const std::string& effectName);

    // Checks a name typed by the user: a name, never a path. Refuses the
    // empty name and one of blanks only, "/" and "\\", a leading ".", "..",
    // control characters and names longer than MAX_PRESET_NAME_BYTES;
    // "look.xml" becomes "look".
    static PresetNameCheck checkPresetName(const std::string& entered);
    // The checked name's file in a user preset directory. An empty
    // directory (no home directory known) is refused with a message.
    static PresetLocation presetLocation(const std::string& userDirectory, const std::string& entered);

    // Local time as "%Y-%m-%dT%H:%M:%S".
    static std::string getCurrentTimestamp();
    // "double" -> "float", "color" -> "vec3", "color_rgba" -> "vec4", others unchanged.
    static std::string getTypeString(const std::string& declaredType);
    // Fields as a line reader sees them: "a,,b" gives a, "", b; a trailing
    // delimiter adds no field; the empty text gives none.
    static std::vector<std::string> splitString(const std::string& text, char delimiter);

    // True when stat succeeds (directories count).
    static bool fileExists(const std::string& path);
    // mkdir (0755) of every prefix ending in "/" and of the whole path;
    // true when the path exists afterwards.
    static bool createDirectoryRecursive(const std::string& path);
    // Byte copy, destination truncated; false when either side fails.
    static bool copyFile(const std::string& source, const std::string& destination);
    // Entry names except "." and "..", unsorted; empty when unreadable.
    static std::vector<std::string> listDirectory(const std::string& directory);
    static bool endsWith(const std::string& text, const std::string& suffix);
};
