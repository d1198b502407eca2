/*
 * Builds the factory: the identifier derived from xmlFilePath goes to the base class with version
 * 1.0, and the embedded XML is parsed into definition, throwing on failure. The debug level is
 * applied, the identifier stored, and the registry is given a pointer to the member definition,
 * not a copy.
 */
#include "plugin/GenericEffectFactory.h"

#include <stdexcept>

#include "definition/EffectDefinitionRegistry.h"
#include "definition/EmbeddedDefinition.h"
#include "core/Logger.h"

GenericEffectFactory::GenericEffectFactory(const std::string& xmlFilePath)
    : OFX::PluginFactoryHelper<GenericEffectFactory>(generatePluginIdentifier(xmlFilePath, PLUGIN_ID_PREFIX), 1, 0),
      xmlFilePath(xmlFilePath) {
    Logger& log = Logger::getInstance();
    log.logMessage("GenericEffectFactory::constructor started");

    if (!definition.parseFromEmbeddedXML(EMBEDDED_XML)) {
        throw std::runtime_error("Failed to parse embedded XML");
    }
    log.logMessage(LOG_INFO, "Loaded XML from embedded binary (release build)");

    const std::string debugLevel = definition.getDebugLevel();
    const DebugLevelSetting debugSetting = definition.getDebugLevelSetting();
    // The log level changes only when the XML sets an explicit level other than None.
    if (debugSetting != DebugLevelSetting::Unset && debugSetting != DebugLevelSetting::None) {
        log.setDebugLevel(debugLevel);
        log.logMessage(LOG_INFO, "Debug level set from XML: %s", debugLevel.c_str());
    }

    pluginIdentifier = generatePluginIdentifier(xmlFilePath, PLUGIN_ID_PREFIX);

    const std::string effectName = definition.getName();
    EffectDefinitionRegistry::registerDefinition(effectName, &definition);
    log.logMessage("Registered XML definition for '%s' with EffectDefinitionRegistry", effectName.c_str());
    log.logMessage("GenericEffectFactory::constructor finishing");
}
