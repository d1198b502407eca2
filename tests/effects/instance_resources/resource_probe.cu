// Test kernel: shows the first bundled resource. Output pixel (x, y) =
// (resource.r, resource.g, resourceCount, width × 10 + height) with the
// resource sampled at the centre of its own pixel (x, y).

#include "effect_kernel.h"

__global__ void resourceProbeKernel(SystemParameters system, PipelineParameters pipeline,
                                    cudaTextureObject_t workingImage, SourceConnections sources,
                                    cudaSurfaceObject_t output, AnimatedParameters animated, BundledResources resources,
                                    DeviceBuffers buffers) {
    const int x = blockIdx.x * blockDim.x + threadIdx.x;
    const int y = blockIdx.y * blockDim.y + threadIdx.y;
    if (x >= system.width || y >= system.height) return;
    float4 value = make_float4(-1.0f, -1.0f, 0.0f, 0.0f);
    if (resources.resourceCount > 0 && resources.resources[0].textureObject) {
        const BundledResourceEntry& r = resources.resources[0];
        const float4 t = tex2D<float4>(r.textureObject, (x + 0.5f) / r.width, (y + 0.5f) / r.height);
        value = make_float4(t.x, t.y, static_cast<float>(resources.resourceCount),
                            static_cast<float>(r.width * 10 + r.height));
    }
    surf2Dwrite(value, output, x * 16, y);
}

REGISTER_KERNEL(resourceProbeKernel);
