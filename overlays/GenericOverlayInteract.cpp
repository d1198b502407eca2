/*
 * Connects the host's overlay interact to the overlay machinery. Each interact owns an
 * OverlaySession on the process-wide instance registry, turns the host's draw, pen and key
 * arguments into overlay events, and forwards them to it. The session is given
 * makeRegisteredOverlayManager to build its manager, which looks up the definitions and coordinate
 * system registered under the registry's active effect name.
 */
#include "overlays/GenericOverlayInteract.h"

#include "ofxsSupportPrivate.h"
#include "overlays/OverlayDefinitionRegistry.h"
#include "overlays/OverlayLog.h"

namespace OFX {
namespace {

OverlayPenEvent penEvent(const PenArgs& args) { return {args.time, args.pixelScale, args.penPosition}; }

// Key events carry the steady-clock time at which they arrived here, not a time from the host.
OverlayKeyEvent keyEvent(const KeyArgs& args) { return {args.time, args.keySymbol, std::chrono::steady_clock::now()}; }

}  // namespace

std::unique_ptr<OverlayManager> makeRegisteredOverlayManager(EffectAccess* effect) {
    const OverlayDefinitionRegistry& registry = OverlayDefinitionRegistry::getInstance();
    const std::string& name = registry.getActiveEffect();
    // Null means nothing is registered under the active name; it is logged and handed back as a
    // null manager.
    const auto* definitions = registry.getOverlays(name);
    if (definitions == nullptr) {
        Logger::getInstance().logMessage(LOG_INFO, "No overlay definitions found for effect '%s'", name.c_str());
        return nullptr;
    }
    const auto coordSystem = registry.getCoordSystem(name);
    Logger::getInstance().logMessage(LOG_INFO, "Created OverlayManager with %zu overlay definitions (coordSystem=%d)",
                                     definitions->size(), static_cast<int>(coordSystem));
    return std::make_unique<OverlayManager>(effect, *definitions, coordSystem);
}

GenericOverlayInteract::GenericOverlayInteract(OfxInteractHandle handle, ImageEffect* effect)
    : OverlayInteract(handle, effect),
      session(OverlayInstanceRegistry::process(), effect, &makeRegisteredOverlayManager) {
    Logger::getInstance().logMessage(LOG_INFO, "GenericOverlayInteract constructor");
}

GenericOverlayInteract::~GenericOverlayInteract() {
    Logger::getInstance().logMessage(LOG_INFO, "GenericOverlayInteract destructor");
}

bool GenericOverlayInteract::draw(const DrawArgs& args) {
    // A null draw suite or context gives a null target, which goes on to the session as it is.
    std::unique_ptr<DrawTarget> target = makeDrawSuiteTarget(Private::gDrawSuite, args.context);
    return session.draw(target.get(), OverlayDrawEvent{args.time, args.pixelScale});
}

bool GenericOverlayInteract::penMotion(const PenArgs& args) { return session.penMotion(penEvent(args)); }
bool GenericOverlayInteract::penDown(const PenArgs& args) { return session.penDown(penEvent(args)); }
bool GenericOverlayInteract::penUp(const PenArgs& args) { return session.penUp(penEvent(args)); }
bool GenericOverlayInteract::keyDown(const KeyArgs& args) { return session.keyDown(keyEvent(args)); }
bool GenericOverlayInteract::keyUp(const KeyArgs& args) { return session.keyUp(keyEvent(args)); }
bool GenericOverlayInteract::keyRepeat(const KeyArgs& args) { return session.keyRepeat(keyEvent(args)); }

// A new descriptor object on every call.
EffectOverlayDescriptor* makeGenericOverlayDescriptor() { return new GenericOverlayDescriptor(); }

}  // namespace OFX
