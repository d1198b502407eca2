#pragma once
// A line through a point at an angle (degrees) across the whole image: dragged at the point it moves, anywhere else it
// turns towards the pen.

#include "overlays/OverlayBase.h"

namespace OFX {

class LineOverlay : public OverlayBase {
  public:
    LineOverlay(EffectAccess* effect, const std::string& centerParam, const std::string& angleParam);

    bool draw(DrawTarget* target, const OverlayDrawEvent& event) override;
    bool penMotion(const OverlayPenEvent& event) override;
    bool penDown(const OverlayPenEvent& event) override;
    bool penUp(const OverlayPenEvent& event) override;

  private:
    enum DragMode { NONE = 0, ROTATE = 1, MOVE_CENTER = 2 };
    void resetDragMode() override { mode = NONE; }

    std::string centerParam;
    std::string angleParam;
    DragMode mode = NONE;
};

}  // namespace OFX
