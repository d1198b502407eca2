/*
 * Draws a box around a centre parameter whose half-width and half-height are a 2D scale parameter
 * times the image width and height. Three handles, on the right edge, the y2 edge and their
 * corner, let the user drag one or both axes. penDown chooses the axis mode, penMotion rewrites
 * only the chosen components, and penUp closes the drag. Both parameters are read and written raw
 * through getRaw2D and setParam2DRaw.
 */
#include "overlays/Scale2DOverlay.h"

#include <algorithm>
#include <cmath>

namespace OFX {
namespace {

// Used whenever the scale parameter cannot be read.
const OfxPointD DEFAULT_SCALE{0.2, 0.2};

}  // namespace

Scale2DOverlay::Scale2DOverlay(EffectAccess* effect, const std::string& scaleParam, const std::string& centerParam)
    : OverlayBase(effect), scaleParam(scaleParam), centerParam(centerParam) {}

bool Scale2DOverlay::draw(DrawTarget* target, const OverlayDrawEvent& event) {
    if (!beginDraw(target, event.time, 1.5f)) return false;
    const OfxPointD ps = sanitizePixelScale(event.pixelScale);
    const OfxPointD uv = getRaw2D(centerParam, event.time, {0.5, 0.5});
    const OfxPointD c = normalizedToPixel(uv.x, uv.y);
    const OfxPointD s = getRaw2D(scaleParam, event.time, DEFAULT_SCALE);
    const double hx = s.x * imageSize.width;
    const double hy = s.y * imageSize.height;
    // The scale is a half-extent, so the box spans the scale times the image size on each side of
    // the centre.
    const double x1 = c.x - hx, x2 = c.x + hx, y1 = c.y - hy, y2 = c.y + hy;
    drawPrimitive(*target, kOfxDrawPrimitiveLines,
                  {{x1, y1}, {x2, y1}, {x2, y1}, {x2, y2}, {x2, y2}, {x1, y2}, {x1, y2}, {x1, y1}});
    const double h = 8.0 * ps.x;
    for (const OfxPointD& handle : {OfxPointD{x2, c.y}, OfxPointD{c.x, y2}, OfxPointD{x2, y2}})
        drawRectangle(*target, handle.x - h, handle.y - h, handle.x + h, handle.y + h);
    drawLine(*target, c.x - 5.0 * ps.x, c.y, c.x + 5.0 * ps.x, c.y);
    drawLine(*target, c.x, c.y - 5.0 * ps.x, c.x, c.y + 5.0 * ps.x);
    drawLabel(*target, c.x, y2 + 15.0 * ps.y);
    return true;
}

bool Scale2DOverlay::penDown(const OverlayPenEvent& event) {
    if (!beginPen(event) || !hasDouble2D(scaleParam)) return false;
    const OfxPointD uv = getRaw2D(centerParam, event.time, {0.5, 0.5});
    const OfxPointD c = normalizedToPixel(uv.x, uv.y);
    const OfxPointD s = getRaw2D(scaleParam, event.time, DEFAULT_SCALE);
    const double x2 = c.x + s.x * imageSize.width;
    const double y2 = c.y + s.y * imageSize.height;
    const OfxPointD& pen = event.penPosition;
    // The corner is tested first, so when handles overlap at small scales the corner drag wins.
    if (isNear(pen, {x2, y2}, HIT_TOLERANCE)) {
        beginDrag("Drag scale corner");
        mode = CORNER;
    } else if (isNear(pen, {x2, c.y}, HIT_TOLERANCE)) {
        beginDrag("Drag scale X");
        mode = X;
    } else if (isNear(pen, {c.x, y2}, HIT_TOLERANCE)) {
        beginDrag("Drag scale Y");
        mode = Y;
    } else {
        return false;
    }
    return true;
}

bool Scale2DOverlay::penMotion(const OverlayPenEvent& event) {
    if (!isDragging() || mode == NONE || !beginPen(event) || !hasDouble2D(scaleParam)) return false;
    const OfxPointD uv = getRaw2D(centerParam, event.time, {0.5, 0.5});
    const OfxPointD c = normalizedToPixel(uv.x, uv.y);
    OfxPointD s = getRaw2D(scaleParam, event.time, DEFAULT_SCALE);
    // For example, with width 1920 and the pen 480 pixels from the centre horizontally, s.x
    // becomes 0.25. Values are clamped to 0.01-1, and the side of the centre the pen is on does
    // not matter.
    if (mode == X || mode == CORNER)
        s.x = std::clamp(std::fabs(event.penPosition.x - c.x) / imageSize.width, 0.01, 1.0);
    if (mode == Y || mode == CORNER)
        s.y = std::clamp(std::fabs(event.penPosition.y - c.y) / imageSize.height, 0.01, 1.0);
    return setParam2DRaw(scaleParam, s.x, s.y);
}

bool Scale2DOverlay::penUp(const OverlayPenEvent&) {
    if (!isDragging()) return false;
    endDrag();
    return true;
}

}  // namespace OFX
