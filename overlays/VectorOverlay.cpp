/*
 * Draws an arrow for a direction parameter in degrees and lets the pen rotate it, and also stretch
 * it when a magnitude parameter exists. The centre comes from a UV parameter converted to pixels.
 * The length is the smaller image side times the magnitude, with fixedMagnitude as the fallback
 * argument. draw and penDown build the same Arrow from these values. penDown starts a drag on a
 * hit, penMotion writes while the drag lasts, and penUp ends it.
 */
#include "overlays/VectorOverlay.h"

#include <algorithm>
#include <cmath>

#include "overlays/OverlayGeometry.h"

namespace OFX {
namespace {

constexpr double HEAD_ANGLE = 0.4363323129985824;  // 25 degrees
constexpr double HEAD_LENGTH = 12.0;               // screen pixels

struct Arrow {
    OfxPointD c, tip;
    double theta, length;
};

Arrow arrowOf(const OfxPointD& c, double directionDegrees, double length) {
    const double theta = degreesToRadians(directionDegrees);
    return {c, {c.x + length * std::cos(theta), c.y + length * std::sin(theta)}, theta, length};
}

}  // namespace

VectorOverlay::VectorOverlay(EffectAccess* effect, const std::string& directionParam, const std::string& centerParam,
                             const std::string& magnitudeParam, float fixedMagnitude)
    : OverlayBase(effect),
      directionParam(directionParam),
      centerParam(centerParam),
      magnitudeParam(magnitudeParam),
      fixedMagnitude(fixedMagnitude) {}

bool VectorOverlay::draw(DrawTarget* target, const OverlayDrawEvent& event) {
    if (!beginDraw(target, event.time, 2.0f)) return false;
    const OfxPointD ps = sanitizePixelScale(event.pixelScale);
    const OfxPointD uv = getParam2D(centerParam, event.time);
    // The smaller side is used so that a magnitude of 1 spans it whatever the aspect ratio.
    const double m = std::min(imageSize.width, imageSize.height);
    const Arrow a = arrowOf(normalizedToPixel(uv.x, uv.y), getDouble(directionParam, event.time, 0.0),
                            m * getDouble(magnitudeParam, event.time, fixedMagnitude));
    drawLine(*target, a.c.x, a.c.y, a.tip.x, a.tip.y);
    // The two head strokes point back from the tip, at theta + pi turned by plus and minus
    // HEAD_ANGLE.
    for (double phi : {a.theta + OVERLAY_PI - HEAD_ANGLE, a.theta + OVERLAY_PI + HEAD_ANGLE})
        drawLine(*target, a.tip.x, a.tip.y, a.tip.x + HEAD_LENGTH * ps.x * std::cos(phi),
                 a.tip.y + HEAD_LENGTH * ps.x * std::sin(phi));
    drawCircle(*target, a.c.x, a.c.y, 4.0, ps);
    drawLabel(*target, a.tip.x + 10.0 * ps.x, a.tip.y);
    return true;
}

bool VectorOverlay::penDown(const OverlayPenEvent& event) {
    if (!beginPen(event) || !hasDouble(directionParam)) return false;
    const OfxPointD ps = sanitizePixelScale(event.pixelScale);
    const OfxPointD uv = getParam2D(centerParam, event.time);
    const double m = std::min(imageSize.width, imageSize.height);
    const Arrow a = arrowOf(normalizedToPixel(uv.x, uv.y), getDouble(directionParam, event.time, 0.0),
                            m * getDouble(magnitudeParam, event.time, fixedMagnitude));
    const OfxPointD& pen = event.penPosition;
    // The head is hit-tested around a point 6 screen pixels back from the tip, with the tolerance
    // widened by the head length.
    const OfxPointD head{a.tip.x - 6.0 * ps.x * std::cos(a.theta), a.tip.y - 6.0 * ps.x * std::sin(a.theta)};
    bool hit = distance(pen, head) <= HIT_TOLERANCE + HEAD_LENGTH * ps.x;
    // The length check keeps the projection from dividing by zero. t is the pen projected onto the
    // shaft, 0 at the centre and 1 at the tip: centre (0,0), tip (100,0) and pen (50,3) give t =
    // 0.5 and a distance of 3 to the shaft.
    if (!hit && a.length > 0.0) {
        const double dx = a.tip.x - a.c.x;
        const double dy = a.tip.y - a.c.y;
        const double t = std::clamp(((pen.x - a.c.x) * dx + (pen.y - a.c.y) * dy) / (a.length * a.length), 0.0, 1.0);
        // The inner 30 % near the origin never grabs, so the centre stays free
        // for overlays beneath.
        hit = t > 0.3 && isNear(pen, {a.c.x + t * dx, a.c.y + t * dy}, HIT_TOLERANCE);
    }
    if (!hit) return false;
    beginDrag("Drag vector");
    return true;
}

bool VectorOverlay::penMotion(const OverlayPenEvent& event) {
    if (!isDragging() || !beginPen(event) || !hasDouble(directionParam)) return false;
    const OfxPointD uv = getParam2D(centerParam, event.time);
    const OfxPointD c = normalizedToPixel(uv.x, uv.y);
    const OfxPointD& pen = event.penPosition;
    // atan2 gives (-180, 180], so -90 becomes 270. The second check catches a tiny negative angle
    // whose sum with 360 rounds to exactly 360.
    double degrees = std::atan2(pen.y - c.y, pen.x - c.x) * 180.0 / OVERLAY_PI;
    if (degrees < 0.0) degrees += 360.0;
    if (degrees >= 360.0) degrees -= 360.0;
    // Direction is written first; if that write fails, the magnitude is left untouched.
    if (!setDouble(directionParam, degrees)) return false;
    if (hasDouble(magnitudeParam)) {
        const double m = std::min(imageSize.width, imageSize.height);
        // The magnitude is the pen's distance divided by the smaller side: 540 pixels on a
        // 1920x1080 image gives 0.5, and a pen on the centre is held at 0.01.
        if (!setDouble(magnitudeParam, std::clamp(distance(pen, c) / m, 0.01, 1.0))) return false;
    }
    return true;
}

bool VectorOverlay::penUp(const OverlayPenEvent&) {
    if (!isDragging()) return false;
    endDrag();
    return true;
}

}  // namespace OFX
