/*
 * Draws a vertical slider for a value parameter in [0, 1] and lets the pen drag it. Every handler
 * rebuilds the track with trackOf from imageSize and fixedX, so drawing and hit testing share one
 * geometry. penDown starts a drag only when the pen lands on the track, penMotion writes the value
 * only while that drag is active, and penUp ends it.
 */
#include "overlays/VSliderOverlay.h"

#include <algorithm>
#include <cmath>

namespace OFX {
namespace {

struct Track {
    double x, bottom, top, range;
};

// The track sits at fixedX of the width and runs from 10 % to 90 % of the height: a
// 1000-pixel-high image gives bottom 100, top 900 and range 800.
Track trackOf(const ImageSize& size, float fixedX) {
    const double bottom = 0.1 * size.height;
    const double top = 0.9 * size.height;
    return {size.width * fixedX, bottom, top, top - bottom};
}

}  // namespace

VSliderOverlay::VSliderOverlay(EffectAccess* effect, const std::string& valueParam, float fixedX)
    : OverlayBase(effect), valueParam(valueParam), fixedX(fixedX) {}

bool VSliderOverlay::draw(DrawTarget* target, const OverlayDrawEvent& event) {
    if (!beginDraw(target, event.time, 2.0f)) return false;
    const OfxPointD ps = sanitizePixelScale(event.pixelScale);
    const Track t = trackOf(imageSize, fixedX);
    // The value is clamped so that an out-of-range parameter still puts the handle on the track;
    // 0.5 is the fallback argument.
    const double v = std::clamp(getDouble(valueParam, event.time, 0.5), 0.0, 1.0);
    const double hy = t.bottom + v * t.range;
    drawLine(*target, t.x, t.bottom, t.x, t.top);
    drawLine(*target, t.x - 8.0 * ps.x, t.bottom, t.x + 8.0 * ps.x, t.bottom);
    const double middle = t.bottom + 0.5 * t.range;
    drawLine(*target, t.x - 5.6 * ps.x, middle, t.x + 5.6 * ps.x, middle);
    drawLine(*target, t.x - 8.0 * ps.x, t.top, t.x + 8.0 * ps.x, t.top);
    drawRectangle(*target, t.x - 12.0 * ps.x, hy - 6.0 * ps.y, t.x + 12.0 * ps.x, hy + 6.0 * ps.y);
    drawLabel(*target, t.x, t.top + 15.0 * ps.y);
    return true;
}

bool VSliderOverlay::penDown(const OverlayPenEvent& event) {
    if (!beginPen(event) || !hasDouble(valueParam)) return false;
    const Track t = trackOf(imageSize, fixedX);
    const OfxPointD& pen = event.penPosition;
    const bool hit =
        std::fabs(pen.x - t.x) <= HIT_TOLERANCE && pen.y >= t.bottom - HIT_TOLERANCE && pen.y <= t.top + HIT_TOLERANCE;
    if (!hit) return false;
    beginDrag("Drag slider");
    return true;
}

bool VSliderOverlay::penMotion(const OverlayPenEvent& event) {
    if (!isDragging() || !beginPen(event) || !hasDouble(valueParam)) return false;
    const Track t = trackOf(imageSize, fixedX);
    // This is the inverse of the draw mapping. With bottom 100 and range 800, pen y 500 gives 0.5,
    // and pen y 950 gives 1.0625, which is clamped to 1.
    return setDouble(valueParam, std::clamp((event.penPosition.y - t.bottom) / t.range, 0.0, 1.0));
}

bool VSliderOverlay::penUp(const OverlayPenEvent&) {
    if (!isDragging()) return false;
    endDrag();
    return true;
}

}  // namespace OFX
