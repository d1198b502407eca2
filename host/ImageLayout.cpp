/*
 * Turns the host's frames into the images a plug-in is handed, and turns images back into frames.
 * forClip works out each clip's padding, row order and optional bounds from the options.
 * placeOnBounds and prepareInput build an input on those bounds, resampling first when the size
 * differs. clearOutsideWindow zeroes the bytes an output must not carry, and cropToFrame maps an
 * image with bounds back onto the frame. parseClipBounds reads the command-line form that fills
 * inputBounds.
 */
#include "host/ImageLayout.h"

#include <algorithm>
#include <cstring>

#include "host/CommandLine.h"
#include "host/Limits.h"

namespace ofxhost {

ClipLayout LayoutOptions::forClip(const std::string& clip, bool isOutput) const {
    ClipLayout layout;
    auto pad = clipRowPadding.find(clip);
    // A per-clip entry replaces the global padding; a clip not listed in clipRowPadding gets
    // rowPadding.
    layout.rowPadding = pad != clipRowPadding.end() ? pad->second : rowPadding;
    layout.topDown = topDown;
    auto b = inputBounds.find(clip);
    // Output clips never take bounds, even when their name is listed in inputBounds, so an output
    // always covers exactly the frame.
    if (!isOutput && b != inputBounds.end()) {
        layout.hasBounds = true;
        layout.bounds = b->second;
    }
    return layout;
}

ImageBuffer placeOnBounds(const ImageBuffer& frame, const ClipLayout& layout, const std::shared_ptr<ImagePool>& pool) {
    // With no bounds there is nothing to extend, and an empty frame has no edge pixel to clamp to
    // (frame.height() - 1 would be -1), so the result is a straight copy into the clip's layout.
    if (!layout.hasBounds || frame.empty()) {
        ImageBuffer out(frame.width(), frame.height(), layout.rowPadding, layout.topDown, pool, false, layout.channels);
        out.copyPixelsFrom(frame);
        return out;
    }
    const PixelRect& b = layout.bounds;
    // The size is x2 - x1 by y2 - y1. For example, bounds (-10, -5, 110, 105) over a 100x100 frame
    // give a 120x110 image.
    ImageBuffer out(b[2] - b[0], b[3] - b[1], layout.rowPadding, layout.topDown, pool, layout.rowPadding > 0,
                    layout.channels);
    for (int y = 0; y < out.height(); ++y) {
        // Clamping repeats the edge pixels. With b[1] = -5, output rows 0..4 all read frame row 0,
        // and rows past the frame's bottom read its last row.
        const int sy = std::clamp(b[1] + y, 0, frame.height() - 1);
        for (int x = 0; x < out.width(); ++x) out.set(x, y, frame.at(std::clamp(b[0] + x, 0, frame.width() - 1), sy));
    }
    return out;
}

ImageBuffer prepareInput(const ImageBuffer& src, int width, int height, const ClipLayout& layout,
                         const std::shared_ptr<ImagePool>& pool) {
    // Resampling is skipped when src already has the scaled size.
    if (src.width() == width && src.height() == height) return placeOnBounds(src, layout, pool);
    return placeOnBounds(src.resized(width, height), layout, pool);
}

void clearOutsideWindow(ImageBuffer& image, const PixelRect& window) {
    // Each edge is clamped into the image, and x2 and y2 are kept at or above x1 and y1. A
    // reversed window such as (50, 0, 20, 10) becomes x1 = x2 = 50, which is empty.
    const int x1 = std::clamp(window[0], 0, image.width()), x2 = std::clamp(window[2], x1, image.width());
    const int y1 = std::clamp(window[1], 0, image.height()), y2 = std::clamp(window[3], y1, image.height());
    const size_t stride = static_cast<size_t>(image.stride());
    const size_t pixel = static_cast<size_t>(image.pixelBytes());
    // These are byte offsets within a row. The span from right to stride covers both the columns
    // past the window and the row's padding.
    const size_t left = static_cast<size_t>(x1) * pixel, right = static_cast<size_t>(x2) * pixel;
    const bool empty = x1 == x2 || y1 == y2;
    for (int y = 0; y < image.height(); ++y) {
        unsigned char* row = reinterpret_cast<unsigned char*>(image.row(y));
        // Rows outside the window, and every row of an empty window, are zeroed across the full
        // stride, padding included.
        if (empty || y < y1 || y >= y2) {
            std::memset(row, 0, stride);
            continue;
        }
        // Each memset is skipped when its span is zero bytes, that is, when the window touches the
        // row's start or its end.
        if (left) std::memset(row, 0, left);
        if (right < stride) std::memset(row + right, 0, stride - right);
    }
}

ImageBuffer cropToFrame(const ImageBuffer& image, const PixelRect& bounds, int width, int height) {
    ImageBuffer out(width, height);
    for (int y = 0; y < height; ++y) {
        // Output pixel (x, y) reads image pixel (x - b0, y - b1). With bounds starting at (10,
        // 20), output (10, 20) reads image (0, 0). Output pixels with no source keep whatever the
        // new image holds.
        const int sy = y - bounds[1];
        if (sy < 0 || sy >= image.height()) continue;
        for (int x = 0; x < width; ++x) {
            const int sx = x - bounds[0];
            if (sx >= 0 && sx < image.width()) out.set(x, y, image.at(sx, sy));
        }
    }
    return out;
}

bool parseClipBounds(const std::string& text, std::string& clip, PixelRect& bounds, std::string& error) {
    const auto eq = text.find('=');
    // Without an '=' there are no parts, so ok below is false.
    const auto parts = eq == std::string::npos ? std::vector<std::string>{} : splitString(text.substr(eq + 1), ',');
    // eq > 0 requires a non-empty clip name, and exactly four numbers must follow.
    bool ok = eq != std::string::npos && eq > 0 && parts.size() == 4;
    for (size_t i = 0; ok && i < 4; ++i) ok = parseInt(parts[i], bounds[i]);
    // The widths are computed in long long so that extreme values, such as X1 = -1 with X2 at the
    // int maximum, cannot overflow before they are compared with kMaxImageSide.
    if (!ok || bounds[2] <= bounds[0] || bounds[3] <= bounds[1] ||
        static_cast<long long>(bounds[2]) - bounds[0] > kMaxImageSide ||
        static_cast<long long>(bounds[3]) - bounds[1] > kMaxImageSide) {
        error = "--input-bounds needs CLIP=X1,Y1,X2,Y2 with X1 < X2 and Y1 < Y2, got " + quoteValue(text);
        return false;
    }
    // clip is written only on success, while bounds may already hold partly parsed values when
    // this returns false.
    clip = text.substr(0, eq);
    return true;
}

}  // namespace ofxhost
