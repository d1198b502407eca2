// Images stored top-down and inputs placed on the output by pixel
// coordinates: the edge rules, the staging of an input, and row copies with
// negative strides through the CUDA runtime.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include <cuda_runtime.h>

#include "effect/InputStaging.h"
#include "gpu/RowCopies.h"

namespace {

// A float RGBA image whose pixel (x, y) is (x, y, id, 1), stored in memory
// with the given padding, bottom-up or top-down; base() is its bottom row.
struct TestImage {
    TestImage(int w, int h, int padBytes, bool topDown, float id = 0)
        : width(w), height(h), stride(w * 16 + padBytes), topDown(topDown), memory(stride * h, 0) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                float* p = reinterpret_cast<float*>(rowAddress(base(), rowBytes(), y)) + 4 * x;
                p[0] = float(x);
                p[1] = float(y);
                p[2] = id;
                p[3] = 1;
            }
    }
    int rowBytes() const { return topDown ? -stride : stride; }
    unsigned char* base() { return memory.data() + (topDown ? std::size_t(stride) * (height - 1) : 0); }

    int width, height, stride;
    bool topDown;
    std::vector<unsigned char> memory;
};

const float* pixelOf(const std::vector<float>& packed, int width, int x, int y) {
    return packed.data() + (std::size_t(y) * width + x) * 4;
}

TEST(ImageRows, RowBytesAreAcceptedInBothDirections) {
    struct Case {
        int rowBytes;
        bool ok;
    } cases[] = {{64, true}, {80, true}, {-64, true}, {-80, true}, {63, false}, {-63, false}, {0, false}};
    for (const auto& c : cases) EXPECT_EQ(rowsHoldPixels(4, c.rowBytes), c.ok) << c.rowBytes;
}

TEST(ImageRows, EdgeRulesPickTheInputPixel) {
    // An input covering columns [2, 5).
    struct Case {
        EdgeRule rule;
        int c;
        int expected;
    } cases[] = {
        {EdgeRule::Clamp, 3, 3},   {EdgeRule::Clamp, 0, 2},  {EdgeRule::Clamp, 9, 4},  {EdgeRule::Black, 1, -1},
        {EdgeRule::Black, 4, 4},   {EdgeRule::Repeat, 5, 2}, {EdgeRule::Repeat, 1, 4}, {EdgeRule::Repeat, -4, 2},
        {EdgeRule::Mirror, 5, 4},  {EdgeRule::Mirror, 7, 2}, {EdgeRule::Mirror, 8, 2}, {EdgeRule::Mirror, 1, 2},
        {EdgeRule::Mirror, -1, 4},
    };
    for (const auto& c : cases) EXPECT_EQ(edgeCoordinate(c.c, 2, 5, c.rule), c.expected) << (int)c.rule << " " << c.c;
    EXPECT_EQ(edgeRuleFor(parseBorderMode("mirror")), EdgeRule::Mirror);
    EXPECT_EQ(edgeRuleFor(parseBorderMode("anything")), EdgeRule::Clamp);
}

TEST(ImageRows, AWiderInputIsReadAtTheOutputsPixelCoordinates) {
    // Bounds (-2,-1,6,4) around a 4x2 output at the origin, stored either way.
    for (bool topDown : {false, true}) {
        TestImage input(8, 5, 16, topDown);
        const std::vector<float> staged = stageForWindow(input.base(), input.rowBytes(), OfxRectI{-2, -1, 6, 4},
                                                         OfxRectI{0, 0, 4, 2}, EdgeRule::Clamp);
        ASSERT_EQ(staged.size(), 4u * 2 * 4);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 4; ++x) {
                // Output (x, y) is input pixel (x, y): stored at column x + 2, row y + 1.
                EXPECT_EQ(pixelOf(staged, 4, x, y)[0], float(x + 2)) << topDown << " " << x << "," << y;
                EXPECT_EQ(pixelOf(staged, 4, x, y)[1], float(y + 1)) << topDown << " " << x << "," << y;
            }
    }
}

TEST(ImageRows, ANarrowerInputFollowsItsEdgeRule) {
    // A 2x1 input at (1,1) under a 4x3 output.
    TestImage input(2, 1, 0, false, 7);
    const OfxRectI bounds{1, 1, 3, 2};
    const OfxRectI window{0, 0, 4, 3};
    const auto clamped = stageForWindow(input.base(), input.rowBytes(), bounds, window, EdgeRule::Clamp);
    EXPECT_EQ(pixelOf(clamped, 4, 0, 0)[0], 0.0f);  // input column 0 (x = 1)
    EXPECT_EQ(pixelOf(clamped, 4, 3, 2)[0], 1.0f);  // input column 1 (x = 2)
    EXPECT_EQ(pixelOf(clamped, 4, 3, 2)[2], 7.0f);
    const auto black = stageForWindow(input.base(), input.rowBytes(), bounds, window, EdgeRule::Black);
    EXPECT_EQ(pixelOf(black, 4, 0, 0)[3], 0.0f);
    EXPECT_EQ(pixelOf(black, 4, 2, 1)[0], 1.0f);
    EXPECT_EQ(pixelOf(black, 4, 2, 1)[3], 1.0f);
    EXPECT_EQ(pixelOf(black, 4, 3, 1)[3], 0.0f);
}

TEST(ImageRows, CopiesKeepRowOrderWhateverTheStrides) {
    // Host image -> array -> host image, and linear -> linear, for every
    // pair of bottom-up and top-down images.
    const cudaChannelFormatDesc desc = cudaCreateChannelDesc(32, 32, 32, 32, cudaChannelFormatKindFloat);
    for (bool srcTopDown : {false, true})
        for (bool dstTopDown : {false, true}) {
            TestImage src(3, 4, 16, srcTopDown, 1);
            TestImage viaArray(3, 4, 0, dstTopDown, 0);
            TestImage linear(3, 4, 32, dstTopDown, 0);
            cudaArray_t array = nullptr;
            ASSERT_EQ(cudaMallocArray(&array, &desc, 3, 4), cudaSuccess);
            EXPECT_EQ(copyRowsToArray(array, 0, 0, src.base(), src.rowBytes(), 48, 4, cudaMemcpyHostToDevice, nullptr),
                      cudaSuccess);
            EXPECT_EQ(copyArrayToRows(viaArray.base(), viaArray.rowBytes(), array, 0, 0, 48, 4, cudaMemcpyDeviceToHost,
                                      nullptr),
                      cudaSuccess);
            EXPECT_EQ(copyRows(linear.base(), linear.rowBytes(), src.base(), src.rowBytes(), 48, 4,
                               cudaMemcpyHostToHost, nullptr),
                      cudaSuccess);
            cudaStreamSynchronize(nullptr);
            cudaFreeArray(array);
            for (TestImage* out : {&viaArray, &linear})
                for (int y = 0; y < 4; ++y)
                    EXPECT_EQ(std::memcmp(rowAddress(out->base(), out->rowBytes(), y),
                                          rowAddress(src.base(), src.rowBytes(), y), 48),
                              0)
                        << srcTopDown << dstTopDown << " row " << y;
        }
}

}  // namespace
