// Test kernel. Dispatched per element: writes byparam[i] = i + 1 and the
// number of blocks into fixed[1]. Dispatched per pixel (no such buffer):
// writes the number of blocks into fixed[0].

#include "effect_kernel.h"

__global__ void fillKernel(SystemParameters system, PipelineParameters pipeline, cudaTextureObject_t workingImage,
                           SourceConnections sources, cudaSurfaceObject_t output, AnimatedParameters animated,
                           BundledResources resources, DeviceBuffers buffers) {
    const EffectBuffers B{buffers};
    int* fixed = B.fixed();
    float* byparam = B.byparam();
    if (!fixed || !byparam) return;
    if (system.dispatchCount > 0) {
        const int i = blockIdx.x * blockDim.x + threadIdx.x;
        if (i < system.dispatchCount) byparam[i] = (float)(i + 1);
        if (i == 0) fixed[1] = (int)gridDim.x;
    } else if (blockIdx.x == 0 && blockIdx.y == 0 && threadIdx.x == 0 && threadIdx.y == 0) {
        fixed[0] = (int)(gridDim.x * gridDim.y);
    }
}

REGISTER_KERNEL(fillKernel);
