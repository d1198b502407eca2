/*
 * Ties an effect instance's registry entry to an object's lifetime: the constructors add the
 * instance under its ImageEffect address and the destructor removes it, which closes open drags
 * first.
 */
#include "overlays/OverlayInstanceRegistration.h"

#include <exception>
#include <memory>
#include <utility>

#include "overlays/EffectParamAccess.h"
#include "overlays/OverlayInstanceRegistry.h"
#include "overlays/OverlayLog.h"

namespace OFX {

// The registry keys an instance by its ImageEffect address: the address the
// support layer hands each interact.
OverlayInstanceRegistration::OverlayInstanceRegistration(ImageEffect* effect)
    : OverlayInstanceRegistration(effect, std::make_shared<EffectParamAccess>(effect)) {}

OverlayInstanceRegistration::OverlayInstanceRegistration(ImageEffect* effect, std::shared_ptr<EffectAccess> access)
    : effect(effect) {
    // A null access falls back to the default parameter access, so the entry always holds an
    // access object.
    if (!access) access = std::make_shared<EffectParamAccess>(effect);
    OverlayInstanceRegistry::process().addInstance(effect, std::move(access));
}

OverlayInstanceRegistration::~OverlayInstanceRegistration() {
    // Exceptions are caught and logged because a destructor that throws during stack unwinding
    // terminates the process.
    try {
        OverlayInstanceRegistry::process().removeInstance(effect);
    } catch (const std::exception& e) {
        Logger::getInstance().logMessage(LOG_ERROR, "Overlay: removing an instance failed: %s", e.what());
    } catch (...) {
        Logger::getInstance().logMessage(LOG_ERROR, "Overlay: removing an instance failed");
    }
}

}  // namespace OFX
