/*
 * Converts between parameter space, UV and canonical positions, and turns host-reported sizes and
 * scales into finite positive values the overlays can divide by and multiply with. The conversions
 * are pure functions of the coordinate system and the image size passed in; keeping that size
 * current is left to the overlay.
 */
#include "overlays/OverlayCoordinates.h"

#include <algorithm>
#include <cmath>

namespace OFX {
namespace {

// Width over height when both are positive, 0 otherwise.
double aspectOf(const ImageSize& size) {
    // Returning 0 lets the aspect branches detect an unusable size and fall back to plain
    // centring.
    return size.width > 0.0 && size.height > 0.0 ? size.width / size.height : 0.0;
}

double usableSide(double side, double fallback) {
    if (!std::isfinite(side) || side <= 0.0) return fallback;
    return std::min(side, MAX_IMAGE_SIDE);
}

double usableScale(double scale) {
    if (!std::isfinite(scale) || scale <= 0.0) return 1.0;
    return std::clamp(scale, MIN_PIXEL_SCALE, MAX_PIXEL_SCALE);
}

}  // namespace

OfxPointD paramToUV(XMLEffectDefinition::OverlayCoordSystem system, const ImageSize& size, double x, double y) {
    switch (system) {
        case XMLEffectDefinition::COORD_CENTERED:
            return {x + 0.5, y + 0.5};
        case XMLEffectDefinition::COORD_CENTERED_ASPECT: {
            const double a = aspectOf(size);
            // Only x is scaled: on 1920 x 1080 (a ≈ 1.778), x ≈ 0.889 maps to u = 1, the right
            // edge, while y keeps the plain centred offset.
            return a > 0.0 ? OfxPointD{0.5 + x / a, y + 0.5} : OfxPointD{x + 0.5, y + 0.5};
        }
        case XMLEffectDefinition::COORD_UV:
        // A system not listed is treated as plain UV.
        default:
            return {x, y};
    }
}

OfxPointD uvToParam(XMLEffectDefinition::OverlayCoordSystem system, const ImageSize& size, double u, double v) {
    switch (system) {
        case XMLEffectDefinition::COORD_CENTERED:
            return {u - 0.5, v - 0.5};
        case XMLEffectDefinition::COORD_CENTERED_ASPECT: {
            const double a = aspectOf(size);
            // Inverse of the aspect branch in paramToUV, with the same fallback when the aspect is
            // 0.
            return a > 0.0 ? OfxPointD{(u - 0.5) * a, v - 0.5} : OfxPointD{u - 0.5, v - 0.5};
        }
        case XMLEffectDefinition::COORD_UV:
        default:
            return {u, v};
    }
}

OfxPointD normalizedToPixel(const ImageSize& size, double u, double v) { return {u * size.width, v * size.height}; }

OfxPointD pixelToNormalized(const ImageSize& size, double x, double y) {
    return {size.width > 0.0 ? x / size.width : 0.5, size.height > 0.0 ? y / size.height : 0.5};
}

ImageSize sanitizeImageSize(double width, double height) {
    return {usableSide(width, DEFAULT_IMAGE_WIDTH), usableSide(height, DEFAULT_IMAGE_HEIGHT)};
}

OfxPointD sanitizePixelScale(const OfxPointD& scale) { return {usableScale(scale.x), usableScale(scale.y)}; }

// With a tolerance of 25, a point 25 units off on both axes still counts, about 35 units away
// diagonally.
bool isNear(const OfxPointD& p, const OfxPointD& q, double tolerance) {
    return std::fabs(p.x - q.x) <= tolerance && std::fabs(p.y - q.y) <= tolerance;
}

bool isFinitePoint(const OfxPointD& p) { return std::isfinite(p.x) && std::isfinite(p.y); }

}  // namespace OFX
