// Test kernel, one thread per element of tally: tally[i] = 10 + i.

#include "effect_kernel.h"

__global__ void tallyKernel(SystemParameters system, PipelineParameters pipeline, cudaTextureObject_t workingImage,
                            SourceConnections sources, cudaSurfaceObject_t output, AnimatedParameters animated,
                            BundledResources resources, DeviceBuffers buffers) {
    const EffectBuffers B{buffers};
    const KernelBuffer<float> tally = B.tally();
    const int i = blockIdx.x * blockDim.x + threadIdx.x;
    if (i < tally.size()) tally[i] = 10.0f + (float)i;
}

REGISTER_KERNEL(tallyKernel);
