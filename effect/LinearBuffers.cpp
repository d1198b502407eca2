// Textures over the render path's linear buffers.

#include "effect/LinearBuffers.h"

cudaError_t createLinearTexture(cudaTextureObject_t& texture, float* buffer, int width, int height) {
    cudaResourceDesc res{};
    res.resType = cudaResourceTypePitch2D;
    res.res.pitch2D.devPtr = buffer;
    res.res.pitch2D.desc = cudaCreateChannelDesc(32, 32, 32, 32, cudaChannelFormatKindFloat);
    res.res.pitch2D.width = (std::size_t)width;
    res.res.pitch2D.height = (std::size_t)height;
    res.res.pitch2D.pitchInBytes = linearPitchBytes(width);
    cudaTextureDesc tex{};
    tex.addressMode[0] = cudaAddressModeClamp;
    tex.addressMode[1] = cudaAddressModeClamp;
    tex.filterMode = cudaFilterModeLinear;
    tex.readMode = cudaReadModeElementType;
    tex.normalizedCoords = 1;
    texture = 0;
    return cudaCreateTextureObject(&texture, &res, &tex, nullptr);
}
