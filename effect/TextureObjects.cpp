/*
 * Computes overflow-checked byte sizes for packed float RGBA images and builds CUDA texture
 * objects over either a cudaArray or pitched linear memory. Both builders share one texture
 * description with element-type reads and normalised coordinates. Pitch-2D textures always clamp
 * and filter linearly, while array textures take the caller's addressing and filtering.
 * queryMemoryType wraps the pointer-attribute query and clears the runtime's last-error state so
 * that a failed query does not show up in a later error check.
 */
#include "effect/TextureObjects.h"

#include <limits>

namespace {

// Four float channels, which is 16 bytes per pixel.
constexpr std::size_t BYTES_PER_PIXEL = 4 * sizeof(float);

}  // namespace

bool rgbaImageBytes(int width, int height, std::size_t& rowBytes, std::size_t& totalBytes) {
    rowBytes = 0;
    totalBytes = 0;
    // Non-positive sizes are rejected before the cast, because a negative int turned into size_t
    // would become huge.
    if (width <= 0 || height <= 0) return false;
    const std::size_t w = static_cast<std::size_t>(width);
    const std::size_t h = static_cast<std::size_t>(height);
    const std::size_t maxBytes = std::numeric_limits<std::size_t>::max();
    // Dividing the maximum first avoids overflow in the checks themselves: w*16 can overflow only
    // if w exceeds max/16, and row*h only if h exceeds max/row. For example, 1920x1080 gives a
    // 30720-byte row and 33177600 bytes in total.
    if (w > maxBytes / BYTES_PER_PIXEL) return false;
    const std::size_t row = w * BYTES_PER_PIXEL;
    if (h > maxBytes / row) return false;
    rowBytes = row;
    totalBytes = row * h;
    return true;
}

cudaChannelFormatDesc rgbaFloatChannelDesc() {
    return cudaCreateChannelDesc(32, 32, 32, 32, cudaChannelFormatKindFloat);
}

bool queryMemoryType(const void* ptr, cudaMemoryType& type, const char** errorText) {
    cudaPointerAttributes attributes{};
    const cudaError_t err = cudaPointerGetAttributes(&attributes, ptr);
    // cudaGetLastError resets the runtime's recorded error, so a failed query does not surface in
    // a later check.
    cudaGetLastError();
    if (err != cudaSuccess) {
        // Gives the caller a defined memory type on failure.
        type = cudaMemoryTypeUnregistered;
        if (errorText) *errorText = cudaGetErrorString(err);
        return false;
    }
    type = attributes.type;
    return true;
}

namespace {

cudaTextureDesc textureDesc(cudaTextureAddressMode addressMode, cudaTextureFilterMode filterMode) {
    cudaTextureDesc desc{};
    // Only the two dimensions of a 2D texture are set, and the third stays zero-initialised.
    desc.addressMode[0] = addressMode;
    desc.addressMode[1] = addressMode;
    desc.filterMode = filterMode;
    desc.readMode = cudaReadModeElementType;
    desc.normalizedCoords = 1;
    return desc;
}

}  // namespace

cudaError_t createPitch2DTextureObject(const void* pixels, int width, int height, std::size_t pitch,
                                       cudaTextureObject_t* texture) {
    cudaResourceDesc resource{};
    resource.resType = cudaResourceTypePitch2D;
    resource.res.pitch2D.devPtr = const_cast<void*>(pixels);
    resource.res.pitch2D.desc = rgbaFloatChannelDesc();
    resource.res.pitch2D.width = static_cast<std::size_t>(width);
    resource.res.pitch2D.height = static_cast<std::size_t>(height);
    // The pitch is the byte distance between row starts, which may exceed width*16.
    resource.res.pitch2D.pitchInBytes = pitch;
    const cudaTextureDesc desc = textureDesc(cudaAddressModeClamp, cudaFilterModeLinear);
    return cudaCreateTextureObject(texture, &resource, &desc, nullptr);
}

cudaError_t createArrayTextureObject(cudaArray_t array, cudaTextureAddressMode addressMode,
                                     cudaTextureFilterMode filterMode, cudaTextureObject_t* texture) {
    cudaResourceDesc resource{};
    resource.resType = cudaResourceTypeArray;
    resource.res.array.array = array;
    const cudaTextureDesc desc = textureDesc(addressMode, filterMode);
    return cudaCreateTextureObject(texture, &resource, &desc, nullptr);
}
