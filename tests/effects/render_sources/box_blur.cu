// Test kernel: a horizontal box blur of the source whose radius is given in
// full-resolution pixels, so it follows the render scale (unless
// ignore_scale, the mistake the scale test catches).

#include "effect_kernel.h"

__global__ void boxBlurKernel(SystemParameters system, PipelineParameters pipeline, cudaTextureObject_t workingImage,
                              SourceConnections sources, cudaSurfaceObject_t output, AnimatedParameters animated,
                              BundledResources resources, DeviceBuffers buffers) {
    const EffectSystem S{system};
    const EffectParams P{animated};
    const int x = blockIdx.x * blockDim.x + threadIdx.x;
    const int y = blockIdx.y * blockDim.y + threadIdx.y;
    if (x >= S.width() || y >= S.height()) return;
    const float radius = P.ignore_scale() ? P.radius() : P.radius() * S.renderScale().x;
    const int r = (int)floorf(radius);
    const float edge = radius - (float)r;  // the two outermost taps, partly
    float4 sum = make_float4(0.0f, 0.0f, 0.0f, 0.0f);
    for (int dx = -r - 1; dx <= r + 1; ++dx) {
        const float w = (dx < -r || dx > r) ? edge : 1.0f;
        const float4 v = sampleSource(sources, INPUT_Source, system, (float)(x + dx), (float)y);
        sum.x += w * v.x;
        sum.y += w * v.y;
        sum.z += w * v.z;
        sum.w += w * v.w;
    }
    const float n = 2.0f * radius + 1.0f;
    surf2Dwrite(make_float4(sum.x / n, sum.y / n, sum.z / n, sum.w / n), output, x * 16, y);
}

REGISTER_KERNEL(boxBlurKernel);
