// RenderBufferManager: reuse, ping-pong accessors, the final copy from the
// right array into host or device memory, and roll-back of a failed
// allocation at every step.

#include <cuda_cpu_testing.h>
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "GpuTestSupport.h"
#include "gpu/RenderBufferManager.h"

namespace {

// Equal only when all five counters match, so a leaked array, texture, surface, allocation or byte
// count breaks equality.
bool sameLiveCounts(const cuda_cpu::LiveCounts& a, const cuda_cpu::LiveCounts& b) {
    return a.allocations == b.allocations && a.arrays == b.arrays && a.textures == b.textures &&
           a.surfaces == b.surfaces && a.bytes == b.bytes;
}

class RenderBufferManagerTest : public ::testing::Test {
  protected:
    // Injected faults and the pending CUDA error from earlier tests are cleared before the
    // baseline is taken, so neither a stale fault nor a stale error can be charged to this test.
    void SetUp() override {
        cuda_cpu::clearFaults();
        cudaGetLastError();
        baseline = cuda_cpu::liveCounts();
    }
    // Runs after each test's managers are destroyed, so any device object a test or its manager
    // left behind shows as a difference from the baseline.
    void TearDown() override {
        cuda_cpu::clearFaults();
        EXPECT_TRUE(sameLiveCounts(cuda_cpu::liveCounts(), baseline)) << "device objects left behind";
    }

    cuda_cpu::LiveCounts baseline{};
    TestLog log;
};

TEST_F(RenderBufferManagerTest, SameSizeReusesEverythingAndAnotherSizeReallocates) {
    RenderBufferManager m;
    // One initialisation holds two of each object; bytes grow by 4 * 64 * 32 * 16 = 131072, four
    // buffers of 64 x 32 pixels at 16 bytes, while getBufferBytes reports one buffer, 32768.
    ASSERT_TRUE(m.initializeCUDA(64, 32, nullptr, nullptr, 1));
    const cuda_cpu::LiveCounts held = cuda_cpu::liveCounts();
    EXPECT_EQ(held.arrays - baseline.arrays, 2);
    EXPECT_EQ(held.allocations - baseline.allocations, 2);
    EXPECT_EQ(held.textures - baseline.textures, 2);
    EXPECT_EQ(held.surfaces - baseline.surfaces, 2);
    EXPECT_EQ(held.bytes - baseline.bytes, 4 * 64 * 32 * 16);
    EXPECT_EQ(m.getBufferBytes(), 64u * 32u * 16u);
    const cudaTextureObject_t textureA = m.getInputTexture(1);
    const cudaSurfaceObject_t surfaceB = m.getOutputSurface(1);
    float* const bufferA = m.getOutputBuffer(0);

    // Same size with another pass count: the handles read back unchanged and live counts equal
    // `held`, so nothing was freed and made again.
    ASSERT_TRUE(m.initializeCUDA(64, 32, nullptr, nullptr, 4));
    EXPECT_EQ(m.getTotalPasses(), 4);
    EXPECT_EQ(m.getInputTexture(1), textureA);
    EXPECT_EQ(m.getOutputSurface(1), surfaceB);
    EXPECT_EQ(m.getOutputBuffer(0), bufferA);
    EXPECT_TRUE(sameLiveCounts(cuda_cpu::liveCounts(), held));
    EXPECT_TRUE(log.contains("RenderBufferManager: Pass count changed (1→4) but reusing buffers (same size)"));

    // A new size reallocates; the byte delta falls to 4 * 32 * 32 * 16 = 65536, which shows the 64
    // x 32 buffers were released.
    ASSERT_TRUE(m.initializeCUDA(32, 32, nullptr, nullptr, 4));
    EXPECT_TRUE(log.contains("RenderBufferManager: Dimensions changed (64x32→32x32) - reallocating"));
    EXPECT_EQ(cuda_cpu::liveCounts().bytes - baseline.bytes, 4 * 32 * 32 * 16);

    m.cleanup();
    EXPECT_FALSE(m.isInitialized());
    EXPECT_TRUE(sameLiveCounts(cuda_cpu::liveCounts(), baseline));
    m.cleanup();  // a second cleanup does nothing
}

TEST_F(RenderBufferManagerTest, PingPongAccessors) {
    RenderBufferManager m;
    // Before initialisation the accessors return 0 or null and log an error instead of touching
    // device objects.
    EXPECT_EQ(m.getOutputSurface(0), 0u);
    EXPECT_EQ(m.getFinalOutput(1), nullptr);
    EXPECT_TRUE(log.contains("[ERROR] RenderBufferManager not initialized"));

    ASSERT_TRUE(m.initializeCUDA(16, 16, nullptr, nullptr, 4));
    const cudaSurfaceObject_t surfaceA = m.getOutputSurface(0);
    const cudaSurfaceObject_t surfaceB = m.getOutputSurface(1);
    const cudaTextureObject_t textureA = m.getInputTexture(1);
    const cudaTextureObject_t textureB = m.getInputTexture(2);
    float* const bufferA = m.getOutputBuffer(0);
    float* const bufferB = m.getOutputBuffer(1);
    for (auto handle : {surfaceA, surfaceB, textureA, textureB}) EXPECT_NE(handle, 0u);
    EXPECT_NE(surfaceA, surfaceB);
    EXPECT_NE(textureA, textureB);
    ASSERT_NE(bufferA, nullptr);
    ASSERT_NE(bufferB, nullptr);
    EXPECT_NE(bufferA, bufferB);

    // Pass 0 has no ping-pong input, so its texture is 0 and its buffer null.
    EXPECT_EQ(m.getInputTexture(0), 0u);
    EXPECT_EQ(m.getInputBuffer(0), nullptr);
    // Odd passes read A and write B, even passes read B and write A; pass 3, for example, reads
    // textureA and writes surfaceB.
    for (int pass = 1; pass < 6; ++pass) {
        const bool odd = pass % 2 == 1;
        EXPECT_EQ(m.getInputTexture(pass), odd ? textureA : textureB) << pass;
        EXPECT_EQ(m.getOutputSurface(pass), odd ? surfaceB : surfaceA) << pass;
        EXPECT_EQ(m.getInputBuffer(pass), odd ? bufferA : bufferB) << pass;
        EXPECT_EQ(m.getOutputBuffer(pass), odd ? bufferB : bufferA) << pass;
    }
    // getFinalOutput(n) is the buffer pass n - 1 wrote: after 3 passes that is pass 2 (even, so
    // A), after 2 it is pass 1 (B); with 0 passes there is none.
    EXPECT_EQ(m.getFinalOutput(3), bufferA);
    EXPECT_EQ(m.getFinalOutput(2), bufferB);
    EXPECT_EQ(m.getOutputSurface(-1), 0u);
    EXPECT_EQ(m.getFinalOutput(0), nullptr);
}

// Pass 0 writes array A, pass 1 array B: the final copy takes A after an odd
// number of passes and B after an even one.
TEST_F(RenderBufferManagerTest, FinalCopyReadsTheArrayTheLastPassWrote) {
    RenderBufferManager m;
    PassBlocks blocks(4, 3);
    blocks.setMode(2);
    blocks.setInject(0.25f, 0.0f, 0.0f, 1.0f);
    // Pass 0 writes red 0.25 into A and pass 1 green 0.75 into B, so the pixel shows which array a
    // copy read.
    ASSERT_TRUE(runPass(m, blocks, "diagnostic.cu", 0, 2));
    blocks.setInject(0.0f, 0.75f, 0.0f, 1.0f);
    ASSERT_TRUE(runPass(m, blocks, "diagnostic.cu", 1, 2));

    const struct {
        int passes;
        float r, g;
        const char* line;
    } cases[] = {{3, 0.25f, 0.0f, "from cudaArrayA"},
                 {1, 0.25f, 0.0f, "from cudaArrayA"},
                 {2, 0.0f, 0.75f, "from cudaArrayB"},
                 {4, 0.0f, 0.75f, "from cudaArrayB"}};
    // The manager was set up for 2 passes, yet 3 and 4 are copied too, showing that the count
    // passed to the copy picks the array.
    for (const auto& c : cases) {
        // Rows padded to 80 bytes: the padding is left untouched.
        std::vector<float> out(3 * 20, -1.0f);
        ASSERT_TRUE(m.copyFinalArrayToBuffer(nullptr, c.passes, out.data(), 4, 3, 80)) << c.passes;
        for (int y = 0; y < 3; ++y) {
            EXPECT_EQ(out[y * 20 + 12], c.r) << c.passes;
            EXPECT_EQ(out[y * 20 + 13], c.g) << c.passes;
            EXPECT_EQ(out[y * 20 + 16], -1.0f) << c.passes;
        }
        EXPECT_TRUE(log.contains(c.line));
    }
}

TEST_F(RenderBufferManagerTest, HostDestinationIsTimedAndCountedDeviceDestinationIsNot) {
    RenderBufferManager m;
    PassBlocks blocks(8, 8);
    blocks.setMode(2);
    ASSERT_TRUE(runPass(m, blocks, "diagnostic.cu"));

    std::vector<float> host(8 * 8 * 4);
    // The counter is shared across managers and earlier tests, so it is compared by difference
    // from its value here.
    const uint64_t before = RenderBufferManagerCUDA::frameCounter();
    ASSERT_TRUE(m.copyFinalArrayToBuffer(nullptr, 1, host.data(), 8, 8, 128));
    ASSERT_TRUE(m.copyFinalArrayToBuffer(nullptr, 1, host.data(), 8, 8, 128));
    EXPECT_EQ(RenderBufferManagerCUDA::frameCounter(), before + 2);
    // The timing line carries the counter after the second copy, so frame = before + 2; H2D reads
    // 0.00 as only a device-to-host copy ran.
    EXPECT_TRUE(log.contains("[INFO] [CopyTiming] frame=" + std::to_string(before + 2) + "  H2D=0.00ms  D2H="));
    EXPECT_TRUE(log.contains("ms  pinned=no\n"));
    // 0.5 is the default inject red that the mode 2 pass wrote.
    EXPECT_EQ(host[0], 0.5f);

    // Without events the copy is not timed, but it still runs to completion.
    ASSERT_TRUE(cuda_cpu::injectFault("cudaEventCreate", 1, cudaErrorMemoryAllocation));
    std::vector<float> untimed(8 * 8 * 4, -1.0f);
    // Even untimed, a host copy still advances the counter, to before + 3.
    ASSERT_TRUE(m.copyFinalArrayToBuffer(nullptr, 1, untimed.data(), 8, 8, 128));
    EXPECT_EQ(untimed, host);
    EXPECT_EQ(RenderBufferManagerCUDA::frameCounter(), before + 3);

    float* device = nullptr;
    ASSERT_EQ(cudaMalloc(reinterpret_cast<void**>(&device), 8 * 8 * 16), cudaSuccess);
    // A device destination is neither timed nor counted, so the counter stays at before + 3.
    ASSERT_TRUE(m.copyFinalArrayToBuffer(nullptr, 1, device, 8, 8, 128));
    EXPECT_EQ(RenderBufferManagerCUDA::frameCounter(), before + 3);
    std::vector<float> back(8 * 8 * 4);
    ASSERT_EQ(cudaMemcpy(back.data(), device, 8 * 8 * 16, cudaMemcpyDeviceToHost), cudaSuccess);
    EXPECT_EQ(back, host);
    cudaFree(device);
}

TEST_F(RenderBufferManagerTest, CopyKindFollowsTheMemory) {
    float onStack[4];
    void* device = nullptr;
    ASSERT_EQ(cudaMalloc(&device, 64), cudaSuccess);
    // A host pointer maps to DeviceToHost when reading from the device and HostToDevice otherwise;
    // device memory maps to DeviceToDevice either way.
    EXPECT_EQ(RenderBufferManagerCUDA::getMemcpyKindForBuffer(onStack, true), cudaMemcpyDeviceToHost);
    EXPECT_EQ(RenderBufferManagerCUDA::getMemcpyKindForBuffer(onStack, false), cudaMemcpyHostToDevice);
    EXPECT_EQ(RenderBufferManagerCUDA::getMemcpyKindForBuffer(device, true), cudaMemcpyDeviceToDevice);
    EXPECT_EQ(RenderBufferManagerCUDA::getMemcpyKindForBuffer(device, false), cudaMemcpyDeviceToDevice);

    // When the attribute query fails, the pointer is treated as device memory and the query's
    // error is cleared.
    ASSERT_TRUE(cuda_cpu::injectFault("cudaPointerGetAttributes", 1, cudaErrorInvalidValue));
    EXPECT_EQ(RenderBufferManagerCUDA::getMemcpyKindForBuffer(onStack, true), cudaMemcpyDeviceToDevice);
    EXPECT_EQ(cudaGetLastError(), cudaSuccess);  // the failed query's error is cleared
    EXPECT_TRUE(log.contains("assuming device memory"));
    cudaFree(device);
}

TEST_F(RenderBufferManagerTest, FinalCopyRefusesWhatItCannotCopySafely) {
    RenderBufferManager m;
    std::vector<float> out(8 * 8 * 4, -1.0f);
    // Each refusal below must happen before any copy, which out[0] still reading -1 confirms.
    EXPECT_FALSE(m.copyFinalArrayToBuffer(nullptr, 1, out.data(), 8, 8, 128));
    EXPECT_TRUE(log.contains("[ERROR] RenderBufferManager not initialized for final copy"));

    ASSERT_TRUE(m.initializeCUDA(8, 8, nullptr, nullptr, 1));
    EXPECT_FALSE(m.copyFinalArrayToBuffer(nullptr, 0, out.data(), 8, 8, 128));  // no pass ran
    EXPECT_FALSE(m.copyFinalArrayToBuffer(nullptr, 1, nullptr, 8, 8, 128));
    // A 9-wide copy cannot fit 8-wide arrays; a 64-byte pitch is less than 8 * 16 = 128 row bytes,
    // so rows would overlap.
    EXPECT_FALSE(m.copyFinalArrayToBuffer(nullptr, 1, out.data(), 9, 8, 144));  // wider than the arrays
    EXPECT_FALSE(m.copyFinalArrayToBuffer(nullptr, 1, out.data(), 8, 8, 64));   // rows overlap
    EXPECT_EQ(out[0], -1.0f);

    // A failing copy is logged and its error cleared, so later CUDA calls do not see it as their
    // own.
    ASSERT_TRUE(cuda_cpu::injectFault("cudaMemcpy2DFromArrayAsync", 1, cudaErrorInvalidValue));
    EXPECT_FALSE(m.copyFinalArrayToBuffer(nullptr, 1, out.data(), 8, 8, 128));
    EXPECT_TRUE(log.contains("[ERROR] cudaMemcpy2DFromArray failed: "));
    EXPECT_EQ(cudaGetLastError(), cudaSuccess);
}

TEST_F(RenderBufferManagerTest, FailedAllocationAtAnyStepReleasesEverythingBeforeIt) {
    const struct {
        const char* function;
        int nth;
        const char* message;
    } steps[] = {
        {"cudaMalloc", 1, "Failed to allocate bufferA: "},
        {"cudaMalloc", 2, "Failed to allocate bufferB: "},
        {"cudaMallocArray", 1, "Failed to allocate CUDA array A: "},
        {"cudaMallocArray", 2, "Failed to allocate CUDA array B: "},
        {"cudaCreateTextureObject", 1, "Failed to create texture object A: "},
        {"cudaCreateTextureObject", 2, "Failed to create texture object B: "},
        {"cudaCreateSurfaceObject", 1, "Failed to create surface object A: "},
        {"cudaCreateSurfaceObject", 2, "Failed to create surface object B: "},
    };
    // Each step fails only the nth call of one function, so every case has the steps before it
    // already holding device objects that must be released.
    for (const auto& s : steps) {
        RenderBufferManager m;
        ASSERT_TRUE(cuda_cpu::injectFault(s.function, s.nth, cudaErrorMemoryAllocation));
        EXPECT_FALSE(m.initializeCUDA(32, 16, nullptr, nullptr, 2)) << s.message;
        // Faults are cleared before the checks so the retry at the end of the iteration can
        // succeed.
        cuda_cpu::clearFaults();
        EXPECT_FALSE(m.isInitialized());
        // Compared right after the failure, not only at teardown, so the roll-back itself must
        // free everything, not just the destructor.
        EXPECT_TRUE(sameLiveCounts(cuda_cpu::liveCounts(), baseline)) << s.message;
        EXPECT_TRUE(log.contains(std::string("[ERROR] ") + s.message + cudaGetErrorString(cudaErrorMemoryAllocation)))
            << s.message;
        EXPECT_EQ(cudaGetLastError(), cudaSuccess) << s.message;
        // The same manager recovers on the next attempt.
        EXPECT_TRUE(m.initializeCUDA(32, 16, nullptr, nullptr, 2)) << s.message;
    }
    EXPECT_TRUE(log.contains("[ERROR] Failed to initialize CUDA buffers"));
}

TEST_F(RenderBufferManagerTest, SizesThatCannotBeAllocatedAreRefusedUpFront) {
    // Zero, negative and INT_MAX x INT_MAX sizes are all refused with no device object created.
    const struct { int width, height; } cases[] = {{0, 16}, {16, 0}, {-4, 16}, {INT_MAX, INT_MAX}};
    for (const auto& c : cases) {
        RenderBufferManager m;
        EXPECT_FALSE(m.initializeCUDA(c.width, c.height, nullptr, nullptr, 1)) << c.width << "x" << c.height;
        EXPECT_TRUE(sameLiveCounts(cuda_cpu::liveCounts(), baseline));
    }
    // Preset to 1 so the test sees imageBytes write 0 on failure.
    std::size_t bytes = 1;
    EXPECT_FALSE(RenderBufferManagerCUDA::imageBytes(INT_MAX, INT_MAX, bytes));
    EXPECT_EQ(bytes, 0u);
    // 65536 * 65536 * 16 = 2^36 bytes needs more than 32 bits, so the product must be formed in
    // size_t without wrapping.
    ASSERT_TRUE(RenderBufferManagerCUDA::imageBytes(65536, 65536, bytes));
    EXPECT_EQ(bytes, std::size_t{65536} * 65536 * 16);  // beyond 32 bits
}

}  // namespace
