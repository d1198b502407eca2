// Test kernel: shows what the instance hands its kernels. Output pixel
// (x, y) = (Source.r, Source.g, Matte.r, Matte.a) sampled at the pixel's
// centre, so a test can see input textures and the no-input defaults.

#include <cuda_runtime.h>

#include "gpu/KernelParameters.h"
#include "kernel_launch.h"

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
    if (sources.sourceCount > 0 && sources.sources[0].textureObject)
        a = tex2D<float4>(sources.sources[0].textureObject, u, v);
    if (sources.sourceCount > 1 && sources.sources[1].textureObject)
        b = tex2D<float4>(sources.sources[1].textureObject, u, v);
    surf2Dwrite(make_float4(a.x, a.y, b.x, b.w), output, x * 16, y);
}

cudaError_t call_probe_kernel_Pass(cudaStream_t stream, const SystemParameters* system,
                                   const PipelineParameters* pipeline, const SourceConnections* sources,
                                   const AnimatedParameters* animated, const BundledResources* resources,
                                   const DeviceBuffers* buffers, const char* kernelName,
                                   cudaTextureObject_t inputTexture, cudaSurfaceObject_t outputSurface) {
    const dim3 block(16, 16, 1);
    const dim3 grid((system->width + 15) / 16, (system->height + 15) / 16, 1);
    return launchKernel(probeKernel, grid, block, 0, stream, *system, *pipeline, inputTexture, *sources, outputSurface,
                        *animated, *resources, *buffers);
}
