// Test kernel: copies the working image to the output.

#include "effect_kernel.h"

__global__ void passKernel(SystemParameters system, PipelineParameters pipeline, cudaTextureObject_t workingImage,
                           SourceConnections sources, cudaSurfaceObject_t output, AnimatedParameters animated,
                           BundledResources resources, DeviceBuffers buffers) {
    const int x = blockIdx.x * blockDim.x + threadIdx.x;
    const int y = blockIdx.y * blockDim.y + threadIdx.y;
    if (x >= system.width || y >= system.height) return;
    const float4 c = tex2D<float4>(workingImage, (x + 0.5f) / system.width, (y + 0.5f) / system.height);
    surf2Dwrite(c, output, x * 16, y);
}

REGISTER_KERNEL(passKernel);
