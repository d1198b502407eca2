// Texture sampling against the hardware rules: exact texels at centres,
// linear weights in 1/256 steps, every address mode, pitch-2D resources and
// the creation checks.

#include <cmath>
#include <cstring>
#include <vector>

#include "CudaTestSupport.h"

namespace {

// A width x height texture whose texel (i, j) holds x = i + 10 j, y = 100 + x,
// z = -x, w = 1.
std::vector<float> rampPixels(int width, int height) {
    std::vector<float> p;
    for (int j = 0; j < height; ++j)
        for (int i = 0; i < width; ++i) {
            const float v = static_cast<float>(i + 10 * j);
            p.insert(p.end(), {v, 100.0f + v, -v, 1.0f});
        }
    return p;
}

struct Texture {
    cudaArray_t array = nullptr;
    cudaTextureObject_t texture = 0;
    Texture(int width, int height, const std::vector<float>& pixels, cudaTextureAddressMode mode,
            cudaTextureFilterMode filter, bool normalized) {
        array = makeFloat4Array(width, height, pixels);
        texture = makeArrayTexture(array, mode, filter, normalized);
    }
    ~Texture() {
        EXPECT_EQ(cudaDestroyTextureObject(texture), cudaSuccess);
        EXPECT_EQ(cudaFreeArray(array), cudaSuccess);
    }
};

class TextureSampling : public CudaTest {};

TEST_F(TextureSampling, PixelCentresReturnTheTexelExactly) {
    // As a kernel computes them: u = (x + 0.5) / width in single precision.
    const int sizes[][2] = {{1, 1}, {3, 2}, {5, 3}, {7, 1}, {1920, 3}, {1000, 1}, {4096, 1}};
    for (const auto& size : sizes) {
        const int w = size[0], h = size[1];
        Texture t(w, h, rampPixels(w, h), cudaAddressModeClamp, cudaFilterModeLinear, true);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const float4 v = tex2D<float4>(t.texture, (x + 0.5f) / w, (y + 0.5f) / h);
                const float expected = static_cast<float>(x + 10 * y);
                ASSERT_EQ(v.x, expected) << w << "x" << h << " at " << x << "," << y;
                ASSERT_EQ(v.y, 100.0f + expected);
                ASSERT_EQ(v.z, -expected);
                ASSERT_EQ(v.w, 1.0f);
            }
    }
}

TEST_F(TextureSampling, LinearWeightsAreQuantisedTo256ths) {
    // Two texels 0 and 1 (unnormalised coordinates): the sample at 0.5 + f is
    // the weight of the second texel, round(f * 256) / 256.
    Texture t(2, 1, {0, 0, 0, 0, 1, 1, 1, 1}, cudaAddressModeClamp, cudaFilterModeLinear, false);
    const struct {
        float offset;
        float expected;
    } cases[] = {
        {0.0f, 0.0f},
        {0.25f, 64 / 256.0f},
        {0.3f, 77 / 256.0f},  // 76.8 rounds up
        {0.5f, 0.5f},
        {0.7f, 179 / 256.0f},  // 179.2 rounds down
        {1.0f / 512 - 1e-4f, 0.0f},
        {1.0f / 512 + 1e-4f, 1 / 256.0f},
        {0.999f, 1.0f},  // 255.744 rounds to a whole weight: exactly the second texel
    };
    for (const auto& c : cases) EXPECT_EQ(tex2D<float>(t.texture, 0.5f + c.offset, 0.5f), c.expected) << c.offset;

    // Every step of 1/256 changes the result, anything less than half a step does not.
    for (int k = 0; k < 256; ++k) {
        const float base = 0.5f + k / 256.0f;
        EXPECT_EQ(tex2D<float>(t.texture, base + 0.4f / 256, 0.5f), k / 256.0f) << k;
        EXPECT_EQ(tex2D<float>(t.texture, base + 0.6f / 256, 0.5f), (k + 1) / 256.0f) << k;
    }
}

TEST_F(TextureSampling, BilinearBlendUsesBothWeights) {
    Texture t(2, 2, {0, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 4, 0, 0, 0}, cudaAddressModeClamp, cudaFilterModeLinear,
              false);
    // alpha = 0.25, beta = 0.5: 0.375*0 + 0.125*1 + 0.375*2 + 0.125*4
    EXPECT_FLOAT_EQ(tex2D<float>(t.texture, 0.75f, 1.0f), 1.375f);
    EXPECT_EQ(tex2D<float>(t.texture, 1.5f, 1.5f), 4.0f);
}

TEST_F(TextureSampling, AddressModesWithNormalisedCoordinates) {
    // One row of four texels 0, 1, 2, 3; border colour x = 0.25.
    const std::vector<float> row = {0, 0, 0, 1, 1, 0, 0, 1, 2, 0, 0, 1, 3, 0, 0, 1};
    const struct {
        cudaTextureAddressMode mode;
        cudaTextureFilterMode filter;
        float u;
        float expected;
    } cases[] = {
        {cudaAddressModeClamp, cudaFilterModePoint, 0.6f, 2},
        {cudaAddressModeClamp, cudaFilterModePoint, -0.3f, 0},
        {cudaAddressModeClamp, cudaFilterModePoint, 1.2f, 3},
        {cudaAddressModeClamp, cudaFilterModeLinear, 0.0f, 0},
        {cudaAddressModeClamp, cudaFilterModeLinear, 1.0f, 3},
        {cudaAddressModeWrap, cudaFilterModePoint, 1.2f, 0},
        {cudaAddressModeWrap, cudaFilterModePoint, -0.1f, 3},
        {cudaAddressModeWrap, cudaFilterModePoint, 2.6f, 2},
        {cudaAddressModeWrap, cudaFilterModeLinear, 0.0f, 1.5f},  // half of texel 3, half of texel 0
        {cudaAddressModeMirror, cudaFilterModePoint, 1.1f, 3},
        {cudaAddressModeMirror, cudaFilterModePoint, 1.6f, 1},
        {cudaAddressModeMirror, cudaFilterModePoint, -0.1f, 0},
        {cudaAddressModeMirror, cudaFilterModePoint, 2.1f, 0},
        {cudaAddressModeMirror, cudaFilterModeLinear, 0.0f, 0},
        {cudaAddressModeBorder, cudaFilterModePoint, 0.99f, 3},
        {cudaAddressModeBorder, cudaFilterModePoint, -0.1f, 0.25f},
        {cudaAddressModeBorder, cudaFilterModePoint, 1.0f, 0.25f},
        {cudaAddressModeBorder, cudaFilterModeLinear, 0.0f, 0.125f},  // half border, half texel 0
    };
    for (const auto& c : cases) {
        Texture t(4, 1, row, c.mode, c.filter, true);
        EXPECT_FLOAT_EQ(tex2D<float4>(t.texture, c.u, 0.5f).x, c.expected)
            << "mode " << c.mode << " filter " << c.filter << " u " << c.u;
    }
}

TEST_F(TextureSampling, UnnormalisedCoordinatesClampWhereWrapOrMirrorIsAsked) {
    const std::vector<float> row = {0, 0, 0, 1, 1, 0, 0, 1, 2, 0, 0, 1, 3, 0, 0, 1};
    for (cudaTextureAddressMode mode : {cudaAddressModeClamp, cudaAddressModeWrap, cudaAddressModeMirror}) {
        Texture t(4, 1, row, mode, cudaFilterModePoint, false);
        EXPECT_EQ(tex2D<float>(t.texture, 2.7f, 0.5f), 2.0f) << mode;
        EXPECT_EQ(tex2D<float>(t.texture, 5.5f, 0.5f), 3.0f) << mode;
        EXPECT_EQ(tex2D<float>(t.texture, -1.5f, 0.5f), 0.0f) << mode;
    }
}

TEST_F(TextureSampling, OneTexelImagesReadTheirTexelEverywhereButOnTheBorder) {
    // The stand-in textures for unconnected inputs are 1 x 1.
    const std::vector<float> grey = {0.1f, 0.2f, 0.3f, 0.4f};
    for (cudaTextureAddressMode mode : {cudaAddressModeClamp, cudaAddressModeWrap, cudaAddressModeMirror}) {
        Texture t(1, 1, grey, mode, cudaFilterModeLinear, true);
        for (float u : {0.0f, 0.1f, 0.37f, 0.5f, 0.999f, 1.7f, -3.2f}) {
            const float4 v = tex2D<float4>(t.texture, u, 1.0f - u);
            EXPECT_TRUE(v.x == 0.1f && v.y == 0.2f && v.z == 0.3f && v.w == 0.4f) << mode << " at " << u;
        }
    }
    Texture border(1, 1, grey, cudaAddressModeBorder, cudaFilterModeLinear, true);
    EXPECT_FLOAT_EQ(tex2D<float4>(border.texture, 0.5f, 0.5f).x, 0.1f);
    EXPECT_FLOAT_EQ(tex2D<float4>(border.texture, 0.5f, 1.0f).x, 0.5f * 0.1f + 0.5f * 0.25f);
}

TEST_F(TextureSampling, NonFiniteCoordinatesStayInsideTheImage) {
    Texture t(4, 1, rampPixels(4, 1), cudaAddressModeWrap, cudaFilterModeLinear, true);
    for (float u : {NAN, INFINITY, -INFINITY, 1e30f, -1e30f}) {
        const float4 v = tex2D<float4>(t.texture, u, u);
        EXPECT_TRUE(v.x >= 0.0f && v.x <= 3.0f) << u;
    }
}

TEST_F(TextureSampling, Pitch2DTexturesReadPaddedRowsOfDeviceMemory) {
    // 3 x 2 float4 texels, rows 64 bytes apart (16 bytes of padding).
    const int w = 3, h = 2;
    const size_t pitch = 64;
    void* device = nullptr;
    ASSERT_EQ(cudaMalloc(&device, pitch * h), cudaSuccess);
    const std::vector<float> pixels = rampPixels(w, h);
    ASSERT_EQ(cudaMemcpy2D(device, pitch, pixels.data(), w * 16, w * 16, h, cudaMemcpyHostToDevice), cudaSuccess);

    cudaResourceDesc res{};
    res.resType = cudaResourceTypePitch2D;
    res.res.pitch2D.devPtr = device;
    res.res.pitch2D.desc = cudaCreateChannelDesc<float4>();
    res.res.pitch2D.width = w;
    res.res.pitch2D.height = h;
    res.res.pitch2D.pitchInBytes = pitch;
    cudaTextureDesc tex{};
    tex.filterMode = cudaFilterModeLinear;
    tex.addressMode[0] = tex.addressMode[1] = cudaAddressModeClamp;
    tex.normalizedCoords = 1;
    cudaTextureObject_t t = 0;
    ASSERT_EQ(cudaCreateTextureObject(&t, &res, &tex, nullptr), cudaSuccess);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            EXPECT_EQ(tex2D<float4>(t, (x + 0.5f) / w, (y + 0.5f) / h).x, static_cast<float>(x + 10 * y));
    EXPECT_EQ(cudaDestroyTextureObject(t), cudaSuccess);

    // What a GPU rejects: a pitch off the 32-byte pitch alignment, a base off
    // the texture alignment, rows past the allocation, host memory.
    std::vector<float> host(64 * 4);
    const struct {
        void* ptr;
        size_t pitch;
        size_t height;
    } rejected[] = {
        {device, 48, 2},
        {static_cast<char*>(device) + 16, 64, 1},
        {device, 64, 3},
        {host.data(), 64, 2},
    };
    for (const auto& r : rejected) {
        res.res.pitch2D.devPtr = r.ptr;
        res.res.pitch2D.pitchInBytes = r.pitch;
        res.res.pitch2D.height = r.height;
        EXPECT_EQ(cudaCreateTextureObject(&t, &res, &tex, nullptr), cudaErrorInvalidValue) << r.pitch;
        EXPECT_EQ(t, 0u);
    }
    EXPECT_EQ(cudaGetLastError(), cudaErrorInvalidValue);
    EXPECT_EQ(cudaFree(device), cudaSuccess);
}

TEST_F(TextureSampling, IntegerTexelsNormaliseOnlyWhenAsked) {
    const cudaChannelFormatDesc desc = cudaCreateChannelDesc<uchar4>();
    cudaArray_t array = nullptr;
    ASSERT_EQ(cudaMallocArray(&array, &desc, 1, 1), cudaSuccess);
    const unsigned char texel[4] = {255, 51, 0, 255};
    ASSERT_EQ(cudaMemcpy2DToArray(array, 0, 0, texel, 4, 4, 1, cudaMemcpyHostToDevice), cudaSuccess);
    cudaResourceDesc res{};
    res.resType = cudaResourceTypeArray;
    res.res.array.array = array;
    cudaTextureDesc tex{};
    tex.filterMode = cudaFilterModeLinear;
    tex.readMode = cudaReadModeElementType;
    cudaTextureObject_t t = 0;
    EXPECT_EQ(cudaCreateTextureObject(&t, &res, &tex, nullptr), cudaErrorInvalidFilterSetting);
    EXPECT_EQ(cudaGetLastError(), cudaErrorInvalidFilterSetting);

    tex.readMode = cudaReadModeNormalizedFloat;
    ASSERT_EQ(cudaCreateTextureObject(&t, &res, &tex, nullptr), cudaSuccess);
    const float4 v = tex2D<float4>(t, 0.5f, 0.5f);
    EXPECT_FLOAT_EQ(v.x, 1.0f);
    EXPECT_FLOAT_EQ(v.y, 0.2f);
    EXPECT_FLOAT_EQ(v.w, 1.0f);
    EXPECT_EQ(cudaDestroyTextureObject(t), cudaSuccess);
    EXPECT_EQ(cudaFreeArray(array), cudaSuccess);
}

TEST_F(TextureSampling, HandlesOutliveNothingTheyReference) {
    Texture* t = new Texture(2, 1, rampPixels(2, 1), cudaAddressModeClamp, cudaFilterModePoint, true);
    const cudaTextureObject_t handle = t->texture;

    // Freeing the array first leaves the texture readable until it is destroyed.
    ASSERT_EQ(cudaFreeArray(t->array), cudaSuccess);
    EXPECT_EQ(cuda_cpu::liveCounts().arrays, 0);
    EXPECT_EQ(tex2D<float4>(handle, 0.75f, 0.5f).x, 1.0f);
    t->array = nullptr;
    delete t;

    // A destroyed handle names nothing: destroying it again fails, reading it
    // gives zeros.
    EXPECT_EQ(cudaDestroyTextureObject(handle), cudaErrorInvalidValue);
    EXPECT_EQ(cudaGetLastError(), cudaErrorInvalidValue);
    EXPECT_EQ(tex2D<float4>(handle, 0.5f, 0.5f).y, 0.0f);
    EXPECT_EQ(tex2D<float4>(0, 0.5f, 0.5f).y, 0.0f);
    cuda_cpu::threadBuiltins()->launchFault = 0;
}

}  // namespace

namespace {

// Both readings of one sample, bit for bit.
bool sameBits(float4 a, float4 b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

TEST_F(TextureSampling, DirectTexelReadsEqualTheExactPathEverywhere) {
    struct Shape {
        int w, h;
        cudaTextureAddressMode mode;
        cudaTextureFilterMode filter;
        bool normalized;
    };
    const Shape shapes[] = {
        {7, 5, cudaAddressModeClamp, cudaFilterModeLinear, true},
        {7, 5, cudaAddressModeClamp, cudaFilterModePoint, true},
        {7, 5, cudaAddressModeBorder, cudaFilterModeLinear, true},
        {7, 5, cudaAddressModeBorder, cudaFilterModePoint, false},
        {7, 5, cudaAddressModeClamp, cudaFilterModeLinear, false},
        {1920, 2, cudaAddressModeClamp, cudaFilterModeLinear, true},
        {3, 1, cudaAddressModeClamp, cudaFilterModeLinear, true},
        {7, 5, cudaAddressModeWrap, cudaFilterModeLinear, true},   // folded: never direct
        {1, 1, cudaAddressModeClamp, cudaFilterModeLinear, true},  // one texel: never direct
    };
    // Texel-space positions (before normalising): centres, a hair and a
    // 1/256 step beside them, texel edges, both image edges, outside it, and
    // values that are not numbers.
    const float nearCentre[] = {
        0.5f,  0.5f + 1e-6f, 0.5f - 1e-6f, 0.5f + 1.0f / 1024, 0.5f - 1.0f / 1024, 0.5f + 1.0f / 256, 0.0f,
        0.25f, 0.999f,       1.0f};
    const float special[] = {-0.5f, -1e-7f, -3.0f, 1e9f, -1e9f, NAN, INFINITY, -INFINITY};
    int directTaken = 0;
    for (const Shape& sh : shapes) {
        Texture t(sh.w, sh.h, rampPixels(sh.w, sh.h), sh.mode, sh.filter, sh.normalized);
        const cuda_cpu::ObjectSlot* slot = cuda_cpu::textureFor(t.texture);
        ASSERT_NE(slot, nullptr);
        std::vector<float> xs, ys;
        for (int i = -1; i <= sh.w; ++i)
            for (float f : nearCentre) xs.push_back(i + f);
        for (int j = -1; j <= sh.h; ++j)
            for (float f : nearCentre) ys.push_back(j + f);
        for (float v : special) xs.push_back(v), ys.push_back(v);
        for (float x : xs)
            for (float y : ys) {
                // As a kernel passes them: normalised by the size in single precision.
                const float u = sh.normalized ? x / sh.w : x;
                const float v = sh.normalized ? y / sh.h : y;
                float4 direct;
                const bool taken = cuda_cpu::sampleDirect(*slot, u, v, direct);
                const float4 exact = cuda_cpu::sampleTextureExact(*slot, u, v);
                const float4 sampled = tex2D<float4>(t.texture, u, v);
                ASSERT_TRUE(sameBits(sampled, exact)) << sh.w << "x" << sh.h << " at " << u << "," << v;
                if (taken) {
                    ++directTaken;
                    ASSERT_TRUE(sameBits(direct, exact)) << sh.w << "x" << sh.h << " at " << u << "," << v;
                }
            }
        // Inside a launch samples go through the per-row cache, which keeps
        // the row of the last row coordinate: along rows (the cached row is
        // reused) and down columns (it changes on every sample), every
        // sample must still give the exact bits.
        cuda_cpu::resetHandleCache(true);
        for (int pass = 0; pass < 2; ++pass)
            for (size_t a = 0; a < (pass == 0 ? ys.size() : xs.size()); ++a)
                for (size_t b = 0; b < (pass == 0 ? xs.size() : ys.size()); ++b) {
                    const float x = pass == 0 ? xs[b] : xs[a];
                    const float y = pass == 0 ? ys[a] : ys[b];
                    const float u = sh.normalized ? x / sh.w : x;
                    const float v = sh.normalized ? y / sh.h : y;
                    const float4 cached = tex2D<float4>(t.texture, u, v);
                    ASSERT_TRUE(sameBits(cached, cuda_cpu::sampleTextureExact(*slot, u, v)))
                        << "cached: " << sh.w << "x" << sh.h << " at " << u << "," << v;
                }
        cuda_cpu::resetHandleCache(false);
        if (sh.mode == cudaAddressModeWrap || sh.w == 1) {
            float4 r;
            EXPECT_FALSE(cuda_cpu::sampleDirect(*slot, 0.5f / sh.w, 0.5f / sh.h, r));
        }
    }
    EXPECT_GT(directTaken, 1000);  // the table exercises the direct reads, not only the fallback
}
