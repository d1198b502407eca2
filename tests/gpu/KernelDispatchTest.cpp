// Kernel lookup, launch geometry, the working-image choice and the dispatch
// of one pass with each way a pass can fail.

#include <cuda_cpu_testing.h>
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "GpuTestSupport.h"
#include "gpu/KernelRegistry.h"
#include "gpu/RenderBufferManager.h"

KernelPassLauncherFn call_diagnostic_kernel_Pass;

namespace {

TEST(KernelRegistry, LooksUpByBaseNameCuttingCudaAndMetalExtensions) {
    const struct {
        const char* name;
        bool found;
    } cases[] = {
        {"diagnostic.cu", true},
        {"diagnostic", true},
        {"diagnostic.metal", true},
        {"Diagnostic.cu", false},
        {"diagnostics.cu", false},
        {"other.cu", false},
        {"", false},
        {".cu", false},
        {"diag", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(getKernelPassFunction(c.name), c.found ? &call_diagnostic_kernel_Pass : nullptr) << c.name;
    }
}

TEST(KernelLaunch, GeometryCoversTheImageOrTheElementCount) {
    const struct {
        int width, height, dispatchCount;
        unsigned gx, gy, bx, by;
    } cases[] = {
        {1920, 1080, 0, 120, 68, 16, 16},
        {1, 1, 0, 1, 1, 16, 16},
        {17, 16, 0, 2, 1, 16, 16},
        {1920, 1080, 1000, 4, 1, 256, 1},
        {1920, 1080, 256, 1, 1, 256, 1},
        {0, 1080, 0, 0, 68, 16, 16},            // empty grid: refused at launch
        {INT_MAX, 1, 0, 134217728, 1, 16, 16},  // no wrap-around near INT_MAX
        {4, 4, INT_MAX, 8388608, 1, 256, 1},
    };
    for (const auto& c : cases) {
        SystemParameters p = makeSystemParameters();
        p.width = c.width;
        p.height = c.height;
        p.dispatchCount = c.dispatchCount;
        const KernelGeometry g = kernelGeometryFor(p);
        EXPECT_EQ(g.grid.x, c.gx) << c.width << "x" << c.height << " count " << c.dispatchCount;
        EXPECT_EQ(g.grid.y, c.gy) << c.width << "x" << c.height;
        EXPECT_EQ(g.grid.z, 1u);
        EXPECT_EQ(g.block.x, c.bx);
        EXPECT_EQ(g.block.y, c.by);
        EXPECT_EQ(g.block.z, 1u);
    }
}

TEST(KernelLaunch, WorkingImageFollowsTheExecutionState) {
    // Three inputs (0-2), the effect output (3), pipeline outputs 0 and 1 (4, 5).
    SourceConnections six{};
    for (int i = 0; i < 6; ++i) six.addExternalInput(100 + i, true, "s", 0, 0, 0, 0, 4);
    SourceConnections inputsOnly{};
    for (int i = 0; i < 3; ++i) inputsOnly.addExternalInput(100 + i, true, "s", 0, 0, 0, 0, 4);
    const SourceConnections none{};

    const struct {
        const SourceConnections* sources;
        int pipelineExec, processExec, pipeline;
        cudaTextureObject_t explicitInput, expected;
    } cases[] = {
        {&six, 0, 0, 0, 0, 100},                                       // first pass: source 0
        {&six, 0, 0, 0, 777, 777},                                     // a later pass: the previous pass's array
        {&six, 0, 1, 0, 0, 104},                                       // process execution: source pipeline + I + 1
        {&six, 0, 2, 1, 0, 105},      {&six, 0, 1, 2, 0, 0},           // ... beyond the sources: none
        {&six, 1, 0, 0, 0, 103},                                       // effect execution: the previous effect output
        {&inputsOnly, 1, 0, 0, 0, 0},                                  // ... not there yet: none
        {&six, 1, 0, 1, 0, 104},                                       // pipeline 1: the previous pipeline's output
        {&six, 0, 0, 2, 0, 105},      {&inputsOnly, 0, 0, 2, 0, 100},  // ... missing: source 0
        {&none, 0, 0, 0, 0, 0},                                        // no sources at all
        {&none, 0, 0, 3, 0, 0},
    };
    for (const auto& c : cases) {
        SystemParameters p = makeSystemParameters();
        p.currentPipelineExecution = c.pipelineExec;
        p.currentProcessExecution = c.processExec;
        p.currentPipeline = c.pipeline;
        EXPECT_EQ(chooseWorkingImage(p, *c.sources, 3, c.explicitInput), c.expected)
            << "pipelineExec " << c.pipelineExec << " processExec " << c.processExec << " pipeline " << c.pipeline
            << " sources " << c.sources->sourceCount;
    }
}

TEST(KernelPass, UnknownKernelIsLoggedAndLeavesTheOutputAlone) {
    TestLog log;
    RenderBufferManager manager;
    PassBlocks blocks(4, 4);
    blocks.setMode(2);
    ASSERT_TRUE(runPass(manager, blocks, "diagnostic.cu"));
    std::vector<float> before(4 * 4 * 4);
    ASSERT_TRUE(manager.copyFinalArrayToBuffer(nullptr, 1, before.data(), 4, 4, 64));

    blocks.setInject(1.0f, 1.0f, 1.0f, 1.0f);
    EXPECT_FALSE(runPass(manager, blocks, "Diagnostic.cu"));
    EXPECT_TRUE(
        log.contains("[ERROR] No multi-pass kernel function found for kernel: Diagnostic.cu "
                     "(effect: ORVX Alpha Diagnostic v0.3)"));
    std::vector<float> after(4 * 4 * 4);
    ASSERT_TRUE(manager.copyFinalArrayToBuffer(nullptr, 1, after.data(), 4, 4, 64));
    EXPECT_EQ(after, before);
}

TEST(KernelPass, FailuresAreReportedPerPassAndLaterPassesStillRun) {
    TestLog log;
    RenderBufferManager manager;
    PassBlocks blocks(8, 8);
    blocks.setMode(2);

    // Execution error: the write past the edge traps. A pass is not waited
    // for, so it launched; the stream's next synchronisation (the frame's)
    // reports the fault, once.
    EXPECT_TRUE(runPass(manager, blocks, "faulting.cu", 0, 3));
    EXPECT_TRUE(log.contains("✅ Kernel pass 0 launched"));
    EXPECT_EQ(cudaStreamSynchronize(nullptr), cudaErrorLaunchFailure);
    EXPECT_EQ(cudaGetLastError(), cudaErrorLaunchFailure);
    EXPECT_EQ(cudaStreamSynchronize(nullptr), cudaSuccess);

    // Launch error that the launcher cleared itself: still a failed pass.
    EXPECT_FALSE(runPass(manager, blocks, "clearing.cu", 1, 3));
    EXPECT_TRUE(log.contains(std::string("[ERROR] ❌ CUDA kernel LAUNCH error (pass 1): ") +
                             cudaGetErrorString(cudaErrorInvalidConfiguration)));
    EXPECT_FALSE(log.contains("✅ Kernel pass 1 launched"));

    // A launcher that throws: logged, nothing escapes.
    EXPECT_FALSE(runPass(manager, blocks, "throwing.cu", 1, 3));
    EXPECT_TRUE(log.contains("[ERROR] Exception in CUDA kernel pass: launcher gave up"));

    // The last pass runs normally and its result reaches the output.
    EXPECT_TRUE(runPass(manager, blocks, "diagnostic.cu", 2, 3));
    EXPECT_TRUE(log.contains("✅ Kernel pass 2 launched"));
    EXPECT_EQ(cudaGetLastError(), cudaSuccess);
    std::vector<float> out(8 * 8 * 4);
    ASSERT_TRUE(manager.copyFinalArrayToBuffer(nullptr, 3, out.data(), 8, 8, 8 * 16));
    EXPECT_FLOAT_EQ(out[0], 0.5f);
    EXPECT_FLOAT_EQ(out[3], 0.5f);
}

TEST(KernelPass, StaleErrorFromEarlierWorkIsNotThisPassesLaunchError) {
    TestLog log;
    RenderBufferManager manager;
    PassBlocks blocks(4, 4);
    blocks.setMode(2);
    ASSERT_TRUE(manager.initializeCUDA(4, 4, nullptr, nullptr, 1));
    ASSERT_TRUE(cuda_cpu::injectFault("cudaMalloc", 1, cudaErrorMemoryAllocation));
    void* p = nullptr;
    ASSERT_EQ(cudaMalloc(&p, 64), cudaErrorMemoryAllocation);  // leaves the error pending
    EXPECT_TRUE(runPass(manager, blocks, "diagnostic.cu"));
    EXPECT_FALSE(log.contains("LAUNCH error"));
}

}  // namespace
