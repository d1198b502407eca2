// Test kernel: red = the blur process's output (red), green = the frames
// counted through the trail's history, blue = tally[3], alpha = 1.

#include "effect_kernel.h"

__global__ void combineKernel(SystemParameters system, PipelineParameters pipeline, cudaTextureObject_t workingImage,
                              SourceConnections sources, cudaSurfaceObject_t output, AnimatedParameters animated,
                              BundledResources resources, DeviceBuffers buffers) {
    const EffectSystem S{system};
    const EffectBuffers B{buffers};
    const int x = blockIdx.x * blockDim.x + threadIdx.x;
    const int y = blockIdx.y * blockDim.y + threadIdx.y;
    if (x >= S.width() || y >= S.height()) return;
    const float4 blurred = sampleSource(sources, OUTPUT_blur, system, (float)x, (float)y);
    float frames = 1.0f;
    if (S.historyValid()) frames += sampleSource(sources, HISTORY_trail, system, (float)x, (float)y).y;
    surf2Dwrite(make_float4(blurred.x, frames, B.tally()[3], 1.0f), output, x * 16, y);
}

REGISTER_KERNEL(combineKernel);
