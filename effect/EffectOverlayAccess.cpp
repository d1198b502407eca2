#include "effect/EffectOverlayAccess.h"

#include <exception>

#include "audio/AudioMonitor.h"
#include "core/Logger.h"
#include "effect/EffectAudioHost.h"
#include "effect/GenericEffect.h"

namespace {

// The name of the undo step a monitor click makes.
constexpr const char* MONITOR_EDIT_BLOCK = "Audio monitor";

// The "Source" clip's region of definition at time; false without the clip,
// when the host fails, or for a region without area.
bool sourceRegion(GenericEffect& effect, double time, OfxRectD& rod) {
    try {
        OFX::Clip* source = effect.getClip("Source");
        if (!source) return false;
        rod = source->getRegionOfDefinition(time);
        return rod.x2 > rod.x1 && rod.y2 > rod.y1;
    } catch (...) {
        return false;
    }
}

void writeEdits(OFX::EffectAccess& access, AudioHostControls& host, const std::vector<MonitorEdit>& edits) {
    if (edits.empty()) return;
    const bool block = access.beginEditBlock(MONITOR_EDIT_BLOCK);
    for (const MonitorEdit& edit : edits) host.writeValue(edit.name, edit.value);  // failures: the click stays handled
    if (block) access.endEditBlock();
}

}  // namespace

EffectOverlayAccess::EffectOverlayAccess(GenericEffect& effect) : OFX::EffectParamAccess(&effect), effect(effect) {}

bool EffectOverlayAccess::monitorShown() { return effect.getPublishedMonitor().showMonitor != 0; }

bool EffectOverlayAccess::handleMonitorClick(const OfxPointD& penPosition, double time) {
    const AudioVisualizerData record = effect.getPublishedMonitor();
    if (record.showMonitor == 0) return false;
    OfxRectD rod{};
    if (!sourceRegion(effect, time, rod)) return false;
    double u = 0.0, t = 0.0;
    if (!monitorCoordinates(penPosition.x, penPosition.y, rod.x1, rod.y1, rod.x2, rod.y2, u, t)) return false;
    try {
        EffectAudioHost host(effect);
        const MonitorClickResult click = ::handleMonitorClick(u, t, record, effect.getVizSelectedRoute(), host);
        if (!click.handled) return false;
        // Selected before the writes, so that the render they cause shows it.
        if (click.selectSlot >= 0) effect.setVizSelectedRoute(click.selectSlot);
        writeEdits(*this, host, click.edits);
    } catch (const std::exception& e) {
        Logger::getInstance().logMessage(LOG_ERROR, "Audio monitor click failed: %s", e.what());
    } catch (...) {
        Logger::getInstance().logMessage(LOG_ERROR, "Audio monitor click failed: %s", "unknown exception");
    }
    return true;
}

void EffectOverlayAccess::recordTapLivePress(int tapIndex, double time) {
    effect.getAudioReactivity().recordTapLivePress(tapIndex, time);
}
