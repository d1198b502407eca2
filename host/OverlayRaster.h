// Paints the draw-suite calls an overlay interact made (the "draw" events of
// the trace) over an image, so that a rendered frame shows the handles where
// a viewer would: lines, line strips and loops, ellipses (outlines),
// rectangles and polygons (filled), and text in a small pixel font.
// Canonical coordinates map to pixels by the render scale; line widths are in
// image pixels; colours are blended by their alpha over the pixels.
#pragma once

#include <nlohmann/json.hpp>

#include "host/Image.h"

namespace ofxhost {

// Character cell of drawn text (a 5 x 7 glyph and its spacing), in image pixels.
constexpr int kTextCellWidth = 6;
constexpr int kTextCellHeight = 9;

// Paints every "draw" and "drawText" call of events (other events are
// skipped) over image; scale is image pixels per canonical unit. Returns the
// number of calls painted.
int rasteriseDrawCalls(const nlohmann::json& events, double scale, ImageBuffer& image);

}  // namespace ofxhost
