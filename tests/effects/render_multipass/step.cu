// Test kernel: the working image with 1 added to red.

#include <cuda_runtime.h>

#include "gpu/KernelParameters.h"
#include "kernel_launch.h"
#include "tests/effects/render_common/WorkingImage.h"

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

cudaError_t call_step_kernel_Pass(cudaStream_t stream, const SystemParameters* system,
                                  const PipelineParameters* pipeline, const SourceConnections* sources,
                                  const AnimatedParameters* animated, const BundledResources* resources,
                                  const DeviceBuffers* buffers, const char* kernelName,
                                  cudaTextureObject_t inputTexture, cudaSurfaceObject_t outputSurface) {
    const cudaTextureObject_t work = chooseWorkingImage(*system, *sources, 1, inputTexture);
    const dim3 block(16, 16, 1);
    const dim3 grid((system->width + 15) / 16, (system->height + 15) / 16, 1);
    return launchKernel(stepKernel, grid, block, 0, stream, *system, *pipeline, work, *sources, outputSurface,
                        *animated, *resources, *buffers);
}
