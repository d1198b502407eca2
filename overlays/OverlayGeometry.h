#pragma once
// Small geometry shared by the overlay types.

#include <algorithm>
#include <cmath>

#include "ofxCore.h"

namespace OFX {

constexpr double OVERLAY_PI = 3.14159265358979323846;

inline double distance(const OfxPointD& p, const OfxPointD& q) { return std::hypot(p.x - q.x, p.y - q.y); }

// Distance from p to the segment a-b; the distance to a when the segment is
// (almost) a point.
inline double distanceToSegment(const OfxPointD& p, const OfxPointD& a, const OfxPointD& b) {
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    const double lengthSquared = dx * dx + dy * dy;
    if (lengthSquared < 0.0001) return distance(p, a);
    const double t = std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / lengthSquared, 0.0, 1.0);
    return distance(p, OfxPointD{a.x + t * dx, a.y + t * dy});
}

inline double degreesToRadians(double degrees) { return OVERLAY_PI * degrees / 180.0; }

}  // namespace OFX
