#pragma once
// Which overlay interact, if any, an effect offers the host's viewer. The
// choice depends on the definition and on whether the host supports overlay
// interacts at all.

#include "definition/XMLEffectDefinition.h"
#include "plugin/HostCapabilities.h"

enum class OverlayInteractKind {
    None,
    XmlOverlays,     // the definition's own overlays
    CenterPoint,     // a draggable point for a "vec2" parameter named "center"
    AudioVisualizer  // no overlays, but audio monitor clicks and tap keys
};

struct OverlayInteractChoice {
    bool hasXmlOverlays = false;
    bool hasCenterParam = false;  // only looked for when there are no XML overlays
    OverlayInteractKind kind = OverlayInteractKind::None;
};

OverlayInteractChoice chooseOverlayInteract(const XMLEffectDefinition& definition, const HostCapabilities& host);
