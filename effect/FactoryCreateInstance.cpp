/*
 * Creates one GenericEffect per host request from the factory's XML path after logging that path;
 * the context argument is not used here.
 */
#include "effect/GenericEffect.h"
#include "plugin/GenericEffectFactory.h"
#include "core/Logger.h"

OFX::ImageEffect* GenericEffectFactory::createInstance(OfxImageEffectHandle handle, OFX::ContextEnum /*context*/) {
    Logger& log = Logger::getInstance();
    log.logMessage("GenericEffectFactory::createInstance called");
    log.logMessage("  Factory XML file: %s", xmlFilePath.c_str());
    return new GenericEffect(handle, xmlFilePath);
}
