// Test kernel: the working image with 1 added to red.

#include "effect_kernel.h"

__global__ void stepKernel(SystemParameters system, PipelineParameters pipeline, cudaTextureObject_t workingImage,
                           SourceConnections sources, cudaSurfaceObject_t output, AnimatedParameters animated,
                           BundledResources resources, DeviceBuffers buffers) {
    const int x = blockIdx.x * blockDim.x + threadIdx.x;
    const int y = blockIdx.y * blockDim.y + threadIdx.y;
    if (x >= system.width || y >= system.height) return;
    float4 v = make_float4(-100.0f, 0.0f, 0.0f, 1.0f);
    if (workingImage) {
        v = tex2D<float4>(workingImage, (x + 0.5f) / system.width, (y + 0.5f) / system.height);
    }
    surf2Dwrite(make_float4(v.x + 1.0f, v.y, v.z, v.w), output, x * 16, y);
}

REGISTER_KERNEL(stepKernel);
