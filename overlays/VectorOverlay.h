#pragma once
// An arrow from a centre in a direction (degrees), of a bound or fixed length (a fraction of the image's smaller side).

#include "overlays/OverlayBase.h"

namespace OFX {

class VectorOverlay : public OverlayBase {
  public:
    VectorOverlay(EffectAccess* effect, const std::string& directionParam, const std::string& centerParam,
                  const std::string& magnitudeParam, float fixedMagnitude);

    bool draw(DrawTarget* target, const OverlayDrawEvent& event) override;
    bool penMotion(const OverlayPenEvent& event) override;
    bool penDown(const OverlayPenEvent& event) override;
    bool penUp(const OverlayPenEvent& event) override;

  private:
    std::string directionParam;
    std::string centerParam;
    std::string magnitudeParam;
    float fixedMagnitude;
};

}  // namespace OFX
