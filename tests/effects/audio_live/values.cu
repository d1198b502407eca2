// Test kernel: every pixel = (gain, level, size, 1), the effect's
// parameters as the kernel received them.

#include "effect_kernel.h"

__global__ void valuesKernel(SystemParameters system, PipelineParameters pipeline, cudaTextureObject_t workingImage,
                             SourceConnections sources, cudaSurfaceObject_t output, AnimatedParameters animated,
                             BundledResources resources, DeviceBuffers buffers) {
    const int x = blockIdx.x * blockDim.x + threadIdx.x;
    const int y = blockIdx.y * blockDim.y + threadIdx.y;
    if (x >= system.width || y >= system.height) return;
    const EffectParams P{animated};
    const float4 v = make_float4(P.gain(), P.level(), P.size(), 1.0f);
    surf2Dwrite(v, output, x * 16, y);
}

REGISTER_KERNEL(valuesKernel);
