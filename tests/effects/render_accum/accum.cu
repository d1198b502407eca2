// Test kernel: red = the history's red + 1 while the history is valid, else
// 1; green = history valid; blue = strobe active.

#include <cuda_runtime.h>

#include "gpu/KernelParameters.h"
#include "kernel_launch.h"

// Sources: Source, effectOutput, pipelineOutput_0, accum_history.
constexpr int HISTORY_SOURCE = 3;

__global__ void accumKernel(SystemParameters system, PipelineParameters pipeline, cudaTextureObject_t workingImage,
                            SourceConnections sources, cudaSurfaceObject_t output, AnimatedParameters animated,
                            BundledResources resources, DeviceBuffers buffers) {
    const int x = blockIdx.x * blockDim.x + threadIdx.x;
    const int y = blockIdx.y * blockDim.y + threadIdx.y;
    if (x >= system.width || y >= system.height) return;
    float count = 1.0f;
    if (system.accumulationValid && sources.sourceCount > HISTORY_SOURCE) {
        const float4 h = tex2D<float4>(sources.sources[HISTORY_SOURCE].textureObject, (x + 0.5f) / system.width,
                                       (y + 0.5f) / system.height);
        count = h.x + 1.0f;
    }
    surf2Dwrite(make_float4(count, system.accumulationValid ? 1.0f : 0.0f, system.strobeActive ? 1.0f : 0.0f, 1.0f),
                output, x * 16, y);
}

cudaError_t call_accum_kernel_Pass(cudaStream_t stream, const SystemParameters* system,
                                   const PipelineParameters* pipeline, const SourceConnections* sources,
                                   const AnimatedParameters* animated, const BundledResources* resources,
                                   const DeviceBuffers* buffers, const char* kernelName,
                                   cudaTextureObject_t inputTexture, cudaSurfaceObject_t outputSurface) {
    const dim3 block(16, 16, 1);
    const dim3 grid((system->width + 15) / 16, (system->height + 15) / 16, 1);
    return launchKernel(accumKernel, grid, block, 0, stream, *system, *pipeline, inputTexture, *sources, outputSurface,
                        *animated, *resources, *buffers);
}
