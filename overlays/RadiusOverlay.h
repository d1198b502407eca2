#pragma once
// A circle around a centre whose radius, a fraction of the image's smaller side, is dragged at its edge.

#include "overlays/OverlayBase.h"

namespace OFX {

class RadiusOverlay : public OverlayBase {
  public:
    RadiusOverlay(EffectAccess* effect, const std::string& radiusParam, const std::string& centerParam);

    bool draw(DrawTarget* target, const OverlayDrawEvent& event) override;
    bool penMotion(const OverlayPenEvent& event) override;
    bool penDown(const OverlayPenEvent& event) override;
    bool penUp(const OverlayPenEvent& event) override;

  private:
    std::string radiusParam;
    std::string centerParam;
};

}  // namespace OFX
