// The final pass called directly on host buffers through the CPU runtime:
// global blend, monitor and progress banner drawing, and its failure paths.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "cuda_cpu_testing.h"
#include "gpu/FinalProcessing.h"

namespace {

// A float RGBA image in host memory, rows floatsPerRow apart (padding
// allowed), with row 0 at the bottom as the host delivers it.
struct HostImage {
    int width;
    int height;
    int floatsPerRow;
    std::vector<float> data;

    HostImage(int w, int h, int paddingFloats = 0, float fill = 0.0f)
        : width(w), height(h), floatsPerRow(w * 4 + paddingFloats), data((size_t)(w * 4 + paddingFloats) * h, fill) {}

    int rowBytes() const { return floatsPerRow * 4; }
    float* at(int x, int y) { return &data[(size_t)y * floatsPerRow + (size_t)x * 4]; }
    void fillPixels(float r, float g, float b, float a) {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                float* p = at(x, y);
                p[0] = r, p[1] = g, p[2] = b, p[3] = a;
            }
    }
};

SystemParameters blockFor(int width, int height, float blend) {
    SystemParameters p;
    std::memset(&p, 0, sizeof(p));
    p.width = width;
    p.height = height;
    p.globalBlend = blend;
    return p;
}

AudioVisualizerData monitorOn() {
    AudioVisualizerData v;
    std::memset(&v, 0, sizeof(v));
    v.showMonitor = 1;
    v.numChannels = 24;
    v.selectedChannel = -1;
    for (int i = 0; i < 16; ++i) v.slotChannel[i] = v.slotStem[i] = -1;
    return v;
}

// Pixel at layout coordinates (u across, t down from the top).
float* atUT(HostImage& img, float u, float t) {
    int x = (int)std::floor(u * img.width);
    int y = (int)std::floor((1.0f - t) * img.height);
    if (y >= img.height) y = img.height - 1;
    return img.at(x, y);
}

bool run(HostImage& out, float blend, const HostImage* source, const AudioVisualizerData* viz) {
    SystemParameters p = blockFor(out.width, out.height, blend);
    return RenderBufferManagerCUDA::applyFinalProcessing(nullptr, &p, source ? source->data.data() : nullptr,
                                                         out.data.data(), out.width, out.height,
                                                         source ? source->rowBytes() : 0, out.rowBytes(), viz);
}

void expectRGB(const float* p, float r, float g, float b) {
    EXPECT_FLOAT_EQ(p[0], r);
    EXPECT_FLOAT_EQ(p[1], g);
    EXPECT_FLOAT_EQ(p[2], b);
}

class FinalProcessing : public ::testing::Test {
  protected:
    void SetUp() override { before = cuda_cpu::liveCounts(); }
    void TearDown() override {
        cuda_cpu::clearFaults();
        cuda_cpu::LiveCounts after = cuda_cpu::liveCounts();
        EXPECT_EQ(after.arrays, before.arrays);
        EXPECT_EQ(after.surfaces, before.surfaces);
        EXPECT_EQ(after.bytes, before.bytes);
    }
    cuda_cpu::LiveCounts before{};
};

TEST_F(FinalProcessing, FullBlendLeavesOutputAndPaddingBitExact) {
    HostImage out(37, 23, 3, -7.0f);  // padding floats hold a marker
    for (size_t i = 0; i < out.data.size(); ++i)
        if ((i % out.floatsPerRow) < (size_t)out.width * 4) out.data[i] = std::ldexp((float)(i % 977), -9) - 0.3f;
    const std::vector<float> expected = out.data;
    HostImage source(37, 23, 0, 0.5f);

    // With the blend at 1, no monitor and no banner the pass has nothing to
    // do: it makes no array, copies nothing and launches nothing, so failures
    // of those steps cannot touch the frame.
    for (const char* step : {"cudaMallocArray", "cudaMemcpy2DToArrayAsync", "cudaLaunchKernel"})
        ASSERT_TRUE(cuda_cpu::injectFault(step, 1, cudaErrorMemoryAllocation, 0));
    ASSERT_TRUE(run(out, 1.0f, &source, nullptr));
    AudioVisualizerData off{};
    ASSERT_TRUE(run(out, 1.0f, &source, &off));
    ASSERT_TRUE(run(out, 0.5f, nullptr, &off));  // no source to blend with
    cuda_cpu::clearFaults();
    EXPECT_EQ(0, std::memcmp(expected.data(), out.data.data(), expected.size() * sizeof(float)));
}

TEST_F(FinalProcessing, PartialBlendMixesEveryChannel) {
    HostImage out(5, 4, 2);
    out.fillPixels(1.0f, 0.0f, 0.5f, 1.0f);
    HostImage source(5, 4, 1);
    source.fillPixels(0.5f, 0.25f, 1.0f, 0.5f);
    ASSERT_TRUE(run(out, 0.25f, &source, nullptr));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x) {
            const float* p = out.at(x, y);
            EXPECT_EQ(p[0], 0.625f);
            EXPECT_EQ(p[1], 0.1875f);
            EXPECT_EQ(p[2], 0.875f);
            EXPECT_EQ(p[3], 0.625f);
        }

    out.fillPixels(1.0f, 0.0f, 0.5f, 1.0f);
    ASSERT_TRUE(run(out, 0.0f, &source, nullptr));
    EXPECT_EQ(0, std::memcmp(out.at(2, 2), source.at(2, 2), 16));
}

TEST_F(FinalProcessing, SmallerOffsetSourceIsReadOnlyWhereItOverlaps) {
    HostImage out(8, 6);
    out.fillPixels(1.0f, 1.0f, 1.0f, 1.0f);
    // A 3x2 source whose bottom-left sits at (6, 5) of the output: only
    // columns 6-7 of row 5 overlap. The vector holds exactly its pixels, so
    // any read past them is caught by the address sanitizer.
    FinalProcessingSource src;
    std::vector<float> pixels(3 * 2 * 4, 0.5f);
    src.pixels = pixels.data();
    src.rowBytes = 3 * 16;
    src.width = 3;
    src.height = 2;
    src.offsetX = 6;
    src.offsetY = 5;
    SystemParameters p = blockFor(8, 6, 0.5f);
    ASSERT_TRUE(RenderBufferManagerCUDA::applyFinalProcessing(nullptr, &p, src, out.data.data(), 8, 6, out.rowBytes(),
                                                              nullptr));
    EXPECT_EQ(out.at(6, 5)[0], 0.75f);
    EXPECT_EQ(out.at(7, 5)[3], 0.75f);
    EXPECT_EQ(out.at(5, 5)[0], 0.5f);  // outside the source: blended with transparent black
    EXPECT_EQ(out.at(7, 4)[2], 0.5f);
}

TEST_F(FinalProcessing, FailuresReleaseEverythingAndLeaveOutputUntouched) {
    struct Case {
        const char* function;
        int nth;
    };
    const Case cases[] = {{"cudaMallocArray", 1},         {"cudaMallocArray", 2},  {"cudaMemcpy2DToArrayAsync", 1},
                          {"cudaCreateSurfaceObject", 2}, {"cudaLaunchKernel", 1}, {"cudaMemcpy2DFromArrayAsync", 1}};
    HostImage source(6, 6);
    source.fillPixels(0.0f, 0.0f, 0.0f, 0.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.function) + " #" + std::to_string(c.nth));
        HostImage out(6, 6);
        out.fillPixels(0.25f, 0.5f, 0.75f, 1.0f);
        const std::vector<float> expected = out.data;
        cuda_cpu::clearFaults();
        ASSERT_TRUE(cuda_cpu::injectFault(c.function, c.nth, cudaErrorMemoryAllocation));
        EXPECT_FALSE(run(out, 0.5f, &source, nullptr));
        cudaGetLastError();
        EXPECT_EQ(expected, out.data);
    }
}

TEST_F(FinalProcessing, InvalidOutputIsRejected) {
    HostImage out(4, 4);
    SystemParameters p = blockFor(4, 4, 1.0f);
    EXPECT_FALSE(RenderBufferManagerCUDA::applyFinalProcessing(nullptr, &p, nullptr, out.data.data(), 4, 4, 0,
                                                               4 * 16 - 4, nullptr));
    EXPECT_FALSE(
        RenderBufferManagerCUDA::applyFinalProcessing(nullptr, &p, nullptr, out.data.data(), 0, 4, 0, 64, nullptr));
}

// ---- monitor -------------------------------------------------------------------

class Monitor : public FinalProcessing {
  protected:
    HostImage out{400, 300};
};

TEST_F(Monitor, BlackBackdropAndOpaqueAlphaEverywhere) {
    out.fillPixels(0.9f, 0.8f, 0.7f, 0.25f);
    AudioVisualizerData viz = monitorOn();
    ASSERT_TRUE(run(out, 1.0f, nullptr, &viz));
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x) ASSERT_EQ(out.at(x, y)[3], 1.0f) << x << "," << y;
    // Away from every drawn element: the corners and the left margin.
    expectRGB(out.at(0, 0), 0.0f, 0.0f, 0.0f);
    expectRGB(out.at(399, 299), 0.0f, 0.0f, 0.0f);
    expectRGB(atUT(out, 0.95f, 0.5f), 0.0f, 0.0f, 0.0f);

    viz.showDimmed = 1;
    out.fillPixels(1.0f, 0.5f, 0.0f, 0.25f);
    ASSERT_TRUE(run(out, 1.0f, nullptr, &viz));
    expectRGB(out.at(0, 0), 0.18f, 0.09f, 0.0f);
    EXPECT_EQ(out.at(0, 0)[3], 1.0f);
}

TEST_F(Monitor, StemColumnsKeepTheWidthOfSixAndMetersClamp) {
    AudioVisualizerData viz = monitorOn();
    viz.numStems = 0;  // still one empty column
    viz.selectedStem = 5;
    viz.stemColorIndex[0] = 1;  // drums
    viz.stemLevels[0] = 1.5f;   // drawn as a full meter
    ASSERT_TRUE(run(out, 1.0f, nullptr, &viz));
    const float cw = 0.8f / 6.0f;
    // Full-height meter of stem 0 in 0.7 x drums colour, from t 0.05 to 0.19.
    expectRGB(atUT(out, 0.1f + 0.4f * cw, 0.06f), 0.7f * 0.88f, 0.7f * 0.31f, 0.7f * 0.13f);
    expectRGB(atUT(out, 0.1f + 0.4f * cw, 0.18f), 0.7f * 0.88f, 0.7f * 0.31f, 0.7f * 0.13f);
    // No second column.
    expectRGB(atUT(out, 0.1f + 1.4f * cw, 0.18f), 0.0f, 0.0f, 0.0f);
}

TEST_F(Monitor, ChannelMetersSelectionAndRainbow) {
    AudioVisualizerData viz = monitorOn();
    viz.channelValues[0] = 1.0f;  // ONSET, fourth analysis column
    viz.channelValues[6] = 0.5f;  // MID, fourth frequency column
    viz.selectedChannel = 0;
    ASSERT_TRUE(run(out, 1.0f, nullptr, &viz));
    const float cw = 0.755f / 24.0f;
    const float onsetU = 0.1f + 3.45f * cw;
    // Selected: boosted colour of channel 0, clamped at 1.
    expectRGB(atUT(out, onsetU, 0.35f), 1.0f, 0.35f * 1.3f, 1.0f);
    // MID half full: meter from t 0.44 to 0.6, empty above.
    const float midU = 0.240833f + 3.45f * cw;
    const float h = (3.0f / 7.0f) * 0.75f;
    const float g = std::fmin(std::fmax(2.0f - std::fabs(6.0f * h - 2.0f), 0.0f), 1.0f);
    const float* mid = atUT(out, midU, 0.55f);
    EXPECT_NEAR(mid[1], 0.7f * 0.95f * (0.45f + 0.55f * g), 1e-6f);
    expectRGB(atUT(out, midU, 0.40f), 0.0f, 0.0f, 0.0f);
}

TEST_F(Monitor, OnlySixteenOfTwentySlotsAreDrawn) {
    AudioVisualizerData viz = monitorOn();
    viz.numSlots = 20;
    viz.numActiveSlots = 20;
    viz.selectedSlot = -1;
    for (int i = 0; i < 16; ++i) {
        viz.slotChannel[i] = 11;  // PULSE
        viz.slotValues[i] = 1.0f;
    }
    ASSERT_TRUE(run(out, 1.0f, nullptr, &viz));
    const float rw = 0.8f / 20.0f;
    for (int i : {0, 7, 15}) expectRGB(atUT(out, 0.1f + (i + 0.4f) * rw, 0.85f), 0.7f, 0.7f * 0.55f, 0.07f);
    expectRGB(atUT(out, 0.1f + 16.4f * rw, 0.85f), 0.0f, 0.0f, 0.0f);
}

TEST_F(Monitor, MutedAnalysisSlotSplitsStemAndChannelColour) {
    AudioVisualizerData viz = monitorOn();
    viz.numSlots = 2;
    viz.numActiveSlots = 2;
    viz.selectedSlot = 1;
    viz.slotChannel[0] = 1;  // RMS of stem 1
    viz.slotStem[0] = 1;
    viz.stemColorIndex[1] = 2;  // bass
    viz.slotValues[0] = 1.0f;
    viz.slotMuted[0] = 1;
    ASSERT_TRUE(run(out, 1.0f, nullptr, &viz));
    const float rw = 0.4f;
    const float x0 = 0.1f, x1 = x0 + 0.85f * rw;
    expectRGB(atUT(out, x0 + 0.3f * (x1 - x0), 0.8f), 0.25f * 0.13f, 0.25f * 0.38f, 0.25f * 0.88f);
    expectRGB(atUT(out, x0 + 0.95f * (x1 - x0), 0.8f), 0.25f * 0.85f, 0.25f * 0.15f, 0.25f * 0.15f);
    // The selected (second, inactive) slot only gets its highlight.
    expectRGB(atUT(out, 0.1f + 1.4f * rw, 0.8f), 0.18f, 0.18f, 0.18f);
}

TEST_F(Monitor, TitlesAndVerticalLabelsAreDrawn) {
    AudioVisualizerData viz = monitorOn();
    ASSERT_TRUE(run(out, 1.0f, nullptr, &viz));
    auto count = [&](float u0, float u1, float t0, float t1, float value) {
        int lit = 0;
        for (int y = 0; y < out.height; ++y)
            for (int x = 0; x < out.width; ++x) {
                const float u = (float)x / out.width, t = 1.0f - (float)y / out.height;
                if (u >= u0 && u <= u1 && t >= t0 && t <= t1 && out.at(x, y)[0] == value && out.at(x, y)[1] == value)
                    ++lit;
            }
        return lit;
    };
    EXPECT_GT(count(0.10f, 0.23f, 0.25f, 0.30f, 0.5f), 10);  // "ANALYSIS"
    EXPECT_GT(count(0.0f, 0.1f, 0.0f, 0.25f, 0.85f), 10);    // "STEMS"
    EXPECT_GT(count(0.0f, 0.1f, 0.65f, 1.0f, 0.85f), 10);    // "ROUTES"
}

// ---- progress banner ---------------------------------------------------------------

TEST_F(FinalProcessing, BannerBarFillAndTwoDigitCounter) {
    HostImage a(400, 300), b(400, 300);
    a.fillPixels(1.0f, 1.0f, 1.0f, 1.0f);
    b.fillPixels(1.0f, 1.0f, 1.0f, 1.0f);
    AudioVisualizerData viz;
    std::memset(&viz, 0, sizeof(viz));
    viz.analysisRunning = 1;
    viz.stemsRun = 1;
    viz.progressCurrent = 3;
    viz.progressTotal = 12;
    ASSERT_TRUE(run(a, 1.0f, nullptr, &viz));
    // Bar filled to u = 0.385.
    expectRGB(atUT(a, 0.38f, 0.885f), 0.3f, 0.8f, 0.4f);
    expectRGB(atUT(a, 0.39f, 0.885f), 0.12f, 0.12f, 0.12f);
    expectRGB(atUT(a, 0.70f, 0.876f), 0.4f, 0.4f, 0.4f);  // frame
    // Darkened band, untouched outside it; alpha unchanged without a monitor.
    expectRGB(atUT(a, 0.26f, 0.83f), 0.3f, 0.3f, 0.3f);
    expectRGB(atUT(a, 0.2f, 0.85f), 1.0f, 1.0f, 1.0f);
    EXPECT_EQ(atUT(a, 0.26f, 0.83f)[3], 1.0f);

    // 103 of 112 shows the same counter text as 3 of 12.
    viz.progressCurrent = 103;
    viz.progressTotal = 112;
    ASSERT_TRUE(run(b, 1.0f, nullptr, &viz));
    int counterPixels = 0;
    for (int y = 0; y < 300; ++y) {
        const float t = 1.0f - y / 300.0f;
        if (t < 0.9f || t > 0.92f) continue;
        for (int x = 0; x < 400; ++x) {
            EXPECT_EQ(0, std::memcmp(a.at(x, y), b.at(x, y), 16)) << x << "," << y;
            if (a.at(x, y)[0] == 0.6f) ++counterPixels;
        }
    }
    EXPECT_GT(counterPixels, 0);

    // The title differs between stem extraction and plain analysis.
    HostImage c(400, 300);
    c.fillPixels(1.0f, 1.0f, 1.0f, 1.0f);
    viz.stemsRun = 0;
    ASSERT_TRUE(run(c, 1.0f, nullptr, &viz));
    bool titleDiffers = false;
    for (int y = 0; y < 300 && !titleDiffers; ++y) {
        const float t = 1.0f - y / 300.0f;
        if (t < 0.83f || t > 0.87f) continue;
        for (int x = 0; x < 400; ++x)
            if (std::memcmp(b.at(x, y), c.at(x, y), 16) != 0) titleDiffers = true;
    }
    EXPECT_TRUE(titleDiffers);
}

}  // namespace
