#pragma once
// A draggable point bound to a 2D parameter, drawn in one of seven styles.

#include "overlays/OverlayBase.h"

namespace OFX {

class PointOverlay : public OverlayBase {
  public:
    enum Style { CROSSHAIR = 0, TARGET = 1, CROSS = 2, DIAMOND = 3, AXIS = 4, DOT = 5, SUN = 6 };
    // Case-insensitive; empty or unknown text gives CROSSHAIR.
    static Style parseStyle(const std::string& text);

    PointOverlay(EffectAccess* effect, const std::string& paramName, Style style);

    bool draw(DrawTarget* target, const OverlayDrawEvent& event) override;
    bool penMotion(const OverlayPenEvent& event) override;
    bool penDown(const OverlayPenEvent& event) override;
    bool penUp(const OverlayPenEvent& event) override;

  private:
    void drawMarks(DrawTarget& target, const OfxPointD& c, const OfxPointD& ps) const;

    std::string paramName;
    Style style;
    OfxPointD draggedUV{0.5, 0.5};
};

}  // namespace OFX
