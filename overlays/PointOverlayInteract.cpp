/*
 * Connects the host's interact callbacks for centre-point-only effects to an OverlaySession. The
 * session is created from the process-wide OverlayInstanceRegistry with makeCenterPointManager as
 * its factory. Each pen callback converts the host arguments to an OverlayPenEvent and passes it
 * to the session; motion and pen-up request a redraw when the session used them.
 */
#include "overlays/PointOverlayInteract.h"

#include "ofxsSupportPrivate.h"
#include "overlays/CenterPointOverlay.h"
#include "overlays/OverlayLog.h"

namespace OFX {
namespace {

// Copies only time, pixel scale and pen position; nothing else in the host arguments is passed on.
OverlayPenEvent penEvent(const PenArgs& args) { return {args.time, args.pixelScale, args.penPosition}; }

}  // namespace

std::unique_ptr<OverlayManager> makeCenterPointManager(EffectAccess* effect) {
    std::vector<std::unique_ptr<OverlayBase>> overlays;
    overlays.push_back(std::make_unique<CenterPointOverlay>(effect));
    OverlayManager::Options options;
    // With tap keys off, the manager claims no keys, so they stay with the host.
    options.tapKeys = false;
    return std::make_unique<OverlayManager>(effect, std::move(overlays), options);
}

PointOverlayInteract::PointOverlayInteract(OfxInteractHandle handle, ImageEffect* effect)
    : OverlayInteract(handle, effect), session(OverlayInstanceRegistry::process(), effect, &makeCenterPointManager) {
    Logger::getInstance().logMessage(LOG_INFO, "PointOverlayInteract constructor");
}

PointOverlayInteract::~PointOverlayInteract() {
    Logger::getInstance().logMessage(LOG_INFO, "PointOverlayInteract destructor");
}

bool PointOverlayInteract::draw(const DrawArgs& args) {
    // The target can be null when the host has no draw suite; the manager then draws nothing.
    std::unique_ptr<DrawTarget> target = makeDrawSuiteTarget(Private::gDrawSuite, args.context);
    return session.draw(target.get(), OverlayDrawEvent{args.time, args.pixelScale});
}

bool PointOverlayInteract::penMotion(const PenArgs& args) {
    const bool used = session.penMotion(penEvent(args));
    if (used) requestRedraw();
    return used;
}

bool PointOverlayInteract::penDown(const PenArgs& args) { return session.penDown(penEvent(args)); }

bool PointOverlayInteract::penUp(const PenArgs& args) {
    const bool used = session.penUp(penEvent(args));
    if (used) requestRedraw();
    return used;
}

void PointOverlayInteract::gainFocus(const FocusArgs& /*args*/) { requestRedraw(); }

void PointOverlayInteract::loseFocus(const FocusArgs& /*args*/) {
    // Losing focus can leave the pen-up unsent, so the open drag is ended here.
    session.closeOpenDrags();
    requestRedraw();
}

EffectOverlayDescriptor* makePointOverlayDescriptor() { return new PointOverlayDescriptor(); }

}  // namespace OFX
