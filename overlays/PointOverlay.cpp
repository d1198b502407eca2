/*
 * Draws and drags a single point stored in a 2D parameter. draw reads the parameter, or the
 * position being dragged, converts it to pixels and hands it to drawMarks for the chosen style.
 * penDown grabs the point when the pen is within HIT_TOLERANCE of it and opens a drag, penMotion
 * writes each new position, and penUp writes the last one before closing the drag.
 */
#include "overlays/PointOverlay.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace OFX {
namespace {

// Mark sizes are in screen pixels and are multiplied by the pixel scale when drawn, so marks keep
// their on-screen size at any zoom.
constexpr double MARK_SIZE = 15.0;  // screen pixels
constexpr double PI = 3.14159265358979323846;

}  // namespace

PointOverlay::Style PointOverlay::parseStyle(const std::string& text) {
    std::string lower = text;
    // The cast to unsigned char keeps std::tolower defined for characters outside plain ASCII.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (lower == "target") return TARGET;
    if (lower == "cross") return CROSS;
    if (lower == "diamond") return DIAMOND;
    if (lower == "axis") return AXIS;
    if (lower == "dot") return DOT;
    if (lower == "sun") return SUN;
    return CROSSHAIR;
}

PointOverlay::PointOverlay(EffectAccess* effect, const std::string& paramName, Style style)
    : OverlayBase(effect), paramName(paramName), style(style) {}

bool PointOverlay::draw(DrawTarget* target, const OverlayDrawEvent& event) {
    if (!beginDraw(target, event.time, 2.0f)) return false;
    const OfxPointD ps = sanitizePixelScale(event.pixelScale);
    // During a drag the mark follows draggedUV, the pen's own position, rather than the parameter
    // value read back.
    const OfxPointD uv = isDragging() ? draggedUV : getParam2D(paramName, event.time);
    const OfxPointD c = normalizedToPixel(uv.x, uv.y);
    drawMarks(*target, c, ps);
    // The label is offset by 1.5 mark sizes along y, which is 22.5 pixels at pixel scale 1.
    drawLabel(*target, c.x, c.y - 1.5 * MARK_SIZE * ps.y);
    return true;
}

void PointOverlay::drawMarks(DrawTarget& target, const OfxPointD& c, const OfxPointD& ps) const {
    const double s = MARK_SIZE;
    // Draws a horizontal and a vertical stroke through the centre, each extending halfLength
    // screen pixels either side.
    auto segments = [&](double halfLength) {
        drawLine(target, c.x - halfLength * ps.x, c.y, c.x + halfLength * ps.x, c.y);
        drawLine(target, c.x, c.y - halfLength * ps.y, c.x, c.y + halfLength * ps.y);
    };
    switch (style) {
        case TARGET:
            segments(0.3 * s);
            drawCircle(target, c.x, c.y, 0.5 * s, ps);
            drawCircle(target, c.x, c.y, s, ps);
            break;
        case CROSS:
            segments(s);
            break;
        case DIAMOND: {
            const OfxPointD top{c.x, c.y + s * ps.y};
            const OfxPointD right{c.x + s * ps.x, c.y};
            const OfxPointD bottom{c.x, c.y - s * ps.y};
            const OfxPointD left{c.x - s * ps.x, c.y};
            drawPrimitive(target, kOfxDrawPrimitiveLines, {top, right, right, bottom, bottom, left, left, top});
            break;
        }
        case AXIS:
            // AXIS lines span the whole image rather than a fixed size.
            drawLine(target, 0.0, c.y, imageSize.width, c.y);
            drawLine(target, c.x, 0.0, c.x, imageSize.height);
            drawCircle(target, c.x, c.y, 0.25 * s, ps);
            break;
        case DOT:
            drawCircle(target, c.x, c.y, 6.0, ps);
            break;
        case SUN:
            drawCircle(target, c.x, c.y, 0.25 * s, ps);
            drawCircle(target, c.x, c.y, 0.6 * s, ps);
            for (int k = 0; k < 8; ++k) {
                // Eight rays at 45-degree steps, each running from 11.25 to 21 screen pixels from
                // the centre (0.75 and 1.4 times MARK_SIZE).
                const double a = 2.0 * PI * k / 8.0;
                const double inner = 0.75 * s;
                const double outer = 1.4 * s;
                drawLine(target, c.x + std::cos(a) * inner * ps.x, c.y + std::sin(a) * inner * ps.y,
                         c.x + std::cos(a) * outer * ps.x, c.y + std::sin(a) * outer * ps.y);
            }
            break;
        // CROSSHAIR also covers any value not handled above.
        case CROSSHAIR:
        default:
            segments(s);
            drawCircle(target, c.x, c.y, 0.7 * s, ps);
            break;
    }
}

bool PointOverlay::penDown(const OverlayPenEvent& event) {
    // The grab is tested against the stored parameter value, not draggedUV. draggedUV is seeded
    // from that value so the first draw of the drag does not jump.
    if (!beginPen(event) || !hasDouble2D(paramName)) return false;
    const OfxPointD uv = getParam2D(paramName, event.time);
    if (!isNear(event.penPosition, normalizedToPixel(uv.x, uv.y), HIT_TOLERANCE)) return false;
    beginDrag("Drag " + paramName);
    draggedUV = uv;
    return true;
}

bool PointOverlay::penMotion(const OverlayPenEvent& event) {
    if (!isDragging() || !beginPen(event) || !hasDouble2D(paramName)) return false;
    // The pen position itself becomes the point, with no offset kept from where the point was
    // grabbed.
    draggedUV = pixelToNormalized(event.penPosition.x, event.penPosition.y);
    return setParam2D(paramName, draggedUV.x, draggedUV.y);
}

bool PointOverlay::penUp(const OverlayPenEvent&) {
    if (!isDragging()) return false;
    // The last position goes in before the edit block closes, so the whole
    // drag stays one undo step.
    setParam2D(paramName, draggedUV.x, draggedUV.y);
    endDrag();
    return true;
}

}  // namespace OFX
