/*
 * Draws a circle around a centre parameter whose radius parameter is a fraction of the image's
 * smaller side, and lets the user drag its edge. For example, on a 1920x1080 image a radius of
 * 0.25 gives 270 pixels. penDown accepts a pen on the ring, penMotion turns the pen's distance
 * from the centre back into a fraction, and penUp closes the drag.
 */
#include "overlays/RadiusOverlay.h"

#include <algorithm>

#include "overlays/OverlayGeometry.h"

namespace OFX {

RadiusOverlay::RadiusOverlay(EffectAccess* effect, const std::string& radiusParam, const std::string& centerParam)
    : OverlayBase(effect), radiusParam(radiusParam), centerParam(centerParam) {}

bool RadiusOverlay::draw(DrawTarget* target, const OverlayDrawEvent& event) {
    if (!beginDraw(target, event.time, 2.0f)) return false;
    const OfxPointD ps = sanitizePixelScale(event.pixelScale);
    const OfxPointD uv = getParam2D(centerParam, event.time);
    const OfxPointD c = normalizedToPixel(uv.x, uv.y);
    // The fraction is scaled by the smaller image side; 0.1 is used when the radius cannot be
    // read.
    const double r = std::min(imageSize.width, imageSize.height) * getDouble(radiusParam, event.time, 0.1);
    drawEllipseBox(*target, c.x, c.y, r, r);
    // A small handle square sits on the circle's right edge.
    drawRectangle(*target, c.x + r - 4.0 * ps.x, c.y - 4.0 * ps.x, c.x + r + 4.0 * ps.x, c.y + 4.0 * ps.x);
    drawLabel(*target, c.x, c.y + r + 20.0 * ps.y);
    return true;
}

bool RadiusOverlay::penDown(const OverlayPenEvent& event) {
    if (!beginPen(event) || !hasDouble(radiusParam)) return false;
    const OfxPointD uv = getParam2D(centerParam, event.time);
    const OfxPointD c = normalizedToPixel(uv.x, uv.y);
    const double r = std::min(imageSize.width, imageSize.height) * getDouble(radiusParam, event.time, 0.1);
    // The hit area is a band HIT_TOLERANCE wide either side of the circle, not its inside. Writing
    // the test as a negation also rejects NaN distances.
    if (!(std::fabs(distance(event.penPosition, c) - r) <= HIT_TOLERANCE)) return false;
    beginDrag("Drag radius");
    return true;
}

bool RadiusOverlay::penMotion(const OverlayPenEvent& event) {
    if (!isDragging() || !beginPen(event) || !hasDouble(radiusParam)) return false;
    const OfxPointD uv = getParam2D(centerParam, event.time);
    const OfxPointD c = normalizedToPixel(uv.x, uv.y);
    const double m = std::min(imageSize.width, imageSize.height);
    // For example, a pen 540 pixels from the centre on a 1920x1080 image gives 540/1080 = 0.5; the
    // result is clamped to 0.001-1.
    return setDouble(radiusParam, std::clamp(distance(event.penPosition, c) / m, 0.001, 1.0));
}

bool RadiusOverlay::penUp(const OverlayPenEvent&) {
    if (!isDragging()) return false;
    endDrag();
    return true;
}

}  // namespace OFX
