// Test kernel: pixel (0, 0) = (buffer count, element counts of the three
// buffers); pixel (1, 0) = (fixed[0], fixed[1], last byparam element,
// element size of perpixel); every other pixel 0.

#include "effect_kernel.h"

__global__ void reportKernel(SystemParameters system, PipelineParameters pipeline, cudaTextureObject_t workingImage,
                             SourceConnections sources, cudaSurfaceObject_t output, AnimatedParameters animated,
                             BundledResources resources, DeviceBuffers buffers) {
    const int x = blockIdx.x * blockDim.x + threadIdx.x;
    const int y = blockIdx.y * blockDim.y + threadIdx.y;
    if (x >= system.width || y >= system.height) return;
    float4 v = make_float4(0.0f, 0.0f, 0.0f, 0.0f);
    if (y == 0 && x == 0) {
        v = make_float4((float)buffers.bufferCount, (float)buffers.buffers[BUFFER_perpixel].count,
                        (float)buffers.buffers[BUFFER_fixed].count, (float)buffers.buffers[BUFFER_byparam].count);
    } else if (y == 0 && x == 1 && buffers.bufferCount >= 3) {
        const EffectBuffers B{buffers};
        const int* fixed = B.fixed();
        const float* byparam = B.byparam();
        v = make_float4((float)fixed[0], (float)fixed[1], byparam[buffers.buffers[BUFFER_byparam].count - 1],
                        (float)buffers.buffers[BUFFER_perpixel].elementSize);
    }
    surf2Dwrite(v, output, x * 16, y);
}

REGISTER_KERNEL(reportKernel);
