#pragma once
// An ellipse around a centre with radii (fractions of the image's smaller side) dragged at its right and top points.

#include "overlays/OverlayBase.h"

namespace OFX {

class EllipseOverlay : public OverlayBase {
  public:
    EllipseOverlay(EffectAccess* effect, const std::string& radiiParam, const std::string& centerParam);

    bool draw(DrawTarget* target, const OverlayDrawEvent& event) override;
    bool penMotion(const OverlayPenEvent& event) override;
    bool penDown(const OverlayPenEvent& event) override;
    bool penUp(const OverlayPenEvent& event) override;

  private:
    enum DragMode { NONE = 0, RADIUS_X = 1, RADIUS_Y = 2 };
    void resetDragMode() override { mode = NONE; }

    std::string radiiParam;
    std::string centerParam;
    DragMode mode = NONE;
};

}  // namespace OFX
