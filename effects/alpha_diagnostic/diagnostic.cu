// The alpha/premultiplication diagnostic: one kernel that shows what a host
// delivers on its inputs (colour, alpha, luminance) and what it does with an
// injected constant, registered as "diagnostic".
//
// Inputs: "Source" (A), "Matte" (B), "Aux2" (C). Parameters: "mode" and the
// injected constant "inject_r", "inject_g", "inject_b", "inject_a".
//
//   mode 0  (A.rgb, 1)              mode 3  (A.a, A.a, A.a, 1)
//   mode 1  (B.rgb, 1)              mode 4  (B.a, B.a, B.a, 1)
//   mode 2  inject constant         mode 5  (L, L, L, 1), L = Rec.709 luma of B
//   mode 6  left half A, lower right C (blue-ish), upper right B (green-ish)
//   any other mode behaves as mode 2.
//
// Row 0 is the bottom row of an OpenFX image, so "v < 0.5" is the lower half.

#include "effect_kernel.h"

enum DiagnosticMode {
    MODE_PROBE_INPUT1_RGB = 0,
    MODE_PROBE_INPUT2_RGB = 1,
    MODE_INJECT_CONSTANT = 2,
    MODE_PROBE_INPUT1_ALPHA = 3,
    MODE_PROBE_INPUT2_ALPHA = 4,
    MODE_PROBE_INPUT2_LUMINANCE = 5,
    MODE_SPLIT_ROUTING = 6
};

// exp(-(6 i / 255)^2), rounded to 8 decimals: a falloff table for kernels of
// this module. The diagnostic itself does not use it.
__constant__ const float GAUSSIAN_LUT[256] = {
    1.00000000f, 0.99944652f, 0.99778792f, 0.99502969f, 0.99118099f, 0.98625451f, 0.98026651f, 0.97323663f, 0.96518786f,
    0.95614635f, 0.94614133f, 0.93520491f, 0.92337192f, 0.91067972f, 0.89716803f, 0.88287869f, 0.86785546f, 0.85214379f,
    0.83579061f, 0.81884408f, 0.80135335f, 0.78336836f, 0.76493954f, 0.74611766f, 0.72695352f, 0.70749780f, 0.68780077f,
    0.66791216f, 0.64788087f, 0.62775486f, 0.60758093f, 0.58740455f, 0.56726971f, 0.54721879f, 0.52729242f, 0.50752937f,
    0.48796644f, 0.46863837f, 0.44957780f, 0.43081517f, 0.41237871f, 0.39429440f, 0.37658594f, 0.35927477f, 0.34238005f,
    0.32591872f, 0.30990549f, 0.29435293f, 0.27927148f, 0.26466951f, 0.25055344f, 0.23692776f, 0.22379514f, 0.21115650f,
    0.19901114f, 0.18735680f, 0.17618974f, 0.16550493f, 0.15529602f, 0.14555559f, 0.13627511f, 0.12744515f, 0.11905543f,
    0.11109493f, 0.10355197f, 0.09641434f, 0.08966935f, 0.08330393f, 0.07730474f, 0.07165820f, 0.06635058f, 0.06136810f,
    0.05669696f, 0.05232341f, 0.04823379f, 0.04441461f, 0.04085257f, 0.03753463f, 0.03444799f, 0.03158020f, 0.02891911f,
    0.02645295f, 0.02417032f, 0.02206022f, 0.02011205f, 0.01831564f, 0.01666122f, 0.01513947f, 0.01374149f, 0.01245879f,
    0.01128333f, 0.01020746f, 0.00922395f, 0.00832599f, 0.00750712f, 0.00676130f, 0.00608284f, 0.00546640f, 0.00490700f,
    0.00439996f, 0.00394096f, 0.00352593f, 0.00315111f, 0.00281303f, 0.00250843f, 0.00223435f, 0.00198801f, 0.00176687f,
    0.00156859f, 0.00139102f, 0.00123219f, 0.00109029f, 0.00096366f, 0.00085079f, 0.00075032f, 0.00066097f, 0.00058162f,
    0.00051123f, 0.00044886f, 0.00039367f, 0.00034488f, 0.00030180f, 0.00026381f, 0.00023035f, 0.00020091f, 0.00017504f,
    0.00015233f, 0.00013242f, 0.00011498f, 0.00009973f, 0.00008641f, 0.00007478f, 0.00006465f, 0.00005583f, 0.00004816f,
    0.00004149f, 0.00003571f, 0.00003070f, 0.00002637f, 0.00002262f, 0.00001938f, 0.00001659f, 0.00001418f, 0.00001211f,
    0.00001033f, 0.00000881f, 0.00000750f, 0.00000637f, 0.00000541f, 0.00000459f, 0.00000389f, 0.00000329f, 0.00000279f,
    0.00000235f, 0.00000198f, 0.00000167f, 0.00000141f, 0.00000118f, 0.00000099f, 0.00000083f, 0.00000070f, 0.00000059f,
    0.00000049f, 0.00000041f, 0.00000034f, 0.00000028f, 0.00000024f, 0.00000020f, 0.00000016f, 0.00000014f, 0.00000011f,
    0.00000009f, 0.00000008f, 0.00000006f, 0.00000005f, 0.00000004f, 0.00000004f, 0.00000003f, 0.00000002f, 0.00000002f,
    0.00000002f, 0.00000001f, 0.00000001f, 0.00000001f, 0.00000001f, 0.00000001f, 0.00000000f, 0.00000000f, 0.00000000f,
    0.00000000f, 0.00000000f, 0.00000000f, 0.00000000f, 0.00000000f, 0.00000000f, 0.00000000f, 0.00000000f, 0.00000000f,
    0.00000000f, 0.00000000f, 0.00000000f, 0.00000000f, 0.00000000f, 0.00000000f, 0.00000000f, 0.00000000f, 0.00000000f,
    0.00000000f, 0.00000000f, 0.00000000f, 0.00000000f, 0.00000000f, 0.00000000f, 0.00000000f, 0.00000000f, 0.00000000f,
    0.00000000f, 0.00000000f, 0.00000000f, 0.00000000f, 0.00000000f, 0.00000000f, 0.00000000f, 0.00000000f, 0.00000000f,
    0.00000000f, 0.00000000f, 0.00000000f, 0.00000000f, 0.00000000f, 0.00000000f, 0.00000000f, 0.00000000f, 0.00000000f,
    0.00000000f, 0.00000000f, 0.00000000f, 0.00000000f, 0.00000000f, 0.00000000f, 0.00000000f, 0.00000000f, 0.00000000f,
    0.00000000f, 0.00000000f, 0.00000000f, 0.00000000f, 0.00000000f, 0.00000000f, 0.00000000f, 0.00000000f, 0.00000000f,
    0.00000000f, 0.00000000f, 0.00000000f, 0.00000000f,
};

// GAUSSIAN_LUT entry i, with i clamped to the table.
__device__ __forceinline__ float gaussianFalloff(int i) { return GAUSSIAN_LUT[i < 0 ? 0 : (i > 255 ? 255 : i)]; }

// What an input with no texture stands for, by its no-input mode: black (1),
// white (2), otherwise transparent. The render path normally supplies a
// default texture, so this only guards against reading a null texture.
__device__ __forceinline__ float4 noInputColour(int noInputMode) {
    if (noInputMode == 1) return make_float4(0.0f, 0.0f, 0.0f, 1.0f);
    if (noInputMode == 2) return make_float4(1.0f, 1.0f, 1.0f, 1.0f);
    return make_float4(0.0f, 0.0f, 0.0f, 0.0f);
}

__device__ __forceinline__ float4 sampleSource(const SourceConnections& sources, int index, float u, float v) {
    if (index >= sources.sourceCount) return make_float4(0.0f, 0.0f, 0.0f, 0.0f);
    const SourceEntry& entry = sources.sources[index];
    if (entry.textureObject == 0) return noInputColour(entry.noInputMode);
    return tex2D<float4>(entry.textureObject, u, v);
}

// Rec.709 luma in a fixed operation order (g first, then r and b fused), so
// the result is the same bit for bit on every device.
__device__ __forceinline__ float luminance709(float4 c) {
    float l = __fmul_rn(c.y, 0.7152f);
    l = __fmaf_rn(c.x, 0.2126f, l);
    return __fmaf_rn(c.z, 0.0722f, l);
}

__global__ void diagnosticKernel(SystemParameters system, PipelineParameters pipeline,
                                 cudaTextureObject_t workingImageTex, SourceConnections sources,
                                 cudaSurfaceObject_t output, AnimatedParameters params, BundledResources resources,
                                 DeviceBuffers buffers) {
    const int x = static_cast<int>(blockIdx.x * blockDim.x + threadIdx.x);
    const int y = static_cast<int>(blockIdx.y * blockDim.y + threadIdx.y);
    if (x >= system.width || y >= system.height) return;

    const float u = __fdiv_rn(static_cast<float>(x) + 0.5f, static_cast<float>(system.width));
    const float v = __fdiv_rn(static_cast<float>(y) + 0.5f, static_cast<float>(system.height));

    // Each mode samples only the inputs it shows: the mode is the same for
    // every pixel, so the branch costs nothing and the other inputs' memory
    // is never touched.
    const EffectParams P{params};
    float4 out;
    switch (P.mode()) {
        case MODE_PROBE_INPUT1_RGB: {
            const float4 a = sampleSource(sources, INPUT_Source, u, v);
            out = make_float4(a.x, a.y, a.z, 1.0f);
            break;
        }
        case MODE_PROBE_INPUT2_RGB: {
            const float4 b = sampleSource(sources, INPUT_Matte, u, v);
            out = make_float4(b.x, b.y, b.z, 1.0f);
            break;
        }
        case MODE_PROBE_INPUT1_ALPHA: {
            const float4 a = sampleSource(sources, INPUT_Source, u, v);
            out = make_float4(a.w, a.w, a.w, 1.0f);
            break;
        }
        case MODE_PROBE_INPUT2_ALPHA: {
            const float4 b = sampleSource(sources, INPUT_Matte, u, v);
            out = make_float4(b.w, b.w, b.w, 1.0f);
            break;
        }
        case MODE_PROBE_INPUT2_LUMINANCE: {
            const float l = luminance709(sampleSource(sources, INPUT_Matte, u, v));
            out = make_float4(l, l, l, 1.0f);
            break;
        }
        case MODE_SPLIT_ROUTING:
            if (u < 0.5f) {
                const float4 a = sampleSource(sources, INPUT_Source, u, v);
                out = make_float4(a.x, a.y, a.z, 1.0f);
            } else if (v < 0.5f) {
                const float4 c = sampleSource(sources, INPUT_Aux2, u, v);
                out = make_float4(0.2f * c.x, 0.2f * c.y, c.z, 1.0f);
            } else {
                const float4 b = sampleSource(sources, INPUT_Matte, u, v);
                out = make_float4(0.2f * b.x, b.y, 0.2f * b.z, 1.0f);
            }
            break;
        default:  // MODE_INJECT_CONSTANT and any unknown mode
            out = make_float4(P.inject_r(), P.inject_g(), P.inject_b(), P.inject_a());
            break;
    }
    surf2Dwrite(out, output, x * static_cast<int>(sizeof(float4)), y);
}

REGISTER_KERNEL(diagnosticKernel);

// The inputs a pass samples, by mode (the switch above); the working image
// is never read. The render path copies only these to the device.
static uint32_t diagnosticSourcesRead(const SystemParameters&, const AnimatedParameters& params) {
    const uint32_t source = 1u << INPUT_Source;
    const uint32_t matte = 1u << INPUT_Matte;
    const uint32_t aux2 = 1u << INPUT_Aux2;
    switch (EffectParams{params}.mode()) {
        case MODE_PROBE_INPUT1_RGB:
        case MODE_PROBE_INPUT1_ALPHA:
            return source;
        case MODE_PROBE_INPUT2_RGB:
        case MODE_PROBE_INPUT2_ALPHA:
        case MODE_PROBE_INPUT2_LUMINANCE:
            return matte;
        case MODE_SPLIT_ROUTING:
            return source | matte | aux2;
        default:
            return 0;
    }
}

KERNEL_READS_SOURCES(diagnosticSourcesRead);
