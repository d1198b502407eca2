// Test kernel: shows what the instance hands its kernels. Output pixel
// (x, y) = (Source.r, Source.g, Matte.r, Matte.a) sampled at the pixel's
// centre, so a test can see input textures and the no-input defaults.

#include "effect_kernel.h"

__global__ void probeKernel(SystemParameters system, PipelineParameters pipeline, cudaTextureObject_t workingImage,
                            SourceConnections sources, cudaSurfaceObject_t output, AnimatedParameters animated,
                            BundledResources resources, DeviceBuffers buffers) {
    const int x = blockIdx.x * blockDim.x + threadIdx.x;
    const int y = blockIdx.y * blockDim.y + threadIdx.y;
    if (x >= system.width || y >= system.height) return;
    const float u = (x + 0.5f) / system.width;
    const float v = (y + 0.5f) / system.height;
    float4 a = make_float4(-1.0f, -1.0f, -1.0f, -1.0f);
    float4 b = a;
    if (sources.sourceCount > INPUT_Source && sources.sources[INPUT_Source].textureObject)
        a = tex2D<float4>(sources.sources[INPUT_Source].textureObject, u, v);
    if (sources.sourceCount > INPUT_Matte && sources.sources[INPUT_Matte].textureObject)
        b = tex2D<float4>(sources.sources[INPUT_Matte].textureObject, u, v);
    surf2Dwrite(make_float4(a.x, a.y, b.x, b.w), output, x * 16, y);
}

REGISTER_KERNEL(probeKernel);
