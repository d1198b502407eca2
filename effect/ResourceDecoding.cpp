// Lookup in a resource table and EXR decoding for bundled resources.

#include <cstdlib>
#include <cstring>

#include <tinyexr.h>

#include "effect/BundledResources.h"
#include "effect/TextureObjects.h"

// Linear scan that returns the first entry whose key equals the lookup key. Entries with a null
// key are skipped, and a null table or a zero count yields null.
const EmbeddedResource* findEmbeddedResource(const std::string& key, const EmbeddedResource* table, std::size_t count) {
    if (!table) return nullptr;
    for (std::size_t k = 0; k < count; ++k) {
        if (table[k].key && key == table[k].key) return &table[k];
    }
    return nullptr;
}

// Drops only the text after the last dot, so "noise.exr" gives "noise" and "a.b.exr" gives "a.b".
// A name without a dot is returned unchanged.
std::string resourceLookupKey(const std::string& file) {
    const std::size_t dot = file.find_last_of('.');
    return dot == std::string::npos ? file : file.substr(0, dot);
}

// Nearest maps to 1, and Linear and Unknown both map to 0. The trailing return covers values
// outside the listed enumerators.
int samplerModeCode(ResourceSampler sampler) {
    switch (sampler) {
        case ResourceSampler::Nearest:
            return 1;
        case ResourceSampler::Linear:
        case ResourceSampler::Unknown:
            return 0;
    }
    return 0;
}

// Repeat maps to 1, Mirror to 2, and Clamp and Unknown to 0.
int wrapModeCode(ResourceWrap wrap) {
    switch (wrap) {
        case ResourceWrap::Repeat:
            return 1;
        case ResourceWrap::Mirror:
            return 2;
        case ResourceWrap::Clamp:
        case ResourceWrap::Unknown:
            return 0;
    }
    return 0;
}

bool decodeEXR(const unsigned char* data, std::size_t size, DecodedImage& image, std::string& error) {
    // The image is reset first, so every failure path leaves it empty.
    image = DecodedImage{};
    if (!data || size == 0) {
        error = "no data";
        return false;
    }
    float* pixels = nullptr;
    int width = 0;
    int height = 0;
    const char* message = nullptr;
    const int rc = LoadEXRFromMemory(&pixels, &width, &height, data, size, &message);
    if (rc != TINYEXR_SUCCESS) {
        error = message ? message : "unknown error";
        // The message is copied into error before it is freed, and the pixel buffer from the
        // loader is released with std::free on every exit.
        if (message) FreeEXRErrorMessage(message);
        std::free(pixels);
        return false;
    }
    std::size_t rowBytes = 0;
    std::size_t totalBytes = 0;
    // For a 2x3 image, the row is 32 bytes and the total is 96 bytes, which is 24 floats copied
    // below.
    if (!pixels || !rgbaImageBytes(width, height, rowBytes, totalBytes)) {
        error = "decoded image has no pixels";
        std::free(pixels);
        return false;
    }
    image.width = width;
    image.height = height;
    image.rgba.resize(totalBytes / sizeof(float));
    std::memcpy(image.rgba.data(), pixels, totalBytes);
    std::free(pixels);
    return true;
}
