/*
 * Builds overlays from effect definitions, or takes ready-made ones, and routes each viewer event
 * to them. Drawing goes to every overlay in list order. A pen-down is offered from the last
 * overlay to the first, and the one that accepts it becomes activeOverlay, which alone receives
 * later motion and pen-up until its drag ends. Every pen event first checks the "show_overlays"
 * switch and cancels open drags when it is off. Tap keys are separate from the pen path: they only
 * write keyframes, rate-limited per tap through lastTapPress.
 */
#include "overlays/OverlayManager.h"

#include <exception>

#include "overlays/EllipseOverlay.h"
#include "overlays/LineOverlay.h"
#include "ofxKeySyms.h"
#include "overlays/OverlayLog.h"
#include "overlays/PointOverlay.h"
#include "overlays/RadiusOverlay.h"
#include "overlays/Scale2DOverlay.h"
#include "overlays/VSliderOverlay.h"
#include "overlays/VectorOverlay.h"

namespace OFX {
namespace {

using Def = XMLEffectDefinition::OverlayDef;

// A second press of the same tap key within this is swallowed.
constexpr auto TAP_DEBOUNCE = std::chrono::milliseconds(149);

// Maps a definition's type to a concrete overlay. Only the fields that type uses are passed on.
// Qualifier and unknown types give null, which callers treat as "no overlay".
std::unique_ptr<OverlayBase> makeOverlay(EffectAccess* effect, const Def& d) {
    Logger& log = Logger::getInstance();
    switch (d.type) {
        case Def::TYPE_POINT:
            log.logMessage(LOG_INFO, "Created PointOverlay for param '%s' with style '%s'", d.param.c_str(),
                           d.style.c_str());
            return std::make_unique<PointOverlay>(effect, d.param, PointOverlay::parseStyle(d.style));
        case Def::TYPE_RADIUS:
            log.logMessage(LOG_INFO, "Created RadiusOverlay for param '%s' with center '%s'", d.param.c_str(),
                           d.center.c_str());
            return std::make_unique<RadiusOverlay>(effect, d.param, d.center);
        case Def::TYPE_SCALE2D:
            log.logMessage(LOG_INFO, "Created Scale2DOverlay for param '%s' with center '%s'", d.param.c_str(),
                           d.center.c_str());
            return std::make_unique<Scale2DOverlay>(effect, d.param, d.center);
        case Def::TYPE_VSLIDER:
            log.logMessage(LOG_INFO, "Created VSliderOverlay for param '%s' at x=%.2f", d.param.c_str(),
                           static_cast<double>(d.fixedX));
            return std::make_unique<VSliderOverlay>(effect, d.param, d.fixedX);
        case Def::TYPE_VECTOR:
            log.logMessage(LOG_INFO, "Created VectorOverlay for direction '%s' from center '%s'", d.direction.c_str(),
                           d.center.c_str());
            return std::make_unique<VectorOverlay>(effect, d.direction, d.center, d.magnitude, d.fixedMagnitude);
        case Def::TYPE_ELLIPSE:
            log.logMessage(LOG_INFO, "Created EllipseOverlay for param '%s' with center '%s'", d.param.c_str(),
                           d.center.c_str());
            return std::make_unique<EllipseOverlay>(effect, d.param, d.center);
        case Def::TYPE_LINE:
            log.logMessage(LOG_INFO, "Created LineOverlay for center '%s' with angle '%s'", d.center.c_str(),
                           d.angle.c_str());
            return std::make_unique<LineOverlay>(effect, d.center, d.angle);
        case Def::TYPE_QUALIFIER:
            log.logMessage(LOG_INFO, "QualifierOverlay not yet implemented for param '%s'", d.param.c_str());
            return nullptr;
        default:
            log.logMessage(LOG_ERROR, "Unknown overlay type %d for param '%s'", d.type, d.param.c_str());
            return nullptr;
    }
}

}  // namespace

// Keys 1-4 and F1-F4 map to taps 1-4 by their offset from the first key of each range; for
// example, F3 gives 3. Both ranges must be contiguous in the key symbol table for this to hold.
int keyToTapIdx(int keySymbol) {
    if (keySymbol >= kOfxKey_1 && keySymbol <= kOfxKey_4) return keySymbol - kOfxKey_1 + 1;
    if (keySymbol >= kOfxKey_F1 && keySymbol <= kOfxKey_F4) return keySymbol - kOfxKey_F1 + 1;
    return -1;
}

// Settings shared by all overlay kinds are applied after construction, so makeOverlay stays
// per-type. Colour, label and visibility are set only when the definition gives them, leaving the
// overlay's own defaults otherwise.
std::unique_ptr<OverlayBase> OverlayManager::createOverlay(EffectAccess* effect, const Def& definition,
                                                           XMLEffectDefinition::OverlayCoordSystem coordSystem) {
    std::unique_ptr<OverlayBase> overlay = makeOverlay(effect, definition);
    if (!overlay) return nullptr;
    overlay->setCoordSystem(coordSystem);
    if (definition.color.specified)
        overlay->setColor(OverlayColor(definition.color.r, definition.color.g, definition.color.b));
    if (!definition.label.empty()) overlay->setLabel(definition.label);
    if (!definition.visibleWhen.empty()) overlay->setVisibleWhen(definition.visibleWhen);
    return overlay;
}

// Definitions without an overlay are dropped here, so overlays holds only real overlays and its
// size can be smaller than the definitions count.
OverlayManager::OverlayManager(EffectAccess* effect, const std::vector<Def>& definitions,
                               XMLEffectDefinition::OverlayCoordSystem coordSystem)
    : effect(effect), coordSystem(coordSystem) {
    for (const Def& definition : definitions)
        if (auto overlay = createOverlay(effect, definition, coordSystem)) overlays.push_back(std::move(overlay));
    Logger::getInstance().logMessage(LOG_INFO, "OverlayManager created with %zu overlays", overlays.size());
}

OverlayManager::OverlayManager(EffectAccess* effect, std::vector<std::unique_ptr<OverlayBase>> overlays,
                               Options options)
    : effect(effect), overlays(std::move(overlays)), options(options) {}

// `on` starts true and is returned only when readBool succeeds. With no effect or no readable
// switch, overlays stay on.
bool OverlayManager::areOverlaysEnabled(double time) const {
    bool on = true;
    return effect == nullptr || !effect->readBool("show_overlays", time, on) || on;
}

// Cancels only the overlay being followed, then stops following it.
void OverlayManager::forgetActiveOverlay() {
    if (activeOverlay != nullptr) activeOverlay->cancelDrag();
    activeOverlay = nullptr;
}

// Walks every overlay, not just activeOverlay, so a drag is also ended when the manager had
// already stopped following that overlay.
void OverlayManager::closeOpenDrags() {
    for (auto& overlay : overlays)
        if (overlay->isDragging()) overlay->cancelDrag();
    activeOverlay = nullptr;
}

// Returns false, meaning nothing drawn, when the monitor is shown, when overlays are switched off,
// or when there are no overlays.
bool OverlayManager::draw(DrawTarget* target, const OverlayDrawEvent& event) {
    if (target == nullptr) return false;
    if (effect != nullptr && effect->monitorShown()) return false;
    if (!areOverlaysEnabled(event.time)) {
        closeOpenDrags();
        return false;
    }
    for (auto& overlay : overlays) overlay->draw(target, event);
    return !overlays.empty();
}

bool OverlayManager::penDown(const OverlayPenEvent& event) {
    // A click consumed by the monitor never reaches the overlays.
    if (effect != nullptr && effect->handleMonitorClick(event.penPosition, event.time)) return true;
    if (!areOverlaysEnabled(event.time)) {
        closeOpenDrags();
        return false;
    }
    // A pen-down while a drag still runs means its pen-up was lost.
    forgetActiveOverlay();
    // Overlays are drawn in list order, so the last one is on top; searching in reverse gives the
    // topmost overlay the first chance at the pen.
    for (auto it = overlays.rbegin(); it != overlays.rend(); ++it) {
        if ((*it)->penDown(event)) {
            activeOverlay = it->get();
            return true;
        }
    }
    return false;
}

// Only activeOverlay gets motion. Once its drag ends, during this call or before it, the manager
// stops following it, so later motion is not routed there.
bool OverlayManager::penMotion(const OverlayPenEvent& event) {
    if (!areOverlaysEnabled(event.time)) {
        closeOpenDrags();
        return false;
    }
    if (activeOverlay == nullptr) return false;
    if (activeOverlay->isDragging()) {
        const bool used = activeOverlay->penMotion(event);
        if (!activeOverlay->isDragging()) activeOverlay = nullptr;
        return used;
    }
    activeOverlay = nullptr;
    return false;
}

// Whether or not the overlay used the pen-up, the manager stops following it.
bool OverlayManager::penUp(const OverlayPenEvent& event) {
    if (!areOverlaysEnabled(event.time)) {
        closeOpenDrags();
        return false;
    }
    if (activeOverlay == nullptr) return false;
    const bool used = activeOverlay->penUp(event);
    forgetActiveOverlay();
    return used;
}

// Tap keys are consumed whenever tap keys are enabled and there is an effect, even when the press
// is debounced, the track is missing, or the write throws. This keeps the host from also acting on
// them.
bool OverlayManager::keyDown(const OverlayKeyEvent& event) {
    const int tap = keyToTapIdx(event.keySymbol);
    if (!options.tapKeys || effect == nullptr || tap < 0) return false;
    // tap is 1-4 here, so index tap-1 is 0-3 within the four slots.
    auto& last = lastTapPress[static_cast<std::size_t>(tap - 1)];
    const auto gap = event.when - last;
    // The gap is measured from the last accepted press, since `last` is updated only below. With
    // accepted presses at 0 and 100 ms, the second is swallowed; a press at 200 ms is accepted.
    if (gap <= TAP_DEBOUNCE) return true;
    last = event.when;
    // For example, key 2 or F2 writes "audio_tap_track_2".
    const std::string track = "audio_tap_track_" + std::to_string(tap);
    try {
        if (effect->hasDouble(track)) {
            // When an edit block can be opened, the write is grouped under "Tap"; otherwise it is
            // written without one.
            if (effect->beginEditBlock("Tap")) {
                effect->writeDoubleAtTime(track, event.time, 1.0);
                effect->endEditBlock();
            } else {
                effect->writeDoubleAtTime(track, event.time, 1.0);
            }
            effect->recordTapLivePress(tap - 1, event.time);
            Logger::getInstance().logMessage(
                LOG_ERROR, "Tap %d: keyframe at t=%.3f (gap=%dms)", tap, event.time,
                static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(gap).count()));
        }
    } catch (const std::exception& e) {
        Logger::getInstance().logMessage(LOG_ERROR, "Tap %d exception: %s", tap, e.what());
    }
    return true;
}

// Key-up of a tap key is claimed under the same conditions as key-down, so the host sees neither
// half.
bool OverlayManager::keyUp(const OverlayKeyEvent& event) {
    return options.tapKeys && effect != nullptr && keyToTapIdx(event.keySymbol) > 0;
}

bool OverlayManager::keyRepeat(const OverlayKeyEvent& event) { return keyUp(event); }

}  // namespace OFX
