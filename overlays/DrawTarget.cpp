/*
 * Adapts the host's OFX draw suite to DrawTarget for one draw context: each call forwards to the
 * suite's matching function with the stored context, and a function the host left null is skipped
 * without a word.
 */
#include "overlays/DrawTarget.h"

namespace OFX {
namespace {

class DrawSuiteTarget : public DrawTarget {
  public:
    DrawSuiteTarget(const OfxDrawSuiteV1& suite, OfxDrawContextHandle context) : suite(suite), context(context) {}

    void setColour(const OfxRGBAColourF& colour) override {
        if (suite.setColour) suite.setColour(context, &colour);
    }
    void setLineWidth(float width) override {
        if (suite.setLineWidth) suite.setLineWidth(context, width);
    }
    void setLineStipple(OfxDrawLineStipplePattern pattern) override {
        if (suite.setLineStipple) suite.setLineStipple(context, pattern);
    }
    void draw(OfxDrawPrimitive primitive, const OfxPointD* points, int count) override {
        if (suite.draw) suite.draw(context, primitive, points, count);
    }
    void drawText(const std::string& text, const OfxPointD& position, int alignment) override {
        // The C string is only valid for the length of this call.
        if (suite.drawText) suite.drawText(context, text.c_str(), &position, alignment);
    }

  private:
    // A reference into the host's suite, so the suite must outlive this target.
    const OfxDrawSuiteV1& suite;
    OfxDrawContextHandle context;
};

}  // namespace

std::unique_ptr<DrawTarget> makeDrawSuiteTarget(const OfxDrawSuiteV1* suite, OfxDrawContextHandle context) {
    if (suite == nullptr || context == nullptr) return nullptr;
    return std::make_unique<DrawSuiteTarget>(*suite, context);
}

}  // namespace OFX
