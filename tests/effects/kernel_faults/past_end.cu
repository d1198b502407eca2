// Test kernel: copies the source; with fault past_end, thread (3, 0) of block
// (0, 0) reads values[10] of a 10-element buffer.

#include "effect_kernel.h"

__global__ void pastEndKernel(SystemParameters system, PipelineParameters pipeline, cudaTextureObject_t workingImage,
                              SourceConnections sources, cudaSurfaceObject_t output, AnimatedParameters animated,
                              BundledResources resources, DeviceBuffers buffers) {
    const EffectParams P{animated};
    const EffectBuffers B{buffers};
    const int x = blockIdx.x * blockDim.x + threadIdx.x;
    const int y = blockIdx.y * blockDim.y + threadIdx.y;
    if (x >= system.width || y >= system.height) return;
    float4 v = sampleSource(sources, INPUT_Source, system, (float)x, (float)y);
    if (P.fault() == 1 && x == 3 && y == 0) v.x += B.values()[B.values().size()];
    surf2Dwrite(v, output, x * 16, y);
}

REGISTER_KERNEL(pastEndKernel);
