#pragma once
// The text of a preset file, built from values and the effect definition.

#include <string>

#include "presets/PresetManager.h"

// The complete file text; created is the "created" stamp.
std::string presetDocumentText(const std::string& effectName, const std::string& version, const std::string& created,
                               const PresetValues& values, const XMLEffectDefinition& definition);
