#pragma once
// The overlay interact the host creates for each viewer of an instance, and
// its descriptor. The interact turns the host's action arguments into overlay
// events and hands them to its session on the instance (OverlayInstanceRegistry).
//
// The factory attaches the descriptor at describe time:
//   desc.setOverlayInteractDescriptor(OFX::makeGenericOverlayDescriptor());
// and each instance registers itself for the lifetime of its interacts:
//   OverlayInstanceRegistry::process().addInstance(this, std::make_shared<EffectParamAccess>(this));
//   ... removeInstance(this) first thing in its destructor.

#include <memory>

#include "ofxsInteract.h"
#include "overlays/OverlayInstanceRegistry.h"

namespace OFX {

class GenericOverlayInteract : public OverlayInteract {
  public:
    GenericOverlayInteract(OfxInteractHandle handle, ImageEffect* effect);
    ~GenericOverlayInteract() override;

    bool draw(const DrawArgs& args) override;
    bool penMotion(const PenArgs& args) override;
    bool penDown(const PenArgs& args) override;
    bool penUp(const PenArgs& args) override;
    bool keyDown(const KeyArgs& args) override;
    bool keyUp(const KeyArgs& args) override;
    bool keyRepeat(const KeyArgs& args) override;

  private:
    OverlaySession session;
};

class GenericOverlayDescriptor
    : public DefaultEffectOverlayDescriptor<GenericOverlayDescriptor, GenericOverlayInteract> {};

// The descriptor the factory attaches for a definition's overlays (or for
// monitor clicks and tap keys alone).
EffectOverlayDescriptor* makeGenericOverlayDescriptor();

// The manager for the definitions registered under the active effect name;
// null (logged) while nothing is registered under it.
std::unique_ptr<OverlayManager> makeRegisteredOverlayManager(EffectAccess* effect);

}  // namespace OFX
