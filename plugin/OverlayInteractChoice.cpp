/*
 * Picks at most one overlay interact, in priority order: the definition's own overlays, then a
 * "vec2" parameter named "center", then audio-reactive effects. It picks none when the host does
 * not support overlays.
 */
#include "plugin/OverlayInteractChoice.h"

OverlayInteractChoice chooseOverlayInteract(const XMLEffectDefinition& definition, const HostCapabilities& host) {
    OverlayInteractChoice choice;
    choice.hasXmlOverlays = !definition.getOverlays().empty();
    if (!choice.hasXmlOverlays) {
        for (const auto& param : definition.getParameters()) {
            if (param.name == "center" && param.kind == ParamType::Vec2) {
                choice.hasCenterParam = true;
                break;
            }
        }
    }
    // The has* flags are filled before this check, so they describe the definition even when the
    // host offers no overlays.
    if (!host.supportsOverlays) return choice;

    if (choice.hasXmlOverlays) {
        choice.kind = OverlayInteractKind::XmlOverlays;
    } else if (choice.hasCenterParam) {
        choice.kind = OverlayInteractKind::CenterPoint;
    } else if (definition.hasAudioReactive()) {
        choice.kind = OverlayInteractKind::AudioVisualizer;
    }
    return choice;
}
