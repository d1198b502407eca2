// Which input clips are declared masks.

#include <algorithm>
#include <cctype>

#include "plugin/XMLInputManager.h"

// isMask has three states: 1 and 0 decide outright, and any other value falls back to the name
// containing mask or matte in any case. Example: AlphaMatte counts as a mask.
bool XMLInputManager::isMaskClip(const XMLEffectDefinition::InputDef& input) {
    if (input.isMask == 1) return true;
    if (input.isMask == 0) return false;
    std::string lower = input.name;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower.find("mask") != std::string::npos || lower.find("matte") != std::string::npos;
}
