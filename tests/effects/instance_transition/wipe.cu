// Test kernel: writes the transition state the instance reports,
// (transitionProgress, isTransition, sourceCount, 1), to every pixel.

#include <cuda_runtime.h>

#include "gpu/KernelParameters.h"
#include "kernel_launch.h"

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

cudaError_t call_wipe_kernel_Pass(cudaStream_t stream, const SystemParameters* system,
                                  const PipelineParameters* pipeline, const SourceConnections* sources,
                                  const AnimatedParameters* animated, const BundledResources* resources,
                                  const DeviceBuffers* buffers, const char* kernelName,
                                  cudaTextureObject_t inputTexture, cudaSurfaceObject_t outputSurface) {
    const dim3 block(16, 16, 1);
    const dim3 grid((system->width + 15) / 16, (system->height + 15) / 16, 1);
    return launchKernel(wipeKernel, grid, block, 0, stream, *system, *pipeline, inputTexture, *sources, outputSurface,
                        *animated, *resources, *buffers);
}
