/*
 * Implements the machinery every overlay shares. Each draw or pen handler first passes through
 * beginDraw or beginPen, which check visibility and refresh imageSize before any coordinate
 * conversion uses it. Parameter reads convert stored values to UV and fall back on missing or
 * non-finite data, while writes go through the effect and end the drag when the host refuses them.
 * Drags are bracketed by beginDrag and endDrag, which share state, editBlockOpen and endingDrag so
 * that a block opened once is closed once.
 */
#include "overlays/OverlayBase.h"

#include <cmath>

#include "overlays/OverlayLog.h"
#include "overlays/OverlayVisibility.h"

namespace OFX {

bool OverlayBase::isVisible(double time) const { return evaluateVisibility(visibleWhen, effect, time); }

// All four conversions delegate to the free functions with this overlay's coordSystem and
// imageSize, so they use the size last stored by updateImageDimensions.
OfxPointD OverlayBase::paramToUV(double x, double y) const { return OFX::paramToUV(coordSystem, imageSize, x, y); }
OfxPointD OverlayBase::uvToParam(double u, double v) const { return OFX::uvToParam(coordSystem, imageSize, u, v); }
OfxPointD OverlayBase::normalizedToPixel(double u, double v) const { return OFX::normalizedToPixel(imageSize, u, v); }
OfxPointD OverlayBase::pixelToNormalized(double x, double y) const { return OFX::pixelToNormalized(imageSize, x, y); }

void OverlayBase::updateImageDimensions(double time) {
    if (effect == nullptr) return;
    double width = 0.0;
    double height = 0.0;
    // A failed sourceSize leaves imageSize untouched; a reported size passes through
    // sanitizeImageSize, so a 0 x 720 answer becomes 1920 x 720.
    if (effect->sourceSize(time, width, height)) imageSize = sanitizeImageSize(width, height);
}

bool OverlayBase::beginDraw(DrawTarget* target, double time, float lineWidth) {
    if (target == nullptr) return false;
    // An overlay that turns invisible mid-drag closes its edit block here, because beginPen would
    // reject its pen-up as well.
    if (!isVisible(time)) {
        endDrag();
        return false;
    }
    // Refreshed on every draw so the subclass turns UV into canonical positions with the current
    // source size.
    updateImageDimensions(time);
    setDrawColor(*target);
    setDrawLineWidth(*target, lineWidth);
    return true;
}

bool OverlayBase::beginPen(const OverlayPenEvent& event) {
    // A non-finite pen position is rejected before visibility is checked, so it neither ends a
    // drag nor updates the size.
    if (!isFinitePoint(event.penPosition)) return false;
    if (!isVisible(event.time)) {
        endDrag();
        return false;
    }
    updateImageDimensions(event.time);
    return true;
}

void OverlayBase::beginDrag(const std::string& editBlockName) {
    // Ending first closes a block left by a drag that never saw its pen-up, so blocks never nest;
    // callers must set their drag mode after this call, since endDrag resets it.
    endDrag();
    // The state becomes dragging even without an effect or when the host refuses the block;
    // endDrag then skips endEditBlock because editBlockOpen stays false.
    state = STATE_DRAGGING;
    if (effect == nullptr) return;
    editBlockOpen = effect->beginEditBlock(editBlockName);
    if (!editBlockOpen)
        Logger::getInstance().logMessage(LOG_ERROR, "Overlay: the host refused edit block '%s'", editBlockName.c_str());
}

void OverlayBase::endDrag() {
    // Guards against re-entry: if resetDragMode or endEditBlock leads back here, the nested call
    // returns at once instead of closing the block a second time.
    if (endingDrag) return;
    endingDrag = true;
    state = STATE_IDLE;
    resetDragMode();
    if (editBlockOpen && effect != nullptr) effect->endEditBlock();
    editBlockOpen = false;
    endingDrag = false;
}

OfxPointD OverlayBase::getParam2D(const std::string& name, double time) const {
    double x = 0.0;
    double y = 0.0;
    // (0.5, 0.5) is the image centre in UV and is returned without passing through the coordinate
    // system, so the fallback is the centre in every system.
    if (name.empty() || effect == nullptr || !effect->readDouble2D(name, time, x, y)) return {0.5, 0.5};
    const OfxPointD uv = paramToUV(x, y);
    // The converted point can still be non-finite, for example a large stored value divided by a
    // very small aspect ratio, so it is checked after conversion too.
    return isFinitePoint(uv) ? uv : OfxPointD{0.5, 0.5};
}

OfxPointD OverlayBase::getRaw2D(const std::string& name, double time, const OfxPointD& fallback) const {
    double x = 0.0;
    double y = 0.0;
    if (name.empty() || effect == nullptr || !effect->readDouble2D(name, time, x, y)) return fallback;
    // Unlike getParam2D no conversion is applied, so the caller gets the stored value and picks
    // its own fallback.
    return std::isfinite(x) && std::isfinite(y) ? OfxPointD{x, y} : fallback;
}

double OverlayBase::getDouble(const std::string& name, double time, double fallback) const {
    double value = 0.0;
    if (name.empty() || effect == nullptr || !effect->readDouble(name, time, value)) return fallback;
    return std::isfinite(value) ? value : fallback;
}

bool OverlayBase::setParam2D(const std::string& name, double u, double v) {
    // uvToParam uses the current imageSize: under COORD_CENTERED_ASPECT on 1920 x 1080, u = 1
    // writes x = 0.5 * 1920 / 1080 ≈ 0.889.
    const OfxPointD p = uvToParam(u, v);
    return setParam2DRaw(name, p.x, p.y);
}

bool OverlayBase::setParam2DRaw(const std::string& name, double x, double y) {
    // Invalid input returns false without ending the drag; only a refusal by the host ends it.
    if (name.empty() || effect == nullptr || !std::isfinite(x) || !std::isfinite(y)) return false;
    if (effect->writeDouble2D(name, x, y)) return true;
    Logger::getInstance().logMessage(LOG_ERROR, "Overlay: writing '%s' failed; the drag ends", name.c_str());
    // After this, isDragging is false and the state colour returns to the idle one.
    endDrag();
    return false;
}

bool OverlayBase::setDouble(const std::string& name, double value) {
    if (name.empty() || effect == nullptr || !std::isfinite(value)) return false;
    if (effect->writeDouble(name, value)) return true;
    Logger::getInstance().logMessage(LOG_ERROR, "Overlay: writing '%s' failed; the drag ends", name.c_str());
    endDrag();
    return false;
}

bool OverlayBase::hasDouble(const std::string& name) const {
    return !name.empty() && effect != nullptr && effect->hasDouble(name);
}

bool OverlayBase::hasDouble2D(const std::string& name) const {
    return !name.empty() && effect != nullptr && effect->hasDouble2D(name);
}

void OverlayBase::setDrawColor(DrawTarget& target) const {
    const OverlayColor c = getStateColor();
    // Alpha is always 1; stateColor supplies the RGB, highlighted while dragging.
    target.setColour(OfxRGBAColourF{c.r, c.g, c.b, 1.0f});
}

void OverlayBase::setDrawLineWidth(DrawTarget& target, float width) const {
    target.setLineWidth(width);
    // The stipple is set to solid on every call so a pattern set earlier on the target does not
    // carry over.
    target.setLineStipple(kOfxDrawLineStipplePatternSolid);
}

void OverlayBase::drawPrimitive(DrawTarget& target, OfxDrawPrimitive primitive,
                                const std::vector<OfxPointD>& points) const {
    // One non-finite point drops the whole primitive rather than drawing part of it; an empty list
    // reaches draw with a count of 0.
    for (const OfxPointD& p : points)
        if (!isFinitePoint(p)) return;
    target.draw(primitive, points.data(), static_cast<int>(points.size()));
}

void OverlayBase::drawLine(DrawTarget& target, double x1, double y1, double x2, double y2) const {
    drawPrimitive(target, kOfxDrawPrimitiveLines, {{x1, y1}, {x2, y2}});
}

void OverlayBase::drawCircle(DrawTarget& target, double cx, double cy, double radiusPixels,
                             const OfxPointD& pixelScale) const {
    // pixelScale is canonical units per screen pixel, so a 5-pixel radius at scale (2, 2) becomes
    // a 10-unit radius that stays 5 pixels on screen at any zoom.
    drawEllipseBox(target, cx, cy, radiusPixels * pixelScale.x, radiusPixels * pixelScale.y);
}

void OverlayBase::drawEllipseBox(DrawTarget& target, double cx, double cy, double rx, double ry) const {
    // The ellipse is passed as two opposite corners of its bounding box.
    drawPrimitive(target, kOfxDrawPrimitiveEllipse, {{cx - rx, cy - ry}, {cx + rx, cy + ry}});
}

void OverlayBase::drawRectangle(DrawTarget& target, double x1, double y1, double x2, double y2) const {
    drawPrimitive(target, kOfxDrawPrimitiveRectangle, {{x1, y1}, {x2, y2}});
}

void OverlayBase::drawLabel(DrawTarget& target, double x, double y) const {
    // An empty label draws nothing.
    if (label.empty() || !std::isfinite(x) || !std::isfinite(y)) return;
    target.drawText(label, OfxPointD{x, y}, LABEL_ALIGNMENT);
}

}  // namespace OFX
