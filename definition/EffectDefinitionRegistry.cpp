/*
 * Keeps a process-wide map from effect name to a definition pointer it does not own, with every
 * access under one mutex. Registering an existing name replaces its entry, and clear() drops only
 * the pointers.
 */
#include "definition/EffectDefinitionRegistry.h"

#include <mutex>
#include <unordered_map>

#include "core/Logger.h"

namespace {
std::unordered_map<std::string, const XMLEffectDefinition*> g_definitions;
std::mutex g_registryMutex;
}  // namespace

void EffectDefinitionRegistry::registerDefinition(const std::string& effectName,
                                                  const XMLEffectDefinition* definition) {
    if (definition == nullptr) {
        Logger::getInstance().logMessage(
            LOG_ERROR, "EffectDefinitionRegistry::registerDefinition called with null definition for %s",
            effectName.c_str());
        return;
    }
    {
        std::lock_guard<std::mutex> lock(g_registryMutex);
        // operator[] inserts or overwrites. The log call after it runs outside the lock.
        g_definitions[effectName] = definition;
    }
    Logger::getInstance().logMessage("EffectDefinitionRegistry registered definition for '%s'", effectName.c_str());
}

const XMLEffectDefinition* EffectDefinitionRegistry::getDefinition(const std::string& effectName) {
    std::lock_guard<std::mutex> lock(g_registryMutex);
    auto it = g_definitions.find(effectName);
    // Returns the stored pointer; nothing here keeps the definition alive beyond what its owner
    // does.
    return it == g_definitions.end() ? nullptr : it->second;
}

void EffectDefinitionRegistry::clear() {
    std::lock_guard<std::mutex> lock(g_registryMutex);
    g_definitions.clear();
}
