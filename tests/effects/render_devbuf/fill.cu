// Test kernel. Dispatched per element: writes byparam[i] = i + 1 and the
// number of blocks into fixed[1]. Dispatched per pixel (no such buffer):
// writes the number of blocks into fixed[0].

#include <cuda_runtime.h>

#include "gpu/KernelParameters.h"
#include "kernel_launch.h"

__global__ void fillKernel(SystemParameters system, PipelineParameters pipeline, cudaTextureObject_t workingImage,
                           SourceConnections sources, cudaSurfaceObject_t output, AnimatedParameters animated,
                           BundledResources resources, DeviceBuffers buffers) {
    if (buffers.bufferCount < 3) return;
    int* fixed = (int*)buffers.buffers[1].data;
    if (system.dispatchCount > 0) {
        const int i = blockIdx.x * blockDim.x + threadIdx.x;
        if (i < system.dispatchCount) ((float*)buffers.buffers[2].data)[i] = (float)(i + 1);
        if (i == 0) fixed[1] = (int)gridDim.x;
    } else if (blockIdx.x == 0 && blockIdx.y == 0 && threadIdx.x == 0 && threadIdx.y == 0) {
        fixed[0] = (int)(gridDim.x * gridDim.y);
    }
}

cudaError_t call_fill_kernel_Pass(cudaStream_t stream, const SystemParameters* system,
                                  const PipelineParameters* pipeline, const SourceConnections* sources,
                                  const AnimatedParameters* animated, const BundledResources* resources,
                                  const DeviceBuffers* buffers, const char* kernelName,
                                  cudaTextureObject_t inputTexture, cudaSurfaceObject_t outputSurface) {
    dim3 block(16, 16, 1);
    dim3 grid((system->width + 15) / 16, (system->height + 15) / 16, 1);
    if (system->dispatchCount > 0) {
        block = dim3(256, 1, 1);
        grid = dim3((system->dispatchCount + 255) / 256, 1, 1);
    }
    return launchKernel(fillKernel, grid, block, 0, stream, *system, *pipeline, inputTexture, *sources, outputSurface,
                        *animated, *resources, *buffers);
}
