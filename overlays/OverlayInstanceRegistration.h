#pragma once
// An effect instance's place in OverlayInstanceRegistry::process(), held for
// the instance's lifetime: made when the instance is built, it lets the
// interacts on the instance reach its parameters; destroyed, it closes their
// open drags and no overlay of the instance is called again.
//
//   class MyEffect : public OFX::ImageEffect {
//       ...
//       OFX::OverlayInstanceRegistration overlayRegistration{this};  // last member
//   };
//
// The overlays reach the instance through an EffectParamAccess on it, or
// through the access given, which may answer more (the audio monitor, tap
// presses).

#include <memory>

namespace OFX {

class ImageEffect;
class EffectAccess;

class OverlayInstanceRegistration {
  public:
    explicit OverlayInstanceRegistration(ImageEffect* effect);
    OverlayInstanceRegistration(ImageEffect* effect, std::shared_ptr<EffectAccess> access);
    ~OverlayInstanceRegistration();
    OverlayInstanceRegistration(const OverlayInstanceRegistration&) = delete;
    OverlayInstanceRegistration& operator=(const OverlayInstanceRegistration&) = delete;

  private:
    ImageEffect* effect;
};

}  // namespace OFX
