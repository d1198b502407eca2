// Kernel launches through the launch wrapper, as effect launchers make
// them: thread coverage and indices, parallel execution, configuration
// errors, surfaces with byte offsets and boundary modes, and faults that a
// synchronisation reports.

#include <kernel_launch.h>

#include <chrono>
#include <mutex>
#include <set>
#include <thread>

#include "CudaTestSupport.h"

namespace {

struct Extent {
    int w, h, d;
};

__global__ void countThreads(int* counts, unsigned* ids, Extent e) {
    const int x = blockIdx.x * blockDim.x + threadIdx.x;
    const int y = blockIdx.y * blockDim.y + threadIdx.y;
    const int z = blockIdx.z * blockDim.z + threadIdx.z;
    if (x >= e.w || y >= e.h || z >= e.d) return;
    const int i = (z * e.h + y) * e.w + x;
    atomicAdd(&counts[i], 1);
    ids[i] = (blockIdx.x << 24) | (blockIdx.y << 16) | (blockIdx.z << 12) | (threadIdx.x << 8) | (threadIdx.y << 4) |
             threadIdx.z;
}

std::mutex g_threadsMutex;
std::set<std::thread::id> g_threads;

__global__ void recordHostThread(int unused) {
    if (threadIdx.x != 0) return;
    {
        std::lock_guard<std::mutex> lock(g_threadsMutex);
        g_threads.insert(std::this_thread::get_id());
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

bool g_ran = false;
__global__ void markRan(int) { g_ran = true; }

struct Big {
    float values[300];
    int marker;
};

__global__ void modifyOwnCopy(Big big, float scale, int* seen) {
    const int i = blockIdx.x * blockDim.x + threadIdx.x;
    seen[i] = big.marker + static_cast<int>(scale);
    big.marker = -1;  // each thread has its own copy, as on the GPU
}

__global__ void copyThroughTexture(cudaTextureObject_t input, cudaSurfaceObject_t output, int width, int height) {
    const int x = blockIdx.x * blockDim.x + threadIdx.x;
    const int y = blockIdx.y * blockDim.y + threadIdx.y;
    if (x >= width || y >= height) return;
    const float u = __fdiv_rn(x + 0.5f, static_cast<float>(width));
    const float v = __fdiv_rn(y + 0.5f, static_cast<float>(height));
    surf2Dwrite(tex2D<float4>(input, u, v), output, x * 16, y);
}

__global__ void writeAt(cudaSurfaceObject_t surface, int x, int y, float value, int mode) {
    surf2Dwrite(make_float4(value, value, value, value), surface, x, y, static_cast<cudaSurfaceBoundaryMode>(mode));
}

__global__ void readAt(cudaSurfaceObject_t surface, int x, int y, int mode, float4* out) {
    *out = surf2Dread<float4>(surface, x, y, static_cast<cudaSurfaceBoundaryMode>(mode));
}

__global__ void sampleInto(cudaTextureObject_t t, float* out) { *out = tex2D<float4>(t, 0.5f, 0.5f).x; }

struct SurfaceWrite {
    int x, y, mode;
};

// One CUDA thread making several writes: after the first, accesses to the
// same row find its address already worked out.
__global__ void writeSeries(cudaSurfaceObject_t surface, const SurfaceWrite* writes, int count) {
    for (int i = 0; i < count; ++i)
        surf2Dwrite(make_float4(i + 1.0f, 0.0f, 0.0f, 0.0f), surface, writes[i].x, writes[i].y,
                    static_cast<cudaSurfaceBoundaryMode>(writes[i].mode));
}

class Launch : public CudaTest {};

TEST_F(Launch, EveryThreadRunsOnceWithItsOwnIndices) {
    const Extent e{33, 11, 5};
    const dim3 block(7, 4, 3);
    const dim3 grid(5, 3, 2);
    const size_t n = static_cast<size_t>(e.w) * e.h * e.d;
    int* counts = nullptr;
    unsigned* ids = nullptr;
    ASSERT_EQ(cudaMalloc(reinterpret_cast<void**>(&counts), n * sizeof(int)), cudaSuccess);
    ASSERT_EQ(cudaMalloc(reinterpret_cast<void**>(&ids), n * sizeof(unsigned)), cudaSuccess);
    ASSERT_EQ(cudaMemset(counts, 0, n * sizeof(int)), cudaSuccess);
    EXPECT_EQ(launchKernel(countThreads, grid, block, 0, nullptr, counts, ids, e), cudaSuccess);
    EXPECT_EQ(cudaGetLastError(), cudaSuccess);
    ASSERT_EQ(cudaDeviceSynchronize(), cudaSuccess);

    std::vector<int> c(n);
    std::vector<unsigned> id(n);
    ASSERT_EQ(cudaMemcpy(c.data(), counts, n * sizeof(int), cudaMemcpyDeviceToHost), cudaSuccess);
    ASSERT_EQ(cudaMemcpy(id.data(), ids, n * sizeof(unsigned), cudaMemcpyDeviceToHost), cudaSuccess);
    for (int z = 0; z < e.d; ++z)
        for (int y = 0; y < e.h; ++y)
            for (int x = 0; x < e.w; ++x) {
                const size_t i = (static_cast<size_t>(z) * e.h + y) * e.w + x;
                ASSERT_EQ(c[i], 1) << x << "," << y << "," << z;
                const unsigned expected = ((x / block.x) << 24) | ((y / block.y) << 16) | ((z / block.z) << 12) |
                                          ((x % block.x) << 8) | ((y % block.y) << 4) | (z % block.z);
                ASSERT_EQ(id[i], expected) << x << "," << y << "," << z;
            }
    EXPECT_EQ(cudaFree(counts), cudaSuccess);
    EXPECT_EQ(cudaFree(ids), cudaSuccess);
}

TEST_F(Launch, BlocksSpreadOverEveryCore) {
    const int threads = cudaCpuThreadCount();
    ASSERT_GE(threads, 1);
    g_threads.clear();
    EXPECT_EQ(launchKernel(recordHostThread, dim3(64), dim3(256), 0, nullptr, 0), cudaSuccess);
    EXPECT_EQ(static_cast<int>(g_threads.size()), threads);
    EXPECT_TRUE(g_threads.count(std::this_thread::get_id())) << "the launching thread takes part";
}

TEST_F(Launch, ThreadLimitKeepsBlocksOnThatManyThreads) {
    const int threads = cudaCpuThreadCount();
    cudaCpuLimitThreads(1);
    g_threads.clear();
    EXPECT_EQ(launchKernel(recordHostThread, dim3(64), dim3(256), 0, nullptr, 0), cudaSuccess);
    cudaCpuLimitThreads(0);
    EXPECT_EQ(g_threads.size(), 1u);
    EXPECT_TRUE(g_threads.count(std::this_thread::get_id())) << "one thread: the launching one";
    g_threads.clear();
    EXPECT_EQ(launchKernel(recordHostThread, dim3(64), dim3(256), 0, nullptr, 0), cudaSuccess);
    EXPECT_EQ(static_cast<int>(g_threads.size()), threads) << "the limit lifted";
}

TEST_F(Launch, InvalidConfigurationsFailWithoutRunning) {
    const struct {
        dim3 grid, block;
        size_t shared;
        cudaError_t expected;
    } cases[] = {
        {dim3(1), dim3(0, 1, 1), 0, cudaErrorInvalidConfiguration},
        {dim3(1), dim3(1025), 0, cudaErrorInvalidConfiguration},
        {dim3(1), dim3(32, 32, 2), 0, cudaErrorInvalidConfiguration},
        {dim3(1), dim3(1, 1, 65), 0, cudaErrorInvalidConfiguration},
        {dim3(0, 1, 1), dim3(16, 16), 0, cudaErrorInvalidConfiguration},
        {dim3(1, 65536, 1), dim3(1), 0, cudaErrorInvalidConfiguration},
        {dim3(1), dim3(16, 16), 64 * 1024, cudaErrorInvalidValue},
    };
    for (const auto& c : cases) {
        g_ran = false;
        EXPECT_EQ(launchKernel(markRan, c.grid, c.block, c.shared, nullptr, 0), c.expected);
        EXPECT_EQ(cudaGetLastError(), c.expected) << "the launch error stays visible to the caller";
        EXPECT_FALSE(g_ran);
    }
    cudaStream_t destroyed = nullptr;
    ASSERT_EQ(cudaStreamCreate(&destroyed), cudaSuccess);
    ASSERT_EQ(cudaStreamDestroy(destroyed), cudaSuccess);
    EXPECT_EQ(launchKernel(markRan, dim3(1), dim3(1), 0, destroyed, 0), cudaErrorInvalidResourceHandle);
    EXPECT_EQ(cudaGetLastError(), cudaErrorInvalidResourceHandle);
    EXPECT_FALSE(g_ran);
}

TEST_F(Launch, ArgumentsArePassedByValue) {
    Big big{};
    big.marker = 40;
    int* seen = nullptr;
    ASSERT_EQ(cudaMalloc(reinterpret_cast<void**>(&seen), 64 * sizeof(int)), cudaSuccess);
    // 2 converts to the kernel's float parameter; both forms of the wrapper.
    EXPECT_EQ(launchKernel(modifyOwnCopy, dim3(2), dim3(32), 0, nullptr, big, 2, seen), cudaSuccess);
    std::vector<int> s(64);
    ASSERT_EQ(cudaMemcpy(s.data(), seen, sizeof(int) * 64, cudaMemcpyDeviceToHost), cudaSuccess);
    EXPECT_EQ(s, std::vector<int>(64, 42));

    void (*kernel)(Big, float, int*) = modifyOwnCopy;
    big.marker = 10;
    EXPECT_EQ((launchKernel)(kernel, dim3(2), dim3(32), 0, nullptr, big, 1.0f, seen), cudaSuccess);
    ASSERT_EQ(cudaMemcpy(s.data(), seen, sizeof(int) * 64, cudaMemcpyDeviceToHost), cudaSuccess);
    EXPECT_EQ(s, std::vector<int>(64, 11));
    EXPECT_EQ(big.marker, 10);
    EXPECT_EQ((launchKernel)(static_cast<void (*)(int)>(nullptr), dim3(1), dim3(1), 0, nullptr, 0),
              cudaErrorInvalidDeviceFunction);
    EXPECT_EQ(cudaGetLastError(), cudaErrorInvalidDeviceFunction);
    EXPECT_EQ(cudaFree(seen), cudaSuccess);
}

TEST_F(Launch, FrameThroughTextureAndSurfaceIsExact) {
    const int w = 1920, h = 1080;
    std::vector<float> pixels(static_cast<size_t>(w) * h * 4);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<float>(i % 9973) * 0.37f;
    cudaArray_t in = makeFloat4Array(w, h, pixels);
    cudaArray_t out = makeFloat4Array(w, h, {}, cudaArraySurfaceLoadStore);
    const cudaTextureObject_t t = makeArrayTexture(in, cudaAddressModeClamp, cudaFilterModeLinear, true);
    const cudaSurfaceObject_t s = makeSurface(out);
    cudaStream_t stream = nullptr;
    ASSERT_EQ(cudaStreamCreate(&stream), cudaSuccess);
    EXPECT_EQ(launchKernel(copyThroughTexture, dim3((w + 15) / 16, (h + 15) / 16), dim3(16, 16), 0, stream, t, s, w, h),
              cudaSuccess);
    EXPECT_EQ(cudaStreamSynchronize(stream), cudaSuccess);
    std::vector<float> result(pixels.size());
    ASSERT_EQ(cudaMemcpy2DFromArray(result.data(), w * 16, out, 0, 0, w * 16, h, cudaMemcpyDeviceToHost), cudaSuccess);
    EXPECT_TRUE(result == pixels);
    EXPECT_EQ(cudaStreamDestroy(stream), cudaSuccess);
    EXPECT_EQ(cudaDestroySurfaceObject(s), cudaSuccess);
    EXPECT_EQ(cudaDestroyTextureObject(t), cudaSuccess);
    EXPECT_EQ(cudaFreeArray(in), cudaSuccess);
    EXPECT_EQ(cudaFreeArray(out), cudaSuccess);
}

TEST_F(Launch, SurfaceAccessUsesByteOffsetsAndBoundaryModes) {
    cudaArray_t array = makeFloat4Array(4, 2, std::vector<float>(32, 0.0f), cudaArraySurfaceLoadStore);
    const cudaSurfaceObject_t s = makeSurface(array);
    const struct {
        int x, y, mode;
        int element;  // element written (y * 4 + x), -1 for none
        cudaError_t atSync;
    } writes[] = {
        {2 * 16, 1, cudaBoundaryModeTrap, 6, cudaSuccess},
        {3 * 16, 0, cudaBoundaryModeTrap, 3, cudaSuccess},
        {4 * 16, 0, cudaBoundaryModeTrap, -1, cudaErrorLaunchFailure},
        {0, 2, cudaBoundaryModeTrap, -1, cudaErrorLaunchFailure},
        {-16, 0, cudaBoundaryModeTrap, -1, cudaErrorLaunchFailure},
        {8, 0, cudaBoundaryModeTrap, -1, cudaErrorMisalignedAddress},
        {4 * 16, 0, cudaBoundaryModeZero, -1, cudaSuccess},
        {9 * 16, 5, cudaBoundaryModeClamp, 7, cudaSuccess},
        {-16, -3, cudaBoundaryModeClamp, 0, cudaSuccess},
    };
    float value = 1.0f;
    for (const auto& w : writes) {
        EXPECT_EQ(launchKernel(writeAt, dim3(1), dim3(1), 0, nullptr, s, w.x, w.y, value, w.mode), cudaSuccess)
            << "an execution fault does not fail the launch itself";
        EXPECT_EQ(cudaStreamSynchronize(nullptr), w.atSync) << w.x << "," << w.y << " mode " << w.mode;
        EXPECT_EQ(cudaGetLastError(), w.atSync);
        EXPECT_EQ(cudaStreamSynchronize(nullptr), cudaSuccess) << "reported once";
        std::vector<float> back(32);
        ASSERT_EQ(cudaMemcpy2DFromArray(back.data(), 64, array, 0, 0, 64, 2, cudaMemcpyDeviceToHost), cudaSuccess);
        for (int e = 0; e < 8; ++e)
            EXPECT_EQ(back[e * 4] == value, e == w.element)
                << "element " << e << " after write at " << w.x << "," << w.y;
        value += 1.0f;
    }

    float4* out = nullptr;
    ASSERT_EQ(cudaMalloc(reinterpret_cast<void**>(&out), sizeof(float4)), cudaSuccess);
    float4 r{};
    EXPECT_EQ(launchKernel(readAt, dim3(1), dim3(1), 0, nullptr, s, 2 * 16, 1, int(cudaBoundaryModeTrap), out),
              cudaSuccess);
    ASSERT_EQ(cudaMemcpy(&r, out, sizeof r, cudaMemcpyDeviceToHost), cudaSuccess);
    EXPECT_EQ(r.x, 1.0f);
    EXPECT_EQ(launchKernel(readAt, dim3(1), dim3(1), 0, nullptr, s, 100 * 16, 1, int(cudaBoundaryModeZero), out),
              cudaSuccess);
    ASSERT_EQ(cudaMemcpy(&r, out, sizeof r, cudaMemcpyDeviceToHost), cudaSuccess);
    EXPECT_EQ(r.x, 0.0f);
    EXPECT_EQ(cudaStreamSynchronize(nullptr), cudaSuccess);
    EXPECT_EQ(cudaFree(out), cudaSuccess);
    EXPECT_EQ(cudaDestroySurfaceObject(s), cudaSuccess);
    EXPECT_EQ(cudaFreeArray(array), cudaSuccess);
}

TEST_F(Launch, RepeatedAccessesToOneRowKeepEveryCheck) {
    cudaArray_t array = makeFloat4Array(4, 2, std::vector<float>(32, 0.0f), cudaArraySurfaceLoadStore);
    const cudaSurfaceObject_t s = makeSurface(array);
    const SurfaceWrite writes[] = {
        {1 * 16, 0, cudaBoundaryModeTrap},      // element 1 = 1
        {4 * 16, 0, cudaBoundaryModeZero},      // past the row end: dropped
        {-16, 0, cudaBoundaryModeZero},         // before it: dropped
        {9 * 16, 0, cudaBoundaryModeClamp},     // element 3 = 4
        {2 * 16 + 4, 0, cudaBoundaryModeTrap},  // misaligned: the launch's fault, not written
        {2 * 16, 0, cudaBoundaryModeTrap},      // element 2 = 6
        {0, 2, cudaBoundaryModeZero},           // a row past the end: dropped
        {0, 2, cudaBoundaryModeClamp},          // element 4 = 8
        {0, 0, cudaBoundaryModeTrap},           // back to row 0: element 0 = 9
    };
    const int count = static_cast<int>(sizeof writes / sizeof writes[0]);
    SurfaceWrite* device = nullptr;
    ASSERT_EQ(cudaMalloc(reinterpret_cast<void**>(&device), sizeof writes), cudaSuccess);
    ASSERT_EQ(cudaMemcpy(device, writes, sizeof writes, cudaMemcpyHostToDevice), cudaSuccess);
    EXPECT_EQ(launchKernel(writeSeries, dim3(1), dim3(1), 0, nullptr, s, device, count), cudaSuccess);
    EXPECT_EQ(cudaStreamSynchronize(nullptr), cudaErrorMisalignedAddress);
    EXPECT_EQ(cudaGetLastError(), cudaErrorMisalignedAddress);
    std::vector<float> back(32);
    ASSERT_EQ(cudaMemcpy2DFromArray(back.data(), 64, array, 0, 0, 64, 2, cudaMemcpyDeviceToHost), cudaSuccess);
    const float expected[8] = {9, 1, 6, 4, 8, 0, 0, 0};
    for (int e = 0; e < 8; ++e) EXPECT_EQ(back[e * 4], expected[e]) << "element " << e;
    EXPECT_EQ(cudaFree(device), cudaSuccess);
    EXPECT_EQ(cudaDestroySurfaceObject(s), cudaSuccess);
    EXPECT_EQ(cudaFreeArray(array), cudaSuccess);
}

TEST_F(Launch, AHandleReadInOneLaunchIsResolvedAgainInTheNext) {
    // The second texture takes the first one's freed slot: the first handle
    // must not find it through anything the previous launch kept.
    cudaArray_t first = makeFloat4Array(1, 1, {1, 1, 1, 1});
    cudaArray_t second = makeFloat4Array(1, 1, {2, 2, 2, 2});
    float* out = nullptr;
    ASSERT_EQ(cudaMalloc(reinterpret_cast<void**>(&out), sizeof(float)), cudaSuccess);
    const cudaTextureObject_t stale = makeArrayTexture(first, cudaAddressModeClamp, cudaFilterModePoint, true);
    float r = 0.0f;
    EXPECT_EQ(launchKernel(sampleInto, dim3(1), dim3(1), 0, nullptr, stale, out), cudaSuccess);
    ASSERT_EQ(cudaMemcpy(&r, out, sizeof r, cudaMemcpyDeviceToHost), cudaSuccess);
    EXPECT_EQ(r, 1.0f);
    ASSERT_EQ(cudaDestroyTextureObject(stale), cudaSuccess);
    const cudaTextureObject_t fresh = makeArrayTexture(second, cudaAddressModeClamp, cudaFilterModePoint, true);
    EXPECT_EQ(static_cast<uint32_t>(fresh), static_cast<uint32_t>(stale)) << "the slot is reused";

    EXPECT_EQ(launchKernel(sampleInto, dim3(1), dim3(1), 0, nullptr, stale, out), cudaSuccess);
    EXPECT_EQ(cudaStreamSynchronize(nullptr), cudaErrorIllegalAddress);
    EXPECT_EQ(cudaGetLastError(), cudaErrorIllegalAddress);
    ASSERT_EQ(cudaMemcpy(&r, out, sizeof r, cudaMemcpyDeviceToHost), cudaSuccess);
    EXPECT_EQ(r, 0.0f);
    EXPECT_EQ(launchKernel(sampleInto, dim3(1), dim3(1), 0, nullptr, fresh, out), cudaSuccess);
    ASSERT_EQ(cudaMemcpy(&r, out, sizeof r, cudaMemcpyDeviceToHost), cudaSuccess);
    EXPECT_EQ(r, 2.0f);

    EXPECT_EQ(cudaDestroyTextureObject(fresh), cudaSuccess);
    EXPECT_EQ(cudaFree(out), cudaSuccess);
    EXPECT_EQ(cudaFreeArray(first), cudaSuccess);
    EXPECT_EQ(cudaFreeArray(second), cudaSuccess);
}

TEST_F(Launch, AFaultBelongsToTheStreamItRanOn) {
    cudaArray_t array = makeFloat4Array(2, 2, {}, cudaArraySurfaceLoadStore);
    const cudaSurfaceObject_t s = makeSurface(array);
    cudaStream_t stream = nullptr;
    ASSERT_EQ(cudaStreamCreate(&stream), cudaSuccess);

    EXPECT_EQ(launchKernel(writeAt, dim3(1), dim3(1), 0, stream, s, 2 * 16, 0, 1.0f, int(cudaBoundaryModeTrap)),
              cudaSuccess);
    EXPECT_EQ(cudaStreamSynchronize(nullptr), cudaSuccess);
    EXPECT_EQ(cudaDeviceSynchronize(), cudaErrorLaunchFailure);
    EXPECT_EQ(cudaStreamSynchronize(stream), cudaSuccess);
    EXPECT_EQ(cudaGetLastError(), cudaErrorLaunchFailure);

    // A stale texture or surface handle is an illegal address.
    float* out = nullptr;
    ASSERT_EQ(cudaMalloc(reinterpret_cast<void**>(&out), sizeof(float)), cudaSuccess);
    cudaTextureObject_t t = makeArrayTexture(array, cudaAddressModeClamp, cudaFilterModePoint, true);
    ASSERT_EQ(cudaDestroyTextureObject(t), cudaSuccess);
    EXPECT_EQ(launchKernel(sampleInto, dim3(1), dim3(1), 0, stream, t, out), cudaSuccess);
    EXPECT_EQ(cudaStreamSynchronize(stream), cudaErrorIllegalAddress);
    // The wrapper returns the pending error, so read it before the next launch.
    EXPECT_EQ(cudaGetLastError(), cudaErrorIllegalAddress);
    ASSERT_EQ(cudaDestroySurfaceObject(s), cudaSuccess);
    EXPECT_EQ(launchKernel(writeAt, dim3(1), dim3(1), 0, stream, s, 0, 0, 1.0f, int(cudaBoundaryModeZero)),
              cudaSuccess);
    EXPECT_EQ(cudaStreamSynchronize(stream), cudaErrorIllegalAddress);
    (void)cudaGetLastError();

    EXPECT_EQ(cudaFree(out), cudaSuccess);
    EXPECT_EQ(cudaStreamDestroy(stream), cudaSuccess);
    EXPECT_EQ(cudaFreeArray(array), cudaSuccess);
}

TEST_F(Launch, HostThreadsLaunchConcurrently) {
    // Several renders at once, each with its own stream, objects and frame.
    auto render = [](float seed, bool* ok) {
        const int w = 256, h = 130;
        std::vector<float> pixels(static_cast<size_t>(w) * h * 4);
        for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = seed + static_cast<float>(i);
        cudaStream_t stream = nullptr;
        *ok = cudaStreamCreate(&stream) == cudaSuccess;
        for (int round = 0; round < 5 && *ok; ++round) {
            cudaArray_t in = makeFloat4Array(w, h, pixels);
            cudaArray_t out = makeFloat4Array(w, h, {}, cudaArraySurfaceLoadStore);
            const cudaTextureObject_t t = makeArrayTexture(in, cudaAddressModeClamp, cudaFilterModeLinear, true);
            const cudaSurfaceObject_t s = makeSurface(out);
            *ok = launchKernel(copyThroughTexture, dim3((w + 15) / 16, (h + 15) / 16), dim3(16, 16), 0, stream, t, s, w,
                               h) == cudaSuccess &&
                  cudaStreamSynchronize(stream) == cudaSuccess;
            std::vector<float> result(pixels.size());
            *ok = *ok &&
                  cudaMemcpy2DFromArray(result.data(), w * 16, out, 0, 0, w * 16, h, cudaMemcpyDeviceToHost) ==
                      cudaSuccess &&
                  result == pixels;
            cudaDestroySurfaceObject(s);
            cudaDestroyTextureObject(t);
            cudaFreeArray(in);
            cudaFreeArray(out);
        }
        cudaStreamDestroy(stream);
    };
    bool ok[3] = {false, false, false};
    std::thread a(render, 1.0f, &ok[0]), b(render, 1e6f, &ok[1]);
    render(-5e5f, &ok[2]);
    a.join();
    b.join();
    EXPECT_TRUE(ok[0] && ok[1] && ok[2]);
}

TEST_F(Launch, InjectedLaunchFailure) {
    ASSERT_TRUE(cuda_cpu::injectFault("cudaLaunchKernel", 1, cudaErrorLaunchOutOfResources));
    g_ran = false;
    EXPECT_EQ(launchKernel(markRan, dim3(1), dim3(1), 0, nullptr, 0), cudaErrorLaunchOutOfResources);
    EXPECT_FALSE(g_ran);
    EXPECT_EQ(cudaGetLastError(), cudaErrorLaunchOutOfResources);
    EXPECT_EQ(launchKernel(markRan, dim3(1), dim3(1), 0, nullptr, 0), cudaSuccess);
    EXPECT_TRUE(g_ran);
}

}  // namespace
