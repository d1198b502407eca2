#pragma once
// A vertical slider at a fixed horizontal position, from 10 % to 90 % of the image height, for a value from 0 to 1.

#include "overlays/OverlayBase.h"

namespace OFX {

class VSliderOverlay : public OverlayBase {
  public:
    VSliderOverlay(EffectAccess* effect, const std::string& valueParam, float fixedX);

    bool draw(DrawTarget* target, const OverlayDrawEvent& event) override;
    bool penMotion(const OverlayPenEvent& event) override;
    bool penDown(const OverlayPenEvent& event) override;
    bool penUp(const OverlayPenEvent& event) override;

  private:
    std::string valueParam;
    float fixedX;
};

}  // namespace OFX
