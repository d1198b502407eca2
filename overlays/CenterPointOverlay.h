#pragma once
// The centre point of effects without an overlay section but with a 2D
// parameter named "center": a cross and a circle at the point, dragged
// anywhere within 15 canonical units. The parameter is read and written as
// UV directly, whatever coordinate system the definition names, and a drag
// writes at every motion without an edit block of its own.

#include "overlays/OverlayBase.h"

namespace OFX {

class CenterPointOverlay : public OverlayBase {
  public:
    static constexpr const char* PARAM_NAME = "center";

    explicit CenterPointOverlay(EffectAccess* effect) : OverlayBase(effect) {}

    bool draw(DrawTarget* target, const OverlayDrawEvent& event) override;
    bool penMotion(const OverlayPenEvent& event) override;
    bool penDown(const OverlayPenEvent& event) override;
    bool penUp(const OverlayPenEvent& event) override;

  private:
    OfxPointD centre(double time) const;
};

}  // namespace OFX
