/*
 * Keeps overlay definitions per effect name in a map inside a singleton that is never destroyed.
 * Lookups of a name never registered return null or the uv system rather than failing, and the
 * active effect name is stored alongside for interacts to read.
 */
#include "overlays/OverlayDefinitionRegistry.h"

#include "core/Logger.h"

namespace OFX {

OverlayDefinitionRegistry& OverlayDefinitionRegistry::getInstance() {
    // Never deleted, so no destructor order at exit can leave callers with a destroyed registry.
    static OverlayDefinitionRegistry* instance = new OverlayDefinitionRegistry();  // lives until process exit
    return *instance;
}

void OverlayDefinitionRegistry::registerOverlays(const std::string& effectName,
                                                 const std::vector<XMLEffectDefinition::OverlayDef>& overlays,
                                                 XMLEffectDefinition::OverlayCoordSystem coordSystem) {
    // operator[] creates the entry when absent; the two assignments overwrite both fields when
    // present.
    OverlayConfig& config = configs[effectName];
    config.overlays = overlays;
    config.coordSystem = coordSystem;
    Logger::getInstance().logMessage(LOG_INFO, "Registered %zu overlays for effect '%s' (coordSystem=%d)",
                                     overlays.size(), effectName.c_str(), static_cast<int>(coordSystem));
}

const std::vector<XMLEffectDefinition::OverlayDef>* OverlayDefinitionRegistry::getOverlays(
    const std::string& effectName) const {
    auto it = configs.find(effectName);
    // The pointer refers into the map entry, so its contents change if the same name is registered
    // again.
    return it == configs.end() ? nullptr : &it->second.overlays;
}

XMLEffectDefinition::OverlayCoordSystem OverlayDefinitionRegistry::getCoordSystem(const std::string& effectName) const {
    auto it = configs.find(effectName);
    return it == configs.end() ? XMLEffectDefinition::COORD_UV : it->second.coordSystem;
}

}  // namespace OFX
