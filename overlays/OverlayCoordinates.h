#pragma once
// The three spaces an overlay works in: parameter space (the definition's 2D
// parameter values, read through its coordinate system), UV (0 to 1 across the
// source image, origin at the image origin) and canonical position (UV times
// the image size; the region of definition's origin is not added).

#include "definition/XMLEffectDefinition.h"
#include "ofxCore.h"

namespace OFX {

// Hit tolerance in canonical units; it does not follow the viewer's zoom.
constexpr double HIT_TOLERANCE = 25.0;

// Fallback image size before any source size is known.
constexpr double DEFAULT_IMAGE_WIDTH = 1920.0;
constexpr double DEFAULT_IMAGE_HEIGHT = 1080.0;

// Largest image side and pixel scale an overlay works with; larger values
// would only overflow into marks that cannot be drawn.
constexpr double MAX_IMAGE_SIDE = 1.0e6;
constexpr double MIN_PIXEL_SCALE = 1.0e-3;
constexpr double MAX_PIXEL_SCALE = 1.0e3;

struct ImageSize {
    double width = DEFAULT_IMAGE_WIDTH;
    double height = DEFAULT_IMAGE_HEIGHT;
};

OfxPointD paramToUV(XMLEffectDefinition::OverlayCoordSystem system, const ImageSize& size, double x, double y);
OfxPointD uvToParam(XMLEffectDefinition::OverlayCoordSystem system, const ImageSize& size, double u, double v);
OfxPointD normalizedToPixel(const ImageSize& size, double u, double v);
// A coordinate whose image side is not positive gives 0.5.
OfxPointD pixelToNormalized(const ImageSize& size, double x, double y);

// The size a source region reports, made usable: a side that is not a
// positive finite number falls back to the default, a huge one is capped.
ImageSize sanitizeImageSize(double width, double height);
// A pixel scale made usable: each component that is not a positive finite
// number becomes 1, the rest is kept within [MIN_PIXEL_SCALE, MAX_PIXEL_SCALE].
OfxPointD sanitizePixelScale(const OfxPointD& scale);

// True when both coordinates differ by at most tolerance (a square).
bool isNear(const OfxPointD& p, const OfxPointD& q, double tolerance);
bool isFinitePoint(const OfxPointD& p);

}  // namespace OFX
