// Test kernel: red = the history's red + 1 while the history is valid, else
// 1; green = history valid; blue = strobe active.

#include "effect_kernel.h"

__global__ void accumKernel(SystemParameters system, PipelineParameters pipeline, cudaTextureObject_t workingImage,
                            SourceConnections sources, cudaSurfaceObject_t output, AnimatedParameters animated,
                            BundledResources resources, DeviceBuffers buffers) {
    const int x = blockIdx.x * blockDim.x + threadIdx.x;
    const int y = blockIdx.y * blockDim.y + threadIdx.y;
    if (x >= system.width || y >= system.height) return;
    float count = 1.0f;
    if (system.accumulationValid) count = sampleSource(sources, HISTORY_history, system, (float)x, (float)y).x + 1.0f;
    surf2Dwrite(make_float4(count, system.accumulationValid ? 1.0f : 0.0f, system.strobeActive ? 1.0f : 0.0f, 1.0f),
                output, x * 16, y);
}

REGISTER_KERNEL(accumKernel);
