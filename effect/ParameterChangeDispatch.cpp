// Parameter changes reported by the host. The effect's own parameters need
// no reaction (their values are read at render time); the framework controls
// (presets, help, audio file and tool, cache flush) are dispatched here once
// their handlers exist. Until then every change is logged and passed to the
// base class.

#include "effect/GenericEffect.h"
#include "core/Logger.h"

void GenericEffect::changedParam(const OFX::InstanceChangedArgs& args, const std::string& paramName) {
    Logger::getInstance().logMessage(LOG_INFO, "changedParam called: paramName='%s'", paramName.c_str());
    // Framework control dispatch (presets, help pages, audio, flush_cache)
    // goes here, before the fall-through to the base.
    try {
        OFX::ImageEffect::changedParam(args, paramName);
    } catch (...) {}
}
