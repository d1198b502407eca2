#pragma once
// An overlay's colour and its highlight while dragged.

namespace OFX {

struct OverlayColor {
    float r = 1.0f;
    float g = 1.0f;
    float b = 1.0f;
    bool specified = false;

    OverlayColor() = default;
    OverlayColor(float red, float green, float blue) : r(red), g(green), b(blue), specified(true) {}
};

// The colour to draw with: the overlay's own when specified, else white;
// while dragging, bright colours are darkened by 0.3 per channel and dark
// ones brightened (r + 0.2, g + 0.4, b + 0.2), kept within [0, 1].
OverlayColor stateColor(const OverlayColor& color, bool dragging);

}  // namespace OFX
