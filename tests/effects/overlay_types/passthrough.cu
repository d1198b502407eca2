// Test kernel: copies the "Source" image, so that overlay pictures show the
// handles over the input.

#include "effect_kernel.h"

__global__ void passthroughKernel(SystemParameters system, PipelineParameters pipeline,
                                  cudaTextureObject_t workingImage, SourceConnections sources,
                                  cudaSurfaceObject_t output, AnimatedParameters animated, BundledResources resources,
                                  DeviceBuffers buffers) {
    const int x = blockIdx.x * blockDim.x + threadIdx.x;
    const int y = blockIdx.y * blockDim.y + threadIdx.y;
    if (x >= system.width || y >= system.height) return;
    float4 c = make_float4(0.0f, 0.0f, 0.0f, 1.0f);
    if (sources.sourceCount > INPUT_Source && sources.sources[INPUT_Source].textureObject)
        c = tex2D<float4>(sources.sources[INPUT_Source].textureObject, (x + 0.5f) / system.width,
                          (y + 0.5f) / system.height);
    surf2Dwrite(c, output, x * 16, y);
}

REGISTER_KERNEL(passthroughKernel);
