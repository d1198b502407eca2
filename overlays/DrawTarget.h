#pragma once
// Where overlays draw: the host's draw suite on the draw context of one draw
// action, or a recording target in tests. A missing suite or context gives no
// target at all, so nothing is drawn.

#include <memory>
#include <string>

#include "ofxDrawSuite.h"

namespace OFX {

class DrawTarget {
  public:
    virtual ~DrawTarget() = default;
    virtual void setColour(const OfxRGBAColourF& colour) = 0;
    virtual void setLineWidth(float width) = 0;
    virtual void setLineStipple(OfxDrawLineStipplePattern pattern) = 0;
    virtual void draw(OfxDrawPrimitive primitive, const OfxPointD* points, int count) = 0;
    virtual void drawText(const std::string& text, const OfxPointD& position, int alignment) = 0;
};

// The draw suite's calls on one context; null when either is missing.
std::unique_ptr<DrawTarget> makeDrawSuiteTarget(const OfxDrawSuiteV1* suite, OfxDrawContextHandle context);

}  // namespace OFX
