#pragma once
// Row layout of the linear device buffers the render path owns (effect and
// pipeline outputs, accumulation history). Kernels read them through
// pitch-2D textures, whose row pitch must be a multiple of the device's
// texture pitch alignment; rows are therefore padded to LINEAR_PITCH_ALIGNMENT
// bytes, which every CUDA device accepts.

#include <cstddef>
#include <limits>

#include <cuda_runtime.h>

constexpr std::size_t LINEAR_PITCH_ALIGNMENT = 256;

// Bytes between rows of a linear float RGBA buffer of this width; 0 for a
// width that is not positive or too large.
inline std::size_t linearPitchBytes(int width) {
    if (width <= 0) return 0;
    const std::size_t row = (std::size_t)width * 16;
    return (row + LINEAR_PITCH_ALIGNMENT - 1) / LINEAR_PITCH_ALIGNMENT * LINEAR_PITCH_ALIGNMENT;
}

// Bytes of a whole linear buffer; 0 when the size is not positive or does
// not fit.
inline std::size_t linearBufferBytes(int width, int height) {
    const std::size_t pitch = linearPitchBytes(width);
    if (pitch == 0 || height <= 0) return 0;
    if ((std::size_t)height > std::numeric_limits<std::size_t>::max() / pitch) return 0;
    return pitch * (std::size_t)height;
}

// A pitch-2D texture over a linear float RGBA buffer of this size: clamp,
// linear filtering, element reads, normalised coordinates.
cudaError_t createLinearTexture(cudaTextureObject_t& texture, float* buffer, int width, int height);
