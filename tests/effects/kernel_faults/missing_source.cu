// Test kernel: copies its working image; with fault missing_source, pixel
// (5, 2) samples the source after the last one straight from the block (a
// texture object of 0); with bad_index it asks sourceTexture for it.

#include "effect_kernel.h"

__global__ void missingSourceKernel(SystemParameters system, PipelineParameters pipeline,
                                    cudaTextureObject_t workingImage, SourceConnections sources,
                                    cudaSurfaceObject_t output, AnimatedParameters animated, BundledResources resources,
                                    DeviceBuffers buffers) {
    const EffectParams P{animated};
    const int x = blockIdx.x * blockDim.x + threadIdx.x;
    const int y = blockIdx.y * blockDim.y + threadIdx.y;
    if (x >= system.width || y >= system.height) return;
    float4 v = samplePixel(workingImage, system, (float)x, (float)y);
    if (x == 5 && y == 2) {
        if (P.fault() == 2) v.y += samplePixel(sources.sources[EFFECT_SOURCE_COUNT].textureObject, system, 0, 0).y;
        if (P.fault() == 3) v.y += sampleSource(sources, EFFECT_SOURCE_COUNT, system, 0, 0).y;
    }
    surf2Dwrite(v, output, x * 16, y);
}

REGISTER_KERNEL(missingSourceKernel);
