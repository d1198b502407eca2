// The image readers on arbitrary bytes, as both formats: the header is read
// and checked against the limits, and images of modest size are decoded and
// must have the header's size.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/ImageIO.h"

namespace {
constexpr long long kDecodedPixels = 1 << 20;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<unsigned char> bytes(data, data + size);
    for (const bool exr : {false, true}) {
        std::string error;
        int width = 0, height = 0;
        if (!ofxhost::headerSize("fuzz", bytes, exr, width, height, error)) continue;
        if (width > ofxhost::kMaxImageSide || height > ofxhost::kMaxImageSide) std::abort();
        // Sizes within the limits but far beyond what the fuzzer's inputs
        // can fill only measure the decoder's allocations: skip them.
        if (static_cast<long long>(width) * height > kDecodedPixels) continue;
        ofxhost::ImageBuffer image;
        const bool decoded =
            exr ? ofxhost::decodeExr("fuzz", bytes, image, error) : ofxhost::decodePng("fuzz", bytes, image, error);
        if (decoded && (image.width() != width || image.height() != height)) std::abort();
    }
    return 0;
}
