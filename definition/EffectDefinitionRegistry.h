#pragma once
// Process-wide table from effect name to parsed definition. Entries are not
// owned: their owners (the factory) keep them alive for the whole process.
// Every operation is safe from any thread.

#include <string>

class XMLEffectDefinition;

class EffectDefinitionRegistry {
  public:
    // Stores (or replaces) the entry for effectName. A null definition is
    // logged at ERROR and ignored.
    static void registerDefinition(const std::string& effectName, const XMLEffectDefinition* definition);
    // The stored definition, or null when there is none.
    static const XMLEffectDefinition* getDefinition(const std::string& effectName);
    // Forgets every entry; the definitions themselves are untouched.
    static void clear();
};
