#pragma once
// The interact of effects whose only handle is the centre point
// (CenterPointOverlay), and its descriptor. Like GenericOverlayInteract it
// reaches the instance through OverlayInstanceRegistry; keys are left to the
// host, and losing the focus ends a drag.

#include "ofxsInteract.h"
#include "overlays/OverlayInstanceRegistry.h"

namespace OFX {

class PointOverlayInteract : public OverlayInteract {
  public:
    PointOverlayInteract(OfxInteractHandle handle, ImageEffect* effect);
    ~PointOverlayInteract() override;

    bool draw(const DrawArgs& args) override;
    bool penMotion(const PenArgs& args) override;
    bool penDown(const PenArgs& args) override;
    bool penUp(const PenArgs& args) override;
    void gainFocus(const FocusArgs& args) override;
    void loseFocus(const FocusArgs& args) override;

  private:
    OverlaySession session;
};

class PointOverlayDescriptor : public DefaultEffectOverlayDescriptor<PointOverlayDescriptor, PointOverlayInteract> {};

EffectOverlayDescriptor* makePointOverlayDescriptor();

// The manager holding the centre point alone.
std::unique_ptr<OverlayManager> makeCenterPointManager(EffectAccess* effect);

}  // namespace OFX
