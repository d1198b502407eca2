/*
 * Measures how two same-sized images differ. compareImages reads both through at(), so alpha-only
 * and RGB images compare as RGBA, and keeps for each channel the largest valueDifference with its
 * first position and values. differencePicture walks the pixels again and takes only its scale
 * from that result, so it needs the result for the same pair.
 */
#include "host/ImageCompare.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ofxhost {

namespace {

float channelOf(const Pixel& p, int c) { return c == 0 ? p.r : c == 1 ? p.g : c == 2 ? p.b : p.a; }

}  // namespace

// Only a strictly larger value replaces worst, so ties keep the lower index and identical images
// give 0, which is R.
int ImageDifference::worstChannel() const {
    int worst = 0;
    for (int c = 1; c < 4; ++c)
        if (channels[c].largest > channels[worst].largest) worst = c;
    return worst;
}

double valueDifference(float a, float b) {
    // Two NaNs count as equal; one NaN gives HUGE_VAL, an infinity, which still beats a largest of
    // 0.
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b) ? 0 : HUGE_VAL;
    if (std::isinf(a) || std::isinf(b)) return a == b ? 0 : HUGE_VAL;
    return std::fabs(static_cast<double>(a) - static_cast<double>(b));
}

ImageDifference compareImages(const ImageBuffer& a, const ImageBuffer& b) {
    ImageDifference result;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const Pixel pa = a.at(x, y), pb = b.at(x, y);
            for (int c = 0; c < 4; ++c) {
                const float va = channelOf(pa, c), vb = channelOf(pb, c);
                const double d = valueDifference(va, vb);
                ChannelDifference& channel = result.channels[c];
                // The strict comparison keeps the first maximum in scan order, bottom row first
                // and left to right.
                if (d > channel.largest) channel = {d, x, y, va, vb};
                // The values at the first pixel show even when nothing differs.
                else if (x == 0 && y == 0)
                    channel.a = va, channel.b = vb;
            }
        }
    }
    return result;
}

ImageBuffer differencePicture(const ImageBuffer& a, const ImageBuffer& b, const ImageDifference& difference) {
    ImageBuffer out(a.width(), a.height());
    const double largest = difference.largest();
    // With largest 0.5 each d is doubled; a zero or infinite largest keeps scale 1, and an
    // infinite d clamps to 1.
    const double scale = largest > 0 && std::isfinite(largest) ? 1.0 / largest : 1.0;
    auto shade = [&](double d) { return static_cast<float>(std::min(1.0, d * scale)); };
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const Pixel pa = a.at(x, y), pb = b.at(x, y);
            const double alpha = valueDifference(pa.a, pb.a);
            out.set(x, y,
                    {shade(valueDifference(pa.r, pb.r) + alpha), shade(valueDifference(pa.g, pb.g) + alpha),
                     shade(valueDifference(pa.b, pb.b) + alpha), 1.0f});
        }
    }
    return out;
}

const char* channelName(int channel) {
    static const char* const kNames[] = {"R", "G", "B", "A"};
    return kNames[channel & 3];
}

}  // namespace ofxhost
