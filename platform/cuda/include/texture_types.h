/*
 * Declares the texture handle type, the address, filter and read modes, and the descriptor from
 * which a texture object is created.
 */
#pragma once
// Texture object types of the CUDA runtime API.

#include "driver_types.h"

// A handle of 0 names no texture, and samples through it read zeros.
typedef unsigned long long cudaTextureObject_t;

// For an out-of-range texel index the sampler handles border and wrap on their own and treats
// every other mode, mirror included, as clamp.
enum cudaTextureAddressMode {
    cudaAddressModeWrap = 0,
    cudaAddressModeClamp = 1,
    cudaAddressModeMirror = 2,
    cudaAddressModeBorder = 3
};

enum cudaTextureFilterMode { cudaFilterModePoint = 0, cudaFilterModeLinear = 1 };

enum cudaTextureReadMode { cudaReadModeElementType = 0, cudaReadModeNormalizedFloat = 1 };

struct cudaTextureDesc {
    enum cudaTextureAddressMode addressMode[3];
    enum cudaTextureFilterMode filterMode;
    enum cudaTextureReadMode readMode;
    int sRGB;
    float borderColor[4];
    int normalizedCoords;
    unsigned int maxAnisotropy;
    enum cudaTextureFilterMode mipmapFilterMode;
    float mipmapLevelBias;
    float minMipmapLevelClamp;
    float maxMipmapLevelClamp;
    int disableTrilinearOptimization;
    int seamlessCubemap;
};
