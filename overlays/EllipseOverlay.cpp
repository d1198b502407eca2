/*
 * Draws an ellipse around the centre parameter, with radii read from a 2D parameter as fractions
 * of the image's smaller side, and tick marks at its right and top points. penDown picks the X or
 * Y radius handle, penMotion rewrites that radius from the pen's distance to the centre, and penUp
 * ends the drag. mode records which radius a drag changes and goes back to NONE through
 * resetDragMode.
 */
#include "overlays/EllipseOverlay.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "overlays/OverlayGeometry.h"

namespace OFX {
namespace {

// Straight segments approximating the outline; each is sent as its own pair of points, so 48
// chords give 96 points.
constexpr int CHORDS = 48;
constexpr double TICK_LENGTH = 12.0;  // screen pixels
const OfxPointD DEFAULT_RADII{0.1, 0.1};

}  // namespace

EllipseOverlay::EllipseOverlay(EffectAccess* effect, const std::string& radiiParam, const std::string& centerParam)
    : OverlayBase(effect), radiiParam(radiiParam), centerParam(centerParam) {}

bool EllipseOverlay::draw(DrawTarget* target, const OverlayDrawEvent& event) {
    if (!beginDraw(target, event.time, 1.5f)) return false;
    const OfxPointD ps = sanitizePixelScale(event.pixelScale);
    const OfxPointD uv = getParam2D(centerParam, event.time);
    const OfxPointD c = normalizedToPixel(uv.x, uv.y);
    // Radii scale by the smaller side on both axes: radii of 0.1 on a 1920 by 1080 image give 108
    // pixels each way, a circle.
    const double m = std::min(imageSize.width, imageSize.height);
    const OfxPointD radii = getRaw2D(radiiParam, event.time, DEFAULT_RADII);
    const double rx = m * radii.x;
    const double ry = m * radii.y;
    std::vector<OfxPointD> chords;
    chords.reserve(2 * CHORDS);
    // at(CHORDS) lands on 2π, the same point as at(0), which closes the outline.
    auto at = [&](int k) {
        const double a = 2.0 * OVERLAY_PI * k / CHORDS;
        return OfxPointD{c.x + rx * std::cos(a), c.y + ry * std::sin(a)};
    };
    for (int k = 0; k < CHORDS; ++k) {
        chords.push_back(at(k));
        chords.push_back(at(k + 1));
    }
    drawPrimitive(*target, kOfxDrawPrimitiveLines, chords);
    setDrawLineWidth(*target, 2.5f);
    // Each tick starts 3.6 screen pixels inside the ellipse and ends 12 outside it.
    const double inward = 0.3 * TICK_LENGTH;
    drawLine(*target, c.x + rx - inward * ps.x, c.y, c.x + rx + TICK_LENGTH * ps.x, c.y);
    drawLine(*target, c.x, c.y + ry - inward * ps.y, c.x, c.y + ry + TICK_LENGTH * ps.y);
    drawLabel(*target, c.x, c.y - ry - 15.0 * ps.y);
    return true;
}

bool EllipseOverlay::penDown(const OverlayPenEvent& event) {
    if (!beginPen(event) || !hasDouble2D(radiiParam) || !hasDouble2D(centerParam)) return false;
    const OfxPointD uv = getParam2D(centerParam, event.time);
    const OfxPointD c = normalizedToPixel(uv.x, uv.y);
    const double m = std::min(imageSize.width, imageSize.height);
    const OfxPointD radii = getRaw2D(radiiParam, event.time, DEFAULT_RADII);
    // The X handle is tested first, so where both are within tolerance, as with tiny radii, the X
    // radius wins.
    if (isNear(event.penPosition, {c.x + m * radii.x, c.y}, HIT_TOLERANCE)) {
        beginDrag("Drag ellipse X");
        mode = RADIUS_X;
    } else if (isNear(event.penPosition, {c.x, c.y + m * radii.y}, HIT_TOLERANCE)) {
        beginDrag("Drag ellipse Y");
        mode = RADIUS_Y;
    } else {
        return false;
    }
    return true;
}

bool EllipseOverlay::penMotion(const OverlayPenEvent& event) {
    if (!isDragging() || mode == NONE || !beginPen(event) || !hasDouble2D(radiiParam) || !hasDouble2D(centerParam))
        return false;
    const OfxPointD uv = getParam2D(centerParam, event.time);
    const OfxPointD c = normalizedToPixel(uv.x, uv.y);
    const double m = std::min(imageSize.width, imageSize.height);
    OfxPointD radii = getRaw2D(radiiParam, event.time, DEFAULT_RADII);
    // Only the chosen axis changes and the other keeps its stored value; fabs lets the pen work on
    // either side. With a smaller side of 1080, a pen 540 pixels from the centre gives 0.5,
    // clamped to [0.01, 1].
    if (mode == RADIUS_X) radii.x = std::clamp(std::fabs(event.penPosition.x - c.x) / m, 0.01, 1.0);
    if (mode == RADIUS_Y) radii.y = std::clamp(std::fabs(event.penPosition.y - c.y) / m, 0.01, 1.0);
    return setParam2DRaw(radiiParam, radii.x, radii.y);
}

bool EllipseOverlay::penUp(const OverlayPenEvent&) {
    if (!isDragging()) return false;
    endDrag();
    return true;
}

}  // namespace OFX
