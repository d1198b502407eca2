/*
 * Unit tests for the image, texture and bundled-resource helpers, built against
 * cuda_cpu_testing.h, whose live resource counts one test reads. They cover RGBA float byte counts
 * with overflow refusal, memory-type queries, texture objects on arrays and on pitched linear
 * memory, resource key and sampler/wrap code mapping with table lookup, EXR decoding, and the
 * identity-condition comparison operators. The EXR test makes real encoded bytes by saving through
 * tinyexr to a temporary file, then decodes them from memory.
 */
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include <cuda_cpu_testing.h>
#include <tinyexr.h>

#include <gtest/gtest.h>

#include "effect/BundledResources.h"
#include "effect/IdentityConditions.h"
#include "effect/TextureObjects.h"

namespace {

// Each pixel is four 32-bit floats, so 16 bytes: 1920 × 16 = 30720 bytes per row, and 30720 × 1080
// = 33177600 in total. A zero or negative width or height must be refused.
TEST(TextureHelpers, ImageByteCountsRejectBadSizesAndOverflow) {
    struct Case {
        int width, height;
        bool ok;
        std::size_t row, total;
    };
    const Case cases[] = {
        {1, 1, true, 16, 16},  {1920, 1080, true, 30720, 33177600}, {0, 10, false, 0, 0}, {10, 0, false, 0, 0},
        {-1, 10, false, 0, 0},
    };
    for (const Case& c : cases) {
        // Both outputs start at 99 so that stale values show up; on failure total must be reset to
        // 0, while row is left unchecked.
        std::size_t row = 99, total = 99;
        const bool ok = rgbaImageBytes(c.width, c.height, row, total);
        EXPECT_EQ(ok, c.ok) << c.width << "x" << c.height;
        if (ok) {
            EXPECT_EQ(row, c.row);
            EXPECT_EQ(total, c.total);
        }
        if (!ok) {
            EXPECT_EQ(total, 0u);
        }
    }
    // Counts beyond size_t are refused rather than wrapped.
    const int big = std::numeric_limits<int>::max();
    std::size_t row = 0, total = 0;
    // max × max × 16 is about 2^66 and cannot fit in a 64-bit size_t, so it must fail. max × 2^20
    // × 16 is about 2^55 and fits, so it must succeed with the exact product; this expects a
    // 64-bit size_t.
    EXPECT_FALSE(rgbaImageBytes(big, big, row, total));
    ASSERT_TRUE(rgbaImageBytes(big, 1 << 20, row, total));
    EXPECT_EQ(total, static_cast<std::size_t>(big) * 16u * (1u << 20));
}

TEST(TextureHelpers, MemoryKindOfDeviceAndHostPointers) {
    void* device = nullptr;
    ASSERT_EQ(cudaMalloc(&device, 64), cudaSuccess);
    float host[4] = {};
    cudaMemoryType type = cudaMemoryTypeUnregistered;
    // A null error out-parameter must be accepted.
    EXPECT_TRUE(queryMemoryType(device, type, nullptr));
    EXPECT_EQ(type, cudaMemoryTypeDevice);
    const char* error = nullptr;
    // The host array's result is checked only when the query succeeds, and then it must not be
    // reported as device memory.
    if (queryMemoryType(host, type, &error)) {
        EXPECT_NE(type, cudaMemoryTypeDevice);
    }
    EXPECT_EQ(cudaGetLastError(), cudaSuccess);  // the query leaves no error behind
    cudaFree(device);
}

TEST(TextureHelpers, TextureObjectsOnArraysAndLinearMemory) {
    const cuda_cpu::LiveCounts before = cuda_cpu::liveCounts();
    // The descriptor must be four 32-bit float channels, the layout the 16-byte pixel counts
    // assume.
    const cudaChannelFormatDesc desc = rgbaFloatChannelDesc();
    EXPECT_EQ(desc.x, 32);
    EXPECT_EQ(desc.w, 32);
    EXPECT_EQ(desc.f, cudaChannelFormatKindFloat);

    cudaArray_t array = nullptr;
    ASSERT_EQ(cudaMallocArray(&array, &desc, 4, 2), cudaSuccess);
    cudaTextureObject_t onArray = 0;
    EXPECT_EQ(createArrayTextureObject(array, cudaAddressModeMirror, cudaFilterModePoint, &onArray), cudaSuccess);
    EXPECT_NE(onArray, 0u);

    void* linear = nullptr;
    // The pitch below is 4 pixels × 16 bytes + 32 padding = 96 bytes per row, and 4 × 2 × 16 + 64
    // = 192 bytes covers exactly two such rows.
    ASSERT_EQ(cudaMalloc(&linear, 4 * 2 * 16 + 64), cudaSuccess);
    cudaTextureObject_t onLinear = 0;
    EXPECT_EQ(createPitch2DTextureObject(linear, 4, 2, 4 * 16 + 32, &onLinear), cudaSuccess);
    EXPECT_NE(onLinear, 0u);

    cudaDestroyTextureObject(onArray);
    cudaDestroyTextureObject(onLinear);
    cudaFreeArray(array);
    cudaFree(linear);
    // Matching texture and array counts before and after show that destroying and freeing released
    // everything the test created.
    const cuda_cpu::LiveCounts after = cuda_cpu::liveCounts();
    EXPECT_EQ(after.textures, before.textures);
    EXPECT_EQ(after.arrays, before.arrays);
}

TEST(BundledResourceHelpers, LookupKeysModesAndTable) {
    // The last extension is dropped and inner dots are kept. Nearest gives 1; Linear and Unknown
    // both give 0. Repeat gives 1, Mirror 2, and Clamp and Unknown 0.
    EXPECT_EQ(resourceLookupKey("noise.exr"), "noise");
    EXPECT_EQ(resourceLookupKey("lut.v2.exr"), "lut.v2");
    EXPECT_EQ(resourceLookupKey("plain"), "plain");
    EXPECT_EQ(samplerModeCode(ResourceSampler::Nearest), 1);
    EXPECT_EQ(samplerModeCode(ResourceSampler::Linear), 0);
    EXPECT_EQ(samplerModeCode(ResourceSampler::Unknown), 0);
    EXPECT_EQ(wrapModeCode(ResourceWrap::Repeat), 1);
    EXPECT_EQ(wrapModeCode(ResourceWrap::Mirror), 2);
    EXPECT_EQ(wrapModeCode(ResourceWrap::Clamp), 0);
    EXPECT_EQ(wrapModeCode(ResourceWrap::Unknown), 0);

    static const unsigned char bytes[] = {1, 2, 3};
    // The third row is a null terminator; the lookups pass count 2 to leave it out, and the last
    // one passes 3 to show the empty key still does not match it.
    const EmbeddedResource table[] = {
        {"noise", bytes, sizeof(bytes), 2, 2, 4},
        {"lut", bytes, sizeof(bytes), 1, 1, 3},
        {nullptr, nullptr, 0, 0, 0, 0},
    };
    // Matching is exact and case-sensitive on the key, so a name with its extension or a different
    // capitalisation finds nothing; a null table with count 0 returns null.
    EXPECT_EQ(findEmbeddedResource("lut", table, 2), &table[1]);
    EXPECT_EQ(findEmbeddedResource("noise", table, 2), &table[0]);
    EXPECT_EQ(findEmbeddedResource("noise.exr", table, 2), nullptr);
    EXPECT_EQ(findEmbeddedResource("Noise", table, 2), nullptr);
    EXPECT_EQ(findEmbeddedResource("lut", nullptr, 0), nullptr);
    EXPECT_EQ(findEmbeddedResource("", table, 3), nullptr);  // the terminator has no key
}

// Returns an empty vector if saving fails, freeing tinyexr's message first; the temporary file is
// deleted once its bytes are read.
std::vector<unsigned char> encodeExr(int width, int height, const std::vector<float>& rgba) {
    const std::string path = ::testing::TempDir() + "/texture_helpers_test.exr";
    const char* err = nullptr;
    // The fifth argument 0 stores full 32-bit floats rather than half floats, which is why the
    // decoded values can be compared exactly.
    if (SaveEXR(rgba.data(), width, height, 4, 0, path.c_str(), &err) != TINYEXR_SUCCESS) {
        if (err) FreeEXRErrorMessage(err);
        return {};
    }
    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::remove(path.c_str());
    return bytes;
}

TEST(BundledResourceHelpers, DecodesExrAndReportsBadData) {
    std::vector<float> rgba;
    // Six pixels for a 3x2 image; multiples of 0.125 are exact in binary, so nothing is lost in
    // the round trip.
    for (int k = 0; k < 3 * 2; ++k) {
        rgba.insert(rgba.end(), {k * 0.125f, 1.0f - k * 0.125f, 0.5f, k % 2 ? 1.0f : 0.25f});
    }
    const std::vector<unsigned char> bytes = encodeExr(3, 2, rgba);
    ASSERT_FALSE(bytes.empty());

    DecodedImage image;
    std::string error;
    ASSERT_TRUE(decodeEXR(bytes.data(), bytes.size(), image, error)) << error;
    EXPECT_EQ(image.width, 3);
    EXPECT_EQ(image.height, 2);
    ASSERT_EQ(image.rgba.size(), rgba.size());
    for (std::size_t k = 0; k < rgba.size(); ++k) EXPECT_EQ(image.rgba[k], rgba[k]) << k;

    // Half a file, plain text and a null pointer with size 0 must all fail, and the truncated file
    // must leave an error message.
    const std::vector<unsigned char> truncated(bytes.begin(), bytes.begin() + bytes.size() / 2);
    EXPECT_FALSE(decodeEXR(truncated.data(), truncated.size(), image, error));
    EXPECT_FALSE(error.empty());
    static const unsigned char junk[] = "not an exr image at all";
    EXPECT_FALSE(decodeEXR(junk, sizeof(junk), image, error));
    EXPECT_FALSE(decodeEXR(nullptr, 0, image, error));
    // The failed decode must reset the image to zero width and no pixels rather than keep the
    // earlier 3x2 result.
    EXPECT_EQ(image.width, 0);
    EXPECT_TRUE(image.rgba.empty());
}

TEST(IdentityOperators, IeeeComparisons) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* op;
        double v, value;
        bool holds;
    };
    const Case cases[] = {
        {"equal", 0.5, 0.5, true},         {"equal", 0.5, 0.25, false},      {"notEqual", 0.5, 0.25, true},
        {"notEqual", 0.5, 0.5, false},     {"lessThan", 0.0, 0.001, true},   {"lessThan", 0.001, 0.001, false},
        {"lessEqual", 0.0, 0.0, true},     {"lessEqual", 0.001, 0.0, false}, {"greaterThan", 2.0, 1.0, true},
        {"greaterThan", 1.0, 1.0, false},  {"greaterEqual", 1.0, 1.0, true}, {"greaterEqual", 0.5, 1.0, false},
        {"equal", nan, nan, false},        {"notEqual", nan, 1.0, true},     {"lessEqual", nan, 1.0, false},
        {"greaterEqual", 1.0, nan, false},
    };
    for (const Case& c : cases) {
        bool known = false;
        // Each case reads as "v op value" with IEEE rules, so a NaN makes every comparison false
        // except notEqual, which is true.
        EXPECT_EQ(compareIdentityOperator(parseIdentityOperator(c.op), c.v, c.value, known), c.holds)
            << c.op << " " << c.v << " " << c.value;
        EXPECT_TRUE(known);
    }
    // Unknown spellings (empty, wrong case, a symbol, snake case) must clear known and return
    // false.
    for (const char* op : {"", "Equal", "==", "less_equal"}) {
        bool known = true;
        EXPECT_FALSE(compareIdentityOperator(parseIdentityOperator(op), 1.0, 1.0, known)) << op;
        EXPECT_FALSE(known) << op;
    }
}

}  // namespace
