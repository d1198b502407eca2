// How the host lays out the images it hands a plug-in: row padding and row
// order per clip, and inputs whose bounds differ from the rendered frame.
#pragma once

#include <array>
#include <map>
#include <string>

#include "host/Image.h"

namespace ofxhost {

// x1, y1, x2, y2 in pixels of the rendered frame.
using PixelRect = std::array<int, 4>;

struct ClipLayout {
    int rowPadding = 0;
    bool topDown = false;
    bool hasBounds = false;  // bounds other than the frame's
    PixelRect bounds{0, 0, 0, 0};
    // Floats a pixel: 4 (RGBA), 3 (RGB) or 1 (alpha), from the clip's
    // components; an RGBA source is converted as ImageBuffer::set does.
    int channels = 4;

    bool operator==(const ClipLayout& o) const {
        return rowPadding == o.rowPadding && topDown == o.topDown && hasBounds == o.hasBounds &&
               (!hasBounds || bounds == o.bounds) && channels == o.channels;
    }
};

struct LayoutOptions {
    int rowPadding = 0;                         // every clip
    std::map<std::string, int> clipRowPadding;  // per clip, over rowPadding
    bool topDown = false;                       // negative row bytes
    std::map<std::string, PixelRect> inputBounds;

    ClipLayout forClip(const std::string& clip, bool isOutput) const;
};

// The image of a clip with the given bounds whose content is frame (pixel
// (0, 0) of frame is pixel (0, 0) of the image's coordinates). Pixels
// outside the frame continue its edge pixels, as a generator or a larger
// source would go on past the frame.
ImageBuffer placeOnBounds(const ImageBuffer& frame, const ClipLayout& layout,
                          const std::shared_ptr<ImagePool>& pool = nullptr);

// The image an input clip is handed: src resampled to width x height (the
// frame at the render's scale), then placed on the clip's bounds and layout.
ImageBuffer prepareInput(const ImageBuffer& src, int width, int height, const ClipLayout& layout,
                         const std::shared_ptr<ImagePool>& pool = nullptr);

// Zeroes every byte of image outside the pixels of window (x1, y1, x2, y2 in
// the image's pixels): the rows and columns beyond it and each row's
// padding. An empty window clears the whole image.
void clearOutsideWindow(ImageBuffer& image, const PixelRect& window);

// Pixels [0, width) x [0, height) of an image with the given bounds,
// transparent black where it has none, stored plainly.
ImageBuffer cropToFrame(const ImageBuffer& image, const PixelRect& bounds, int width, int height);

// "CLIP=x1,y1,x2,y2" with x1 < x2 and y1 < y2; false with error otherwise.
bool parseClipBounds(const std::string& text, std::string& clip, PixelRect& bounds, std::string& error);

}  // namespace ofxhost
