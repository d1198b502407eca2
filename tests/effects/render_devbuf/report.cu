// Test kernel: pixel (0, 0) = (buffer count, element counts of the three
// buffers); pixel (1, 0) = (fixed[0], fixed[1], last byparam element,
// element size of perpixel); every other pixel 0.

#include <cuda_runtime.h>

#include "gpu/KernelParameters.h"
#include "kernel_launch.h"

__global__ void reportKernel(SystemParameters system, PipelineParameters pipeline, cudaTextureObject_t workingImage,
                             SourceConnections sources, cudaSurfaceObject_t output, AnimatedParameters animated,
                             BundledResources resources, DeviceBuffers buffers) {
    const int x = blockIdx.x * blockDim.x + threadIdx.x;
    const int y = blockIdx.y * blockDim.y + threadIdx.y;
    if (x >= system.width || y >= system.height) return;
    float4 v = make_float4(0.0f, 0.0f, 0.0f, 0.0f);
    if (y == 0 && x == 0) {
        v = make_float4((float)buffers.bufferCount, (float)buffers.buffers[0].count, (float)buffers.buffers[1].count,
                        (float)buffers.buffers[2].count);
    } else if (y == 0 && x == 1 && buffers.bufferCount >= 3) {
        const int* fixed = (const int*)buffers.buffers[1].data;
        const float* byparam = (const float*)buffers.buffers[2].data;
        v = make_float4((float)fixed[0], (float)fixed[1], byparam[buffers.buffers[2].count - 1],
                        (float)buffers.buffers[0].elementSize);
    }
    surf2Dwrite(v, output, x * 16, y);
}

cudaError_t call_report_kernel_Pass(cudaStream_t stream, const SystemParameters* system,
                                    const PipelineParameters* pipeline, const SourceConnections* sources,
                                    const AnimatedParameters* animated, const BundledResources* resources,
                                    const DeviceBuffers* buffers, const char* kernelName,
                                    cudaTextureObject_t inputTexture, cudaSurfaceObject_t outputSurface) {
    const dim3 block(16, 16, 1);
    const dim3 grid((system->width + 15) / 16, (system->height + 15) / 16, 1);
    return launchKernel(reportKernel, grid, block, 0, stream, *system, *pipeline, inputTexture, *sources, outputSurface,
                        *animated, *resources, *buffers);
}
