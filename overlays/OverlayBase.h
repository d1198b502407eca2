#pragma once
// What every overlay type shares: the effect whose parameters it edits, the
// drag state and its edit block, the source image size, colour, label,
// visibility expression and coordinate system, and the drawing primitives.
//
// A drag is one host edit block: beginDrag opens it, endDrag closes it, and
// nothing else touches it, so every open block is closed exactly once: at
// pen-up, when the overlay turns invisible, when a write fails, when a new
// drag starts without a pen-up, or when the owner cancels the drag.

#include <string>
#include <vector>

#include "definition/XMLEffectDefinition.h"
#include "overlays/DrawTarget.h"
#include "overlays/EffectAccess.h"
#include "overlays/OverlayColor.h"
#include "overlays/OverlayCoordinates.h"
#include "overlays/OverlayEvents.h"

namespace OFX {

class OverlayBase {
  public:
    static constexpr int STATE_IDLE = 0;
    static constexpr int STATE_DRAGGING = 2;

    explicit OverlayBase(EffectAccess* effect) : effect(effect) {}
    virtual ~OverlayBase() = default;
    OverlayBase(const OverlayBase&) = delete;
    OverlayBase& operator=(const OverlayBase&) = delete;

    // Draws nothing without a target or while invisible; true when it drew.
    virtual bool draw(DrawTarget* target, const OverlayDrawEvent& event) = 0;
    virtual bool penMotion(const OverlayPenEvent& event) = 0;
    virtual bool penDown(const OverlayPenEvent& event) = 0;
    virtual bool penUp(const OverlayPenEvent& event) = 0;
    virtual bool keyDown(const OverlayKeyEvent&) { return false; }
    virtual bool keyUp(const OverlayKeyEvent&) { return false; }
    virtual bool keyRepeat(const OverlayKeyEvent&) { return false; }

    void setColor(const OverlayColor& c) { color = c; }
    void setLabel(const std::string& text) { label = text; }
    void setVisibleWhen(const std::string& expression) { visibleWhen = expression; }
    void setCoordSystem(XMLEffectDefinition::OverlayCoordSystem system) { coordSystem = system; }
    const std::string& getLabel() const { return label; }

    bool isDragging() const { return state == STATE_DRAGGING; }
    // Ends a drag without changing any parameter, closing its edit block.
    void cancelDrag() { endDrag(); }

    bool isVisible(double time) const;
    OverlayColor getStateColor() const { return stateColor(color, isDragging()); }
    ImageSize getImageSize() const { return imageSize; }

    // Parameter space <-> UV through the coordinate system, at the current size.
    OfxPointD paramToUV(double x, double y) const;
    OfxPointD uvToParam(double u, double v) const;
    OfxPointD normalizedToPixel(double u, double v) const;
    OfxPointD pixelToNormalized(double x, double y) const;
    // The source size at time; kept as it was when the source cannot be asked.
    void updateImageDimensions(double time);

  protected:
    // Common start of a draw: a target, visibility (an invisible overlay
    // ends its drag), the image size. Sets the state colour and line width.
    bool beginDraw(DrawTarget* target, double time, float lineWidth);
    // Common start of a pen event: a finite pen position, visibility (an
    // invisible overlay ends its drag), the image size.
    bool beginPen(const OverlayPenEvent& event);

    // Starts a drag with one edit block; a drag already running is ended first.
    void beginDrag(const std::string& editBlockName);
    // Ends a drag: idle, drag mode reset, edit block closed when one is open.
    void endDrag();
    // Types with a drag mode reset it here.
    virtual void resetDragMode() {}

    // 2D parameter in UV: (0.5, 0.5) when missing, unreadable or not finite.
    OfxPointD getParam2D(const std::string& name, double time) const;
    // 2D parameter as stored (no coordinate system), or fallback.
    OfxPointD getRaw2D(const std::string& name, double time, const OfxPointD& fallback) const;
    // A double parameter, or fallback when missing, unreadable or not finite.
    double getDouble(const std::string& name, double time, double fallback) const;
    // Writes a UV point through the coordinate system, or a value. A value
    // that is not finite is never written. A write the host refuses ends the
    // drag (closing its edit block); the result tells whether it was written.
    bool setParam2D(const std::string& name, double u, double v);
    bool setParam2DRaw(const std::string& name, double x, double y);
    bool setDouble(const std::string& name, double value);
    bool hasDouble(const std::string& name) const;
    bool hasDouble2D(const std::string& name) const;

    // Drawing primitives; a primitive with a point that is not finite is skipped.
    void setDrawColor(DrawTarget& target) const;
    void setDrawLineWidth(DrawTarget& target, float width) const;
    void drawPrimitive(DrawTarget& target, OfxDrawPrimitive primitive, const std::vector<OfxPointD>& points) const;
    void drawLine(DrawTarget& target, double x1, double y1, double x2, double y2) const;
    // Circle of a radius in screen pixels.
    void drawCircle(DrawTarget& target, double cx, double cy, double radiusPixels, const OfxPointD& pixelScale) const;
    // Ellipse of radii in canonical units.
    void drawEllipseBox(DrawTarget& target, double cx, double cy, double rx, double ry) const;
    void drawRectangle(DrawTarget& target, double x1, double y1, double x2, double y2) const;
    // The label centred horizontally, top-aligned, at (x, y).
    void drawLabel(DrawTarget& target, double x, double y) const;

    EffectAccess* effect;
    int state = STATE_IDLE;
    ImageSize imageSize;
    OverlayColor color;
    std::string label;
    std::string visibleWhen;
    XMLEffectDefinition::OverlayCoordSystem coordSystem = XMLEffectDefinition::COORD_UV;

  private:
    bool editBlockOpen = false;
    bool endingDrag = false;
};

// The text alignment of labels: centred horizontally, top-aligned.
constexpr int LABEL_ALIGNMENT = 7;

}  // namespace OFX
