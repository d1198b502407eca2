// Test kernel: pixel (0, 0) = (float count, f63, int count, bool count);
// pixel (1, 0) = (count, pick, pos.x, tint blue); pixel (2, 0) = (vec2
// count, colour count, f0, f11); pixel (3, 0) = (frame number, time, 0, 0). Each parameter is read by its name, so the
// picture shows that the names reach the slots the processor packed.

#include "effect_kernel.h"

__global__ void packingKernel(SystemParameters system, PipelineParameters pipeline, cudaTextureObject_t workingImage,
                              SourceConnections sources, cudaSurfaceObject_t output, AnimatedParameters animated,
                              BundledResources resources, DeviceBuffers buffers) {
    const int x = blockIdx.x * blockDim.x + threadIdx.x;
    const int y = blockIdx.y * blockDim.y + threadIdx.y;
    if (x >= system.width || y >= system.height) return;
    const EffectParams P{animated};
    float4 v = make_float4(0.0f, 0.0f, 0.0f, 0.0f);
    if (y == 0 && x == 0) {
        v = make_float4((float)animated.floatCount, P.f63(), (float)animated.intCount, (float)animated.boolCount);
    } else if (y == 0 && x == 1) {
        v = make_float4((float)P.count(), (float)P.pick(), P.pos().x, P.tint().z);
    } else if (y == 0 && x == 2) {
        v = make_float4((float)animated.vec2Count, (float)animated.colorCount, P.f0(), P.f11());
    } else if (y == 0 && x == 3) {
        v = make_float4((float)system.frameNumber, system.time, 0.0f, 0.0f);
    }
    surf2Dwrite(v, output, x * 16, y);
}

REGISTER_KERNEL(packingKernel);
