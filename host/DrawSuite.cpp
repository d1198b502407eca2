// The draw suite: every call is recorded in the trace with its arguments,
// which is what tests of overlays look at and what 'render --overlay' paints
// (host/OverlayRaster.h). Coordinates, colours and widths are recorded
// rounded to kDrawTracePrecision, so traces compare the same on every machine.
#include <cmath>

#include "host/Handles.h"
#include "host/Host.h"
#include "host/Interact.h"
#include "host/Suites.h"
#include "ofxDrawSuite.h"

namespace ofxhost {

namespace {

// handleCast checks that the handle is a DrawContext; every call turns a null result into
// kOfxStatErrBadHandle.
DrawContext* ctxOf(OfxDrawContextHandle h) { return handleCast<DrawContext>(h, HandleKind::DrawContext); }

// Recorded numbers are rounded to this (1/1000 of a canonical unit).
constexpr double kDrawTracePrecision = 1e-3;

double rounded(double v) {
    if (!std::isfinite(v)) return v;
    // 0.12345 becomes 0.123; NaN and infinities have already returned unchanged above.
    const double r = std::round(v / kDrawTracePrecision) * kDrawTracePrecision;
    // -0.0004 rounds to -0.0, which compares equal to 0.0 and is replaced by +0.0.
    return r == 0.0 ? 0.0 : r;  // no "-0.0" in traces
}

nlohmann::json point(double x, double y) { return {rounded(x), rounded(y)}; }

nlohmann::json rgba(const float c[4]) { return {rounded(c[0]), rounded(c[1]), rounded(c[2]), rounded(c[3])}; }

void record(DrawContext& c, const char* call, nlohmann::json args) {
    // calls is counted even when no host is current and nothing reaches the trace.
    ++c.calls;
    args["call"] = call;
    if (Host* host = Host::current()) host->trace().add("draw", std::move(args));
}

const char* primitiveName(OfxDrawPrimitive p) {
    switch (p) {
        case kOfxDrawPrimitiveLines:
            return "lines";
        case kOfxDrawPrimitiveLineStrip:
            return "lineStrip";
        case kOfxDrawPrimitiveLineLoop:
            return "lineLoop";
        case kOfxDrawPrimitiveRectangle:
            return "rectangle";
        case kOfxDrawPrimitivePolygon:
            return "polygon";
        case kOfxDrawPrimitiveEllipse:
            return "ellipse";
    }
    // Values outside the enum reach this point, and draw still records them, as "unknown".
    return "unknown";
}

OfxStatus getColour(OfxDrawContextHandle h, OfxStandardColour which, OfxRGBAColourF* colour) {
    DrawContext* c = ctxOf(h);
    if (!c) return kOfxStatErrBadHandle;
    if (!colour) return kOfxStatErrValue;
    // A neutral viewer palette.
    switch (which) {
        case kOfxStandardColourOverlayBackground:
            *colour = {0.0f, 0.0f, 0.0f, 1.0f};
            break;
        case kOfxStandardColourOverlayActive:
            *colour = {1.0f, 1.0f, 0.0f, 1.0f};
            break;
        case kOfxStandardColourOverlaySelected:
            *colour = {0.0f, 1.0f, 0.0f, 1.0f};
            break;
        case kOfxStandardColourOverlayDeselected:
            *colour = {0.8f, 0.8f, 0.8f, 1.0f};
            break;
        case kOfxStandardColourOverlayMarqueeFG:
            *colour = {1.0f, 1.0f, 1.0f, 1.0f};
            break;
        case kOfxStandardColourOverlayMarqueeBG:
            *colour = {0.0f, 0.0f, 0.0f, 1.0f};
            break;
        case kOfxStandardColourOverlayText:
            *colour = {1.0f, 1.0f, 1.0f, 1.0f};
            break;
        default:
            return kOfxStatErrValue;
    }
    // Only a known colour is recorded, since an unknown one returns before this. The context's own
    // colour is left unchanged.
    record(*c, "getColour", {{"which", static_cast<int>(which)}});
    return kOfxStatOK;
}

OfxStatus setColour(OfxDrawContextHandle h, const OfxRGBAColourF* colour) {
    DrawContext* c = ctxOf(h);
    if (!c) return kOfxStatErrBadHandle;
    if (!colour) return kOfxStatErrValue;
    c->colour[0] = colour->r;
    c->colour[1] = colour->g;
    c->colour[2] = colour->b;
    c->colour[3] = colour->a;
    record(*c, "setColour", {{"rgba", rgba(c->colour)}});
    return kOfxStatOK;
}

OfxStatus setLineWidth(OfxDrawContextHandle h, float width) {
    DrawContext* c = ctxOf(h);
    if (!c) return kOfxStatErrBadHandle;
    // Any width is stored as given, including zero or a negative value.
    c->lineWidth = width;
    record(*c, "setLineWidth", {{"width", rounded(width)}});
    return kOfxStatOK;
}

OfxStatus setLineStipple(OfxDrawContextHandle h, OfxDrawLineStipplePattern pattern) {
    DrawContext* c = ctxOf(h);
    if (!c) return kOfxStatErrBadHandle;
    c->stipple = static_cast<int>(pattern);
    record(*c, "setLineStipple", {{"pattern", static_cast<int>(pattern)}});
    return kOfxStatOK;
}

OfxStatus draw(OfxDrawContextHandle h, OfxDrawPrimitive primitive, const OfxPointD* points, int count) {
    DrawContext* c = ctxOf(h);
    if (!c) return kOfxStatErrBadHandle;
    // A count of 0 with null points is accepted and records an empty point list.
    if (count < 0 || (count > 0 && !points)) return kOfxStatErrValue;
    nlohmann::json pts = nlohmann::json::array();
    for (int i = 0; i < count; ++i) pts.push_back(point(points[i].x, points[i].y));
    // Each draw carries the current colour and width, so a trace reader needs no replay of
    // setColour or setLineWidth. The stipple is not included.
    record(*c, "draw",
           {{"primitive", primitiveName(primitive)},
            {"points", pts},
            {"rgba", rgba(c->colour)},
            {"lineWidth", rounded(c->lineWidth)}});
    return kOfxStatOK;
}

OfxStatus drawText(OfxDrawContextHandle h, const char* text, const OfxPointD* pos, int alignment) {
    DrawContext* c = ctxOf(h);
    if (!c) return kOfxStatErrBadHandle;
    if (!text || !pos) return kOfxStatErrValue;
    record(*c, "drawText",
           {{"text", text},
            {"position", point(pos->x, pos->y)},
            {"alignment", alignment},
            {"rgba", rgba(c->colour)},
            {"lineWidth", rounded(c->lineWidth)}});
    return kOfxStatOK;
}

// Aggregate initialisation binds by position, so this order must follow the fields of
// OfxDrawSuiteV1.
const OfxDrawSuiteV1 kSuite = {getColour, setColour, setLineWidth, setLineStipple, draw, drawText};

}  // namespace

// Points to a static table that lives for the whole program.
const void* drawSuiteV1() { return &kSuite; }

}  // namespace ofxhost
