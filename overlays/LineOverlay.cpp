/*
 * Draws a line through the centre parameter at the angle parameter in degrees, long enough to
 * cross the whole image, with two cross ticks either side of the centre, a small circle and a
 * label. A press near the centre starts moving it, and a press near the line elsewhere starts a
 * rotation. penMotion writes the new centre as UV or the new angle, and penUp ends the drag.
 */
#include "overlays/LineOverlay.h"

#include <cmath>

#include "overlays/OverlayGeometry.h"

namespace OFX {
namespace {

struct Line {
    OfxPointD c, e1, e2, direction;
};

// The line through c at angleDegrees, reaching past the image on both sides.
Line lineOf(const OfxPointD& c, double angleDegrees, const ImageSize& size) {
    const double theta = degreesToRadians(angleDegrees);
    const OfxPointD d{std::cos(theta), std::sin(theta)};
    // The image diagonal, so the segment crosses the image from any centre inside it: 1920 by 1080
    // gives about 2203 pixels each way.
    const double half = std::hypot(size.width, size.height);
    return {c, {c.x - half * d.x, c.y - half * d.y}, {c.x + half * d.x, c.y + half * d.y}, d};
}

}  // namespace

LineOverlay::LineOverlay(EffectAccess* effect, const std::string& centerParam, const std::string& angleParam)
    : OverlayBase(effect), centerParam(centerParam), angleParam(angleParam) {}

bool LineOverlay::draw(DrawTarget* target, const OverlayDrawEvent& event) {
    if (!beginDraw(target, event.time, 2.0f)) return false;
    const OfxPointD ps = sanitizePixelScale(event.pixelScale);
    const OfxPointD uv = getParam2D(centerParam, event.time);
    const Line l = lineOf(normalizedToPixel(uv.x, uv.y), getDouble(angleParam, event.time, 0.0), imageSize);
    drawLine(*target, l.e1.x, l.e1.y, l.e2.x, l.e2.y);
    // The direction turned by 90 degrees, for the ticks across the line.
    const OfxPointD n{-l.direction.y, l.direction.x};
    for (double side : {-1.0, 1.0}) {
        // Ticks sit 50 screen pixels along the line from the centre and reach 8 either side of it.
        const OfxPointD p{l.c.x + side * 50.0 * ps.x * l.direction.x, l.c.y + side * 50.0 * ps.x * l.direction.y};
        drawLine(*target, p.x - 8.0 * ps.x * n.x, p.y - 8.0 * ps.x * n.y, p.x + 8.0 * ps.x * n.x,
                 p.y + 8.0 * ps.x * n.y);
    }
    drawCircle(*target, l.c.x, l.c.y, 5.0, ps);
    drawLabel(*target, l.c.x + 15.0 * ps.x, l.c.y + 15.0 * ps.y);
    return true;
}

bool LineOverlay::penDown(const OverlayPenEvent& event) {
    if (!beginPen(event)) return false;
    const OfxPointD uv = getParam2D(centerParam, event.time);
    const Line l = lineOf(normalizedToPixel(uv.x, uv.y), getDouble(angleParam, event.time, 0.0), imageSize);
    // The centre is tested first, so a press on it moves the line rather than rotating it, even
    // though that point is also on the line.
    if (isNear(event.penPosition, l.c, HIT_TOLERANCE)) {
        beginDrag("Drag line center");
        mode = MOVE_CENTER;
    } else if (distanceToSegment(event.penPosition, l.e1, l.e2) <= HIT_TOLERANCE) {
        beginDrag("Rotate line");
        mode = ROTATE;
    } else {
        return false;
    }
    return true;
}

bool LineOverlay::penMotion(const OverlayPenEvent& event) {
    if (!isDragging() || !beginPen(event)) return false;
    const OfxPointD& pen = event.penPosition;
    // A rotation with no angle parameter falls through to false, and nothing is written.
    if (mode == ROTATE && hasDouble(angleParam)) {
        const OfxPointD uv = getParam2D(centerParam, event.time);
        const OfxPointD c = normalizedToPixel(uv.x, uv.y);
        // The angle from the centre to the pen: a pen straight above the centre in canonical y-up
        // gives 90; the checks below keep the result in (-180, 180], turning -180 into 180.
        double degrees = std::atan2(pen.y - c.y, pen.x - c.x) * 180.0 / OVERLAY_PI;
        if (degrees <= -180.0) degrees += 360.0;
        if (degrees > 180.0) degrees -= 360.0;
        return setDouble(angleParam, degrees);
    }
    if (mode == MOVE_CENTER && hasDouble2D(centerParam)) {
        const OfxPointD uv = pixelToNormalized(pen.x, pen.y);
        return setParam2D(centerParam, uv.x, uv.y);
    }
    return false;
}

bool LineOverlay::penUp(const OverlayPenEvent&) {
    if (!isDragging()) return false;
    endDrag();
    return true;
}

}  // namespace OFX
