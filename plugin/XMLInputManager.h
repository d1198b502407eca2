#pragma once
// Declares the effect's clips from its definition: one RGBA input clip per
// definition input, then "Output". Holds no state.

#include <map>
#include <string>

#include "definition/XMLEffectDefinition.h"
#include "ofxsImageEffect.h"

class XMLInputManager {
  public:
    XMLInputManager();

    // Declares every input clip, then "Output", recording each input's border
    // mode under its clip name. False (with an ERROR line) as soon as one
    // clip cannot be declared; clips declared before stay declared. Never
    // throws.
    bool createInputs(const XMLEffectDefinition& definition, OFX::ImageEffectDescriptor& desc,
                      std::map<std::string, std::string>& clipBorderModes);
    // As above, also counting the clips the host accepted (a clip whose
    // properties failed included), so that a caller can tell a partial
    // declaration from one that never started.
    bool createInputs(const XMLEffectDefinition& definition, OFX::ImageEffectDescriptor& desc,
                      std::map<std::string, std::string>& clipBorderModes, int& clipsDeclared);

    // Declares one input clip; null (with an ERROR line) on failure. Never
    // throws.
    OFX::ClipDescriptor* createClip(const XMLEffectDefinition::InputDef& input, OFX::ImageEffectDescriptor& desc);

    // Whether the clip is declared a mask: as stated by the definition, else
    // when its name contains "mask" or "matte" in any letter case.
    static bool isMaskClip(const XMLEffectDefinition::InputDef& input);
};
