#pragma once
// Describe-time options of the two preset dropdowns, read from the factory
// and user preset folders, so that hosts that keep describe-time options
// show the presets from the start.

#include <string>

#include "ofxsParam.h"

// Replaces the options of both descriptors with the preset layout (see
// presets/PresetChoices.h); hides the factory dropdown when there are no
// factory presets. definitionPath names the bundle (its file name without
// the extension). Never throws; on a failure the descriptors keep what was
// appended so far.
void prePopulatePresetChoices(OFX::ChoiceParamDescriptor& factoryChoice, OFX::ChoiceParamDescriptor& userChoice,
                              const std::string& effectName, const std::string& definitionPath);
