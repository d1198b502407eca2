// How float RGBA becomes an 8-bit PNG. The default preview composites the
// premultiplied pixels over a neutral checkerboard (out = rgb + (1 - a) *
// checker, clamped), so colour living in transparent pixels stays visible and
// the file is opaque; the raw mode stores the clamped values and alpha as
// they are.
#pragma once

#include <string>
#include <vector>

#include "host/Image.h"

namespace ofxhost {

enum class PngMode { Checker, Raw };

// Squares of this many pixels, alternating two greys, the top-left one dark.
constexpr int kCheckerSquare = 8;
constexpr float kCheckerDark = 0.4f;
constexpr float kCheckerLight = 0.6f;

// "checker" or "raw".
bool parsePngMode(const std::string& text, PngMode& mode);

// The checker's grey at column x, row y counted from the top.
float checkerGrey(int x, int yFromTop);
// A premultiplied pixel over a grey: opaque, each channel in [0, 1]; NaN
// counts as 0 and alpha is clamped to [0, 1] first.
Pixel overGrey(const Pixel& p, float grey);

// The image as 8-bit rows, top row first: RGB for the checker preview, RGBA
// for the raw mode. channels receives 3 or 4.
std::vector<unsigned char> pngBytes(const ImageBuffer& image, PngMode mode, int& channels);

// The checker preview as 8-bit RGBA rows, top row first, alpha 255: the
// pixels of the PNG preview for viewers that take RGBA.
std::vector<unsigned char> checkerRgbaBytes(const ImageBuffer& image);

}  // namespace ofxhost
