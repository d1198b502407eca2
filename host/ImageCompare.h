// Comparing two images channel by channel (golden-image tests): the largest
// absolute difference of each channel and where it is, and a picture of the
// differences.
#pragma once

#include <array>
#include <string>

#include "host/Image.h"

namespace ofxhost {

struct ChannelDifference {
    double largest = 0;  // |A - B|; infinite where one is NaN or infinite and the other not
    int x = 0, y = 0;    // its first pixel, row 0 at the bottom
    float a = 0, b = 0;  // the two values there
};

struct ImageDifference {
    std::array<ChannelDifference, 4> channels;  // R, G, B, A
    // The channel with the largest difference (the first of equals).
    int worstChannel() const;
    double largest() const { return channels[worstChannel()].largest; }
};

// The absolute difference of two values; NaN equals NaN and an infinity
// equals the same infinity, anything else against NaN or an infinity is an
// infinite difference.
double valueDifference(float a, float b);

// Both images have the same size.
ImageDifference compareImages(const ImageBuffer& a, const ImageBuffer& b);

// A picture of the differences, opaque: each of R, G, B is its channel's
// difference plus alpha's, scaled so that the largest difference of any
// channel is 1 (an infinite difference is 1; identical images are black).
ImageBuffer differencePicture(const ImageBuffer& a, const ImageBuffer& b, const ImageDifference& difference);

// "R", "G", "B" or "A".
const char* channelName(int channel);

}  // namespace ofxhost
