// Test kernel: pixel (0, 0) = (float count, float slot 63, int count, bool
// count); pixel (1, 0) = (int slot 0, int slot 1, vec2 slot 0 x, colour
// slot 0 blue); pixel (2, 0) = (vec2 count, colour count, float slot 0,
// float slot 11).

#include <cuda_runtime.h>

#include "gpu/KernelParameters.h"
#include "kernel_launch.h"

__global__ void packingKernel(SystemParameters system, PipelineParameters pipeline, cudaTextureObject_t workingImage,
                              SourceConnections sources, cudaSurfaceObject_t output, AnimatedParameters animated,
                              BundledResources resources, DeviceBuffers buffers) {
    const int x = blockIdx.x * blockDim.x + threadIdx.x;
    const int y = blockIdx.y * blockDim.y + threadIdx.y;
    if (x >= system.width || y >= system.height) return;
    float4 v = make_float4(0.0f, 0.0f, 0.0f, 0.0f);
    if (y == 0 && x == 0) {
        v = make_float4((float)animated.floatCount, animated.floatParams[63], (float)animated.intCount,
                        (float)animated.boolCount);
    } else if (y == 0 && x == 1) {
        v = make_float4((float)animated.intParams[0], (float)animated.intParams[1], animated.vec2Params[0][0],
                        animated.colorParams[0][2]);
    } else if (y == 0 && x == 2) {
        v = make_float4((float)animated.vec2Count, (float)animated.colorCount, animated.floatParams[0],
                        animated.floatParams[11]);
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
    return launchKernel(packingKernel, grid, block, 0, stream, *system, *pipeline, inputTexture, *sources,
                        outputSurface, *animated, *resources, *buffers);
}
