// Test kernel: every pixel = (float 0, float 1, float 2, 1), the effect's
// parameters in definition order as the kernel received them.

#include <cuda_runtime.h>

#include "gpu/KernelParameters.h"
#include "kernel_launch.h"

__global__ void valuesKernel(SystemParameters system, PipelineParameters pipeline, cudaTextureObject_t workingImage,
                             SourceConnections sources, cudaSurfaceObject_t output, AnimatedParameters animated,
                             BundledResources resources, DeviceBuffers buffers) {
    const int x = blockIdx.x * blockDim.x + threadIdx.x;
    const int y = blockIdx.y * blockDim.y + threadIdx.y;
    if (x >= system.width || y >= system.height) return;
    const float4 v = make_float4(animated.floatParams[0], animated.floatParams[1], animated.floatParams[2], 1.0f);
    surf2Dwrite(v, output, x * 16, y);
}

cudaError_t call_values_kernel_Pass(cudaStream_t stream, const SystemParameters* system,
                                    const PipelineParameters* pipeline, const SourceConnections* sources,
                                    const AnimatedParameters* animated, const BundledResources* resources,
                                    const DeviceBuffers* buffers, const char* kernelName,
                                    cudaTextureObject_t inputTexture, cudaSurfaceObject_t outputSurface) {
    const dim3 block(16, 16, 1);
    const dim3 grid((system->width + 15) / 16, (system->height + 15) / 16, 1);
    return launchKernel(valuesKernel, grid, block, 0, stream, *system, *pipeline, inputTexture, *sources, outputSurface,
                        *animated, *resources, *buffers);
}
