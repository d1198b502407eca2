#include "host/ImageLayout.h"

#include <algorithm>
#include <cstring>

#include "host/CommandLine.h"
#include "host/Limits.h"

namespace ofxhost {

ClipLayout LayoutOptions::forClip(const std::string& clip, bool isOutput) const {
    ClipLayout layout;
    auto pad = clipRowPadding.find(clip);
    layout.rowPadding = pad != clipRowPadding.end() ? pad->second : rowPadding;
    layout.topDown = topDown;
    auto b = inputBounds.find(clip);
    if (!isOutput && b != inputBounds.end()) {
        layout.hasBounds = true;
        layout.bounds = b->second;
    }
    return layout;
}

ImageBuffer placeOnBounds(const ImageBuffer& frame, const ClipLayout& layout, const std::shared_ptr<ImagePool>& pool) {
    if (!layout.hasBounds || frame.empty()) {
        ImageBuffer out(frame.width(), frame.height(), layout.rowPadding, layout.topDown, pool, false);
        out.copyPixelsFrom(frame);
        return out;
    }
    const PixelRect& b = layout.bounds;
    ImageBuffer out(b[2] - b[0], b[3] - b[1], layout.rowPadding, layout.topDown, pool, layout.rowPadding > 0);
    for (int y = 0; y < out.height(); ++y) {
        const int sy = std::clamp(b[1] + y, 0, frame.height() - 1);
        for (int x = 0; x < out.width(); ++x) out.set(x, y, frame.at(std::clamp(b[0] + x, 0, frame.width() - 1), sy));
    }
    return out;
}

ImageBuffer cropToFrame(const ImageBuffer& image, const PixelRect& bounds, int width, int height) {
    ImageBuffer out(width, height);
    for (int y = 0; y < height; ++y) {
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
    const auto parts = eq == std::string::npos ? std::vector<std::string>{} : splitString(text.substr(eq + 1), ',');
    bool ok = eq != std::string::npos && eq > 0 && parts.size() == 4;
    for (size_t i = 0; ok && i < 4; ++i) ok = parseInt(parts[i], bounds[i]);
    if (!ok || bounds[2] <= bounds[0] || bounds[3] <= bounds[1] ||
        static_cast<long long>(bounds[2]) - bounds[0] > kMaxImageSide ||
        static_cast<long long>(bounds[3]) - bounds[1] > kMaxImageSide) {
        error = "--input-bounds needs CLIP=X1,Y1,X2,Y2 with X1 < X2 and Y1 < Y2, got " + quoteValue(text);
        return false;
    }
    clip = text.substr(0, eq);
    return true;
}

}  // namespace ofxhost
