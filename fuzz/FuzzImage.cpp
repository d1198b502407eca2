// The image readers on arbitrary bytes, as both formats: each either refuses
// the file with a message or gives an image within the size limits.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/ImageIO.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<unsigned char> bytes(data, data + size);
    for (const auto decode : {ofxhost::decodePng, ofxhost::decodeExr}) {
        ofxhost::ImageBuffer image;
        std::string error;
        if (decode("fuzz", bytes, image, error) &&
            (image.empty() || image.width() > ofxhost::kMaxImageSide || image.height() > ofxhost::kMaxImageSide))
            std::abort();
    }
    return 0;
}
