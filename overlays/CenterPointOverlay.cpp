/*
 * Draws the point of the 2D "center" parameter as a white cross and circle, green while a drag is
 * on, and lets a press within GRAB_DISTANCE of it drag the point. penDown starts the drag,
 * penMotion writes the pen's position back as UV on every motion, and penUp ends it. The drag
 * lives in OverlayBase's state field, set directly here rather than through beginDrag.
 */
#include "overlays/CenterPointOverlay.h"

#include <cmath>

namespace OFX {
namespace {

// Every use is multiplied by the pixel scale, so the cross keeps one size on screen at any zoom;
// the circle's radius is 0.7 of this.
constexpr double MARK_SIZE = 15.0;      // half-length of the cross, screen pixels
constexpr double GRAB_DISTANCE = 15.0;  // canonical units, both axes

}  // namespace

OfxPointD CenterPointOverlay::centre(double time) const {
    const OfxPointD uv = getRaw2D(PARAM_NAME, time, OfxPointD{0.5, 0.5});
    return normalizedToPixel(uv.x, uv.y);
}

bool CenterPointOverlay::draw(DrawTarget* target, const OverlayDrawEvent& event) {
    if (target == nullptr) return false;
    updateImageDimensions(event.time);
    const OfxPointD ps = sanitizePixelScale(event.pixelScale);
    const OfxPointD c = centre(event.time);
    target->setColour(isDragging() ? OfxRGBAColourF{0.0f, 1.0f, 0.0f, 1.0f} : OfxRGBAColourF{1.0f, 1.0f, 1.0f, 1.0f});
    setDrawLineWidth(*target, 2.0f);
    drawPrimitive(*target, kOfxDrawPrimitiveLines,
                  {{c.x - MARK_SIZE * ps.x, c.y},
                   {c.x + MARK_SIZE * ps.x, c.y},
                   {c.x, c.y - MARK_SIZE * ps.y},
                   {c.x, c.y + MARK_SIZE * ps.y}});
    drawCircle(*target, c.x, c.y, 0.7 * MARK_SIZE, ps);
    // Only the label is held back at a non-finite point; the lines and circle go to the target
    // either way.
    if (std::isfinite(c.x) && std::isfinite(c.y))
        target->drawText(PARAM_NAME, OfxPointD{c.x, c.y - 1.5 * MARK_SIZE * ps.y}, LABEL_ALIGNMENT);
    return true;
}

bool CenterPointOverlay::penDown(const OverlayPenEvent& event) {
    if (!beginPen(event) || !hasDouble2D(PARAM_NAME)) return false;
    if (!isNear(event.penPosition, centre(event.time), GRAB_DISTANCE)) return false;
    // Any earlier drag is ended before this one is marked.
    endDrag();
    state = STATE_DRAGGING;
    return true;
}

bool CenterPointOverlay::penMotion(const OverlayPenEvent& event) {
    if (!isDragging() || !beginPen(event) || !hasDouble2D(PARAM_NAME)) return false;
    const OfxPointD uv = pixelToNormalized(event.penPosition.x, event.penPosition.y);
    // The result is whether this motion's write succeeded.
    return setParam2DRaw(PARAM_NAME, uv.x, uv.y);
}

bool CenterPointOverlay::penUp(const OverlayPenEvent& /*event*/) {
    if (!isDragging()) return false;
    endDrag();
    return true;
}

}  // namespace OFX
