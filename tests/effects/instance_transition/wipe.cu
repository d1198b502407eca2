// Test kernel: writes the transition state the instance reports,
// (transitionProgress, isTransition, sourceCount, 1), to every pixel.

#include "effect_kernel.h"

__global__ void wipeKernel(SystemParameters system, PipelineParameters pipeline, cudaTextureObject_t workingImage,
                           SourceConnections sources, cudaSurfaceObject_t output, AnimatedParameters animated,
                           BundledResources resources, DeviceBuffers buffers) {
    const int x = blockIdx.x * blockDim.x + threadIdx.x;
    const int y = blockIdx.y * blockDim.y + threadIdx.y;
    if (x >= system.width || y >= system.height) return;
    surf2Dwrite(make_float4(system.transitionProgress, static_cast<float>(system.isTransition),
                            static_cast<float>(sources.sourceCount), 1.0f),
                output, x * 16, y);
}

REGISTER_KERNEL(wipeKernel);
