// The call trace: every call counted by name, bytes by direction, launches,
// synchronisations, allocations and frees; a reading minus an earlier one is
// what happened in between, and nothing is counted while the trace is off.

#include <kernel_launch.h>

#include <cuda_cpu_trace.h>

#include <string>
#include <vector>

#include "CudaTestSupport.h"

namespace {

__global__ void fillOnes(float* out, int n) {
    const int i = blockIdx.x * blockDim.x + threadIdx.x;
    if (i < n) out[i] = 1.0f;
}

long long countOf(const cudaCpuTrace& t, const std::string& name) {
    for (int i = 0; i < t.names; ++i)
        if (name == t.byName[i].name) return t.byName[i].count;
    return 0;
}

class Trace : public CudaTest {
  protected:
    void SetUp() override {
        CudaTest::SetUp();
        wasOn_ = cudaCpuTraceEnabled();
        cudaCpuTraceSetEnabled(1);
    }
    void TearDown() override {
        cudaCpuTraceSetEnabled(wasOn_);
        CudaTest::TearDown();
    }

  private:
    int wasOn_ = 0;
};

TEST_F(Trace, CountsCallsBytesByDirectionLaunchesSyncsAllocationsAndFrees) {
    constexpr int W = 8, H = 4;
    constexpr size_t FRAME = W * H * 16;
    std::vector<float> host(W * H * 4, 0.5f);
    const cudaCpuTrace start = cuda_cpu::readTrace();

    float* device = nullptr;
    ASSERT_EQ(cudaMalloc(reinterpret_cast<void**>(&device), FRAME), cudaSuccess);
    cudaArray_t array = makeFloat4Array(W, H, host);  // allocation and a host->array copy
    ASSERT_NE(array, nullptr);
    cudaStream_t stream = nullptr;
    ASSERT_EQ(cudaStreamCreate(&stream), cudaSuccess);
    ASSERT_EQ(cudaMemcpyAsync(device, host.data(), FRAME, cudaMemcpyHostToDevice, stream), cudaSuccess);
    ASSERT_EQ(cudaMemcpy2DFromArrayAsync(host.data(), W * 16, array, 0, 0, W * 16, H, cudaMemcpyDeviceToHost, stream),
              cudaSuccess);
    ASSERT_EQ(cudaMemcpy2DToArrayAsync(array, 0, 0, device, W * 16, W * 16, H, cudaMemcpyDeviceToDevice, stream),
              cudaSuccess);
    ASSERT_EQ(cudaMemsetAsync(device, 0, 100, stream), cudaSuccess);
    ASSERT_EQ(launchKernel(fillOnes, dim3(1), dim3(64), 0, stream, device, 64), cudaSuccess);
    ASSERT_EQ(launchKernel(fillOnes, dim3(1), dim3(64), 0, stream, device, 64), cudaSuccess);
    ASSERT_EQ(cudaMemcpy(host.data(), device, 64, cudaMemcpyDeviceToHost), cudaSuccess);
    ASSERT_EQ(cudaStreamSynchronize(stream), cudaSuccess);
    ASSERT_EQ(cudaDeviceSynchronize(), cudaSuccess);
    // A failed call is a call all the same, and moves no bytes.
    EXPECT_EQ(cudaMemcpy(host.data(), nullptr, 64, cudaMemcpyDeviceToHost), cudaErrorInvalidValue);
    EXPECT_EQ(cudaGetLastError(), cudaErrorInvalidValue);
    ASSERT_EQ(cudaStreamDestroy(stream), cudaSuccess);
    ASSERT_EQ(cudaFreeArray(array), cudaSuccess);
    ASSERT_EQ(cudaFree(device), cudaSuccess);

    const cudaCpuTrace t = cuda_cpu::traceSince(start);
    EXPECT_EQ(t.launches, 2);
    EXPECT_EQ(t.streamSyncs, 1);
    EXPECT_EQ(t.deviceSyncs, 1);
    EXPECT_EQ(t.eventSyncs, 0);
    EXPECT_EQ(t.allocations, 2);
    EXPECT_EQ(t.frees, 2);
    EXPECT_EQ(t.bytes[cudaCpuTraceHost][cudaCpuTraceDevice], (long long)FRAME);
    EXPECT_EQ(t.bytes[cudaCpuTraceHost][cudaCpuTraceArray], (long long)FRAME);
    EXPECT_EQ(t.bytes[cudaCpuTraceArray][cudaCpuTraceHost], (long long)FRAME);
    EXPECT_EQ(t.bytes[cudaCpuTraceDevice][cudaCpuTraceArray], (long long)FRAME);
    EXPECT_EQ(t.bytes[cudaCpuTraceDevice][cudaCpuTraceHost], 64);
    EXPECT_EQ(t.bytes[cudaCpuTraceDevice][cudaCpuTraceDevice], 0);
    EXPECT_EQ(t.memsetBytes, 100);
    EXPECT_EQ(cuda_cpu::hostToDeviceBytes(t), 2 * (long long)FRAME);
    EXPECT_EQ(cuda_cpu::deviceToHostBytes(t), (long long)FRAME + 64);

    EXPECT_EQ(countOf(t, "cudaLaunchKernel"), 2);
    EXPECT_EQ(countOf(t, "cudaMemcpy"), 2);
    EXPECT_EQ(countOf(t, "cudaGetLastError"), 1);
    EXPECT_EQ(countOf(t, "cudaMallocArray"), 1);
    EXPECT_EQ(countOf(t, "cudaStreamCreate"), 1);
    long long byName = 0;
    for (int i = 0; i < t.names; ++i) byName += t.byName[i].count;
    EXPECT_EQ(byName, t.calls);

    const std::string line = cuda_cpu::formatTrace(t);
    for (const char* part : {"launches 2", "stream syncs 1", "device syncs 1", "allocations 2", "frees 2",
                             "host->array 512", "device->host 64", "set 100", "cudaLaunchKernel 2"})
        EXPECT_NE(line.find(part), std::string::npos) << part << " in " << line;
}

TEST_F(Trace, NothingIsCountedWhileOffAndADifferenceKeepsOnlyWhatChanged) {
    void* p = nullptr;
    cudaCpuTraceSetEnabled(0);
    const cudaCpuTrace off = cuda_cpu::readTrace();
    ASSERT_EQ(cudaMalloc(&p, 64), cudaSuccess);
    ASSERT_EQ(cudaFree(p), cudaSuccess);
    const cudaCpuTrace none = cuda_cpu::traceSince(off);
    EXPECT_EQ(none.calls, 0);
    EXPECT_EQ(none.names, 0);
    EXPECT_EQ(cuda_cpu::formatTrace(none),
              "calls 0, launches 0, stream syncs 0, device syncs 0, event syncs 0, allocations 0, frees 0; bytes none");

    cudaCpuTraceSetEnabled(1);
    const cudaCpuTrace on = cuda_cpu::readTrace();
    ASSERT_EQ(cudaStreamSynchronize(nullptr), cudaSuccess);
    const cudaCpuTrace one = cuda_cpu::traceSince(on);
    EXPECT_EQ(one.calls, 1);
    ASSERT_EQ(one.names, 1);
    EXPECT_STREQ(one.byName[0].name, "cudaStreamSynchronize");
    EXPECT_EQ(one.byName[0].count, 1);
}

}  // namespace
