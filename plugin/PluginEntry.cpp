// The hook through which the support library asks for the bundle's factories
// the first time the host calls OfxGetNumberOfPlugins or OfxGetPlugin.

#include <exception>
#include <string>

#include "ofxsImageEffect.h"
#include "plugin/EffectNameText.h"
#include "definition/EmbeddedDefinition.h"
#include "plugin/GenericEffectFactory.h"
#include "core/Logger.h"

namespace {

// The one factory; never destroyed, so the definition it owns (and the
// registry's pointer to it) stays valid until the process ends.
GenericEffectFactory* s_factory = nullptr;

}  // namespace

namespace OFX {
namespace Plugin {

// Never throws: the entry points that call this are on the host's side of a C
// boundary. A factory that cannot be built leaves the bundle reporting no
// plug-ins, with the reason in the log.
void getPluginIDs(OFX::PluginFactoryArray& ids) {
    Logger& log = Logger::getInstance();
    try {
        const std::string effectName = stripEffectNameQuotes(EFFECT_NAME);
        log.setDebugLevel(LOG_INFO);
        log.setEffectName(effectName);
        log.logMessage(LOG_INFO, "Creating factory for effect: %s", EFFECT_NAME);
        log.logMessage(LOG_INFO, "XML path: %s", XML_FILE_PATH);

        if (s_factory == nullptr) {
            s_factory = new GenericEffectFactory(XML_FILE_PATH);
        }
        ids.push_back(s_factory);
    } catch (const std::exception& e) {
        log.logMessage(LOG_ERROR, "Could not create the effect factory: %s. The plug-in offers no effects.", e.what());
        log.flush();
    } catch (...) {
        log.logMessage(LOG_ERROR,
                       "Could not create the effect factory (unknown exception). The plug-in offers no effects.");
        log.flush();
    }
}

}  // namespace Plugin
}  // namespace OFX
