#pragma once
// A box of half extents given as fractions of the image size, dragged at its right edge, top edge or top-right corner.
// Its centre parameter is read as UV directly.

#include "overlays/OverlayBase.h"

namespace OFX {

class Scale2DOverlay : public OverlayBase {
  public:
    Scale2DOverlay(EffectAccess* effect, const std::string& scaleParam, const std::string& centerParam);

    bool draw(DrawTarget* target, const OverlayDrawEvent& event) override;
    bool penMotion(const OverlayPenEvent& event) override;
    bool penDown(const OverlayPenEvent& event) override;
    bool penUp(const OverlayPenEvent& event) override;

  private:
    enum DragMode { NONE = 0, X = 1, Y = 2, CORNER = 3 };
    void resetDragMode() override { mode = NONE; }

    std::string scaleParam;
    std::string centerParam;
    DragMode mode = NONE;
};

}  // namespace OFX
