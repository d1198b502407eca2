/*
 * Picks an overlay's draw colour, judging brightness by the plain mean of its three channels.
 */
#include "overlays/OverlayColor.h"

#include <algorithm>

namespace OFX {

OverlayColor stateColor(const OverlayColor& color, bool dragging) {
    OverlayColor c = color.specified ? color : OverlayColor(1.0f, 1.0f, 1.0f);
    if (!dragging) return c;
    const float brightness = (c.r + c.g + c.b) / 3.0f;
    // Unspecified white has mean 1 and drags as (0.7, 0.7, 0.7); black drags as (0.2, 0.4, 0.2).
    if (brightness > 0.7f) {
        c.r = std::max(0.0f, c.r - 0.3f);
        c.g = std::max(0.0f, c.g - 0.3f);
        c.b = std::max(0.0f, c.b - 0.3f);
    } else {
        c.r = std::min(1.0f, c.r + 0.2f);
        c.g = std::min(1.0f, c.g + 0.4f);
        c.b = std::min(1.0f, c.b + 0.2f);
    }
    return c;
}

}  // namespace OFX
