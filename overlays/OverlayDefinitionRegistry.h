#pragma once
// Process-wide table through which the overlay definitions registered at
// describe time reach the overlay interacts the host creates later. Written
// during the describe action, before any interact exists, and only read
// afterwards, so it needs no lock of its own.

#include <map>
#include <string>
#include <vector>

#include "definition/XMLEffectDefinition.h"

namespace OFX {

class OverlayDefinitionRegistry {
  public:
    struct OverlayConfig {
        std::vector<XMLEffectDefinition::OverlayDef> overlays;
        XMLEffectDefinition::OverlayCoordSystem coordSystem = XMLEffectDefinition::COORD_UV;
    };

    static OverlayDefinitionRegistry& getInstance();

    // Stores a copy under effectName, replacing an earlier entry.
    void registerOverlays(const std::string& effectName, const std::vector<XMLEffectDefinition::OverlayDef>& overlays,
                          XMLEffectDefinition::OverlayCoordSystem coordSystem);
    // The stored list, or null when nothing is registered under effectName.
    const std::vector<XMLEffectDefinition::OverlayDef>* getOverlays(const std::string& effectName) const;
    // uv when nothing is registered under effectName.
    XMLEffectDefinition::OverlayCoordSystem getCoordSystem(const std::string& effectName) const;

    // The effect whose overlays new interacts use.
    void setActiveEffect(const std::string& effectName) { activeEffect = effectName; }
    const std::string& getActiveEffect() const { return activeEffect; }

    OverlayDefinitionRegistry(const OverlayDefinitionRegistry&) = delete;
    OverlayDefinitionRegistry& operator=(const OverlayDefinitionRegistry&) = delete;

  private:
    OverlayDefinitionRegistry() = default;

    std::map<std::string, OverlayConfig> configs;
    std::string activeEffect;
};

}  // namespace OFX
