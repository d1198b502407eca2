// Test kernel: copies the working image to the output.

#include <cuda_runtime.h>

#include "gpu/KernelParameters.h"
#include "kernel_launch.h"

__global__ void passKernel(SystemParameters system, PipelineParameters pipeline, cudaTextureObject_t workingImage,
                           SourceConnections sources, cudaSurfaceObject_t output, AnimatedParameters animated,
                           BundledResources resources, DeviceBuffers buffers) {
    const int x = blockIdx.x * blockDim.x + threadIdx.x;
    const int y = blockIdx.y * blockDim.y + threadIdx.y;
    if (x >= system.width || y >= system.height) return;
    const float4 c = tex2D<float4>(workingImage, (x + 0.5f) / system.width, (y + 0.5f) / system.height);
    surf2Dwrite(c, output, x * 16, y);
}

cudaError_t call_pass_kernel_Pass(cudaStream_t stream, const SystemParameters* system,
                                  const PipelineParameters* pipeline, const SourceConnections* sources,
                                  const AnimatedParameters* animated, const BundledResources* resources,
                                  const DeviceBuffers* buffers, const char* kernelName,
                                  cudaTextureObject_t inputTexture, cudaSurfaceObject_t outputSurface) {
    const dim3 block(16, 16, 1);
    const dim3 grid((system->width + 15) / 16, (system->height + 15) / 16, 1);
    return launchKernel(passKernel, grid, block, 0, stream, *system, *pipeline, inputTexture, *sources, outputSurface,
                        *animated, *resources, *buffers);
}
