// Test kernel. Pass 0: the working image (Source) plus the history's red
// while the history is valid; every later pass: its working image (the
// previous pass's result) with 1 added to red. So with Source red s the
// frames give s + 2, then s + (previous frame) + 2, and so on.

#include "effect_kernel.h"

// Sources: the inputs, effectOutput, pipelineOutput_0, accum_history.
constexpr int HISTORY_SOURCE = EFFECT_INPUT_COUNT + 2;

__global__ void stepsKernel(SystemParameters system, PipelineParameters pipeline, cudaTextureObject_t workingImage,
                            SourceConnections sources, cudaSurfaceObject_t output, AnimatedParameters animated,
                            BundledResources resources, DeviceBuffers buffers) {
    const int x = blockIdx.x * blockDim.x + threadIdx.x;
    const int y = blockIdx.y * blockDim.y + threadIdx.y;
    if (x >= system.width || y >= system.height) return;
    const float u = (x + 0.5f) / system.width;
    const float v = (y + 0.5f) / system.height;
    float4 c = tex2D<float4>(workingImage, u, v);
    if (system.currentPass > 0) {
        c.x += 1.0f;
    } else if (system.accumulationValid && sources.sourceCount > HISTORY_SOURCE) {
        c.x += tex2D<float4>(sources.sources[HISTORY_SOURCE].textureObject, u, v).x;
    }
    surf2Dwrite(c, output, x * 16, y);
}

REGISTER_KERNEL(stepsKernel);

// The working image always; the history on the first pass. Never "Matte".
static uint32_t stepsSourcesRead(const SystemParameters& system, const AnimatedParameters&) {
    return READS_WORKING_IMAGE | (system.currentPass == 0 ? 1u << HISTORY_SOURCE : 0u);
}

KERNEL_READS_SOURCES(stepsSourcesRead);
