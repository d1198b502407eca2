#include "host/Preview.h"

#include <algorithm>
#include <cmath>

namespace ofxhost {

namespace {

// Clamped to [0, 1]; NaN becomes 0.
float unit(float v) { return v > 0.0f ? std::min(v, 1.0f) : 0.0f; }

// round(unit(v) * 255) with halves away from zero, as std::lround, without
// its call: the float product plus 0.5 is exact in double.
unsigned char toByte(float v) { return static_cast<unsigned char>(static_cast<double>(unit(v) * 255.0f) + 0.5); }

}  // namespace

bool parsePngMode(const std::string& text, PngMode& mode) {
    if (text == "checker") return mode = PngMode::Checker, true;
    if (text == "raw") return mode = PngMode::Raw, true;
    return false;
}

float checkerGrey(int x, int yFromTop) {
    return ((x / kCheckerSquare + yFromTop / kCheckerSquare) % 2) ? kCheckerLight : kCheckerDark;
}

Pixel overGrey(const Pixel& p, float grey) {
    const float behind = (1.0f - unit(p.a)) * grey;
    const auto over = [behind](float c) { return unit((std::isnan(c) ? 0.0f : c) + behind); };
    return Pixel{over(p.r), over(p.g), over(p.b), 1.0f};
}

namespace {

// Rows top-down with channels bytes per pixel: the clamped values (raw, 4
// channels), or composited over the checker (3 channels, or 4 with alpha 255).
std::vector<unsigned char> eightBitRows(const ImageBuffer& image, bool composite, int channels) {
    const int w = image.width(), h = image.height();
    std::vector<unsigned char> bytes(static_cast<size_t>(w) * h * channels);
    for (int top = 0; top < h; ++top) {
        const float* src = image.row(h - 1 - top);
        unsigned char* dst = bytes.data() + static_cast<size_t>(top) * w * channels;
        for (int x = 0; x < w; ++x, src += 4, dst += channels) {
            if (!composite) {
                for (int c = 0; c < 4; ++c) dst[c] = toByte(src[c]);
                continue;
            }
            const Pixel p = overGrey(Pixel{src[0], src[1], src[2], src[3]}, checkerGrey(x, top));
            dst[0] = toByte(p.r);
            dst[1] = toByte(p.g);
            dst[2] = toByte(p.b);
            if (channels == 4) dst[3] = 255;
        }
    }
    return bytes;
}

}  // namespace

std::vector<unsigned char> pngBytes(const ImageBuffer& image, PngMode mode, int& channels) {
    channels = mode == PngMode::Raw ? 4 : 3;
    return eightBitRows(image, mode == PngMode::Checker, channels);
}

std::vector<unsigned char> checkerRgbaBytes(const ImageBuffer& image) { return eightBitRows(image, true, 4); }

}  // namespace ofxhost
