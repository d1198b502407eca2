// Kernel launches: configuration checks as on a GPU, then the grid's blocks
// spread over the worker pool. A fault raised by a CUDA thread stops the
// blocks not yet started and becomes the stream's execution error.

#include <algorithm>
#include <atomic>

#include "Internal.h"
#include "WorkerPool.h"
#include "cuda_cpu_launch.h"

namespace cuda_cpu {
namespace {

constexpr unsigned MAX_THREADS_PER_BLOCK = 1024;
constexpr unsigned MAX_BLOCK_Z = 64;
constexpr unsigned MAX_GRID_YZ = 65535;
constexpr unsigned MAX_GRID_X = 0x7fffffffu;
constexpr size_t MAX_SHARED_MEMORY = 48 * 1024;
// Below this many CUDA threads a launch runs on the caller alone.
constexpr std::uint64_t SERIAL_LAUNCH_THREADS = 16384;

struct GridRun {
    BlockRangeFn run;
    const void* launch;
    const LaunchGeometry* geometry;
    std::atomic<int> fault{0};
    std::atomic<bool> stop{false};
    LaunchViolations violations;
};

void runRange(void* context, std::uint64_t begin, std::uint64_t end) {
    GridRun& g = *static_cast<GridRun*>(context);
    if (g.stop.load(std::memory_order_relaxed)) return;
    const LaunchScope scope(&g.violations);
    const int fault = g.run(g.launch, g.geometry, begin, end);
    if (fault != 0) {
        int expected = 0;
        g.fault.compare_exchange_strong(expected, fault);
        g.stop.store(true, std::memory_order_relaxed);
    }
}

bool validGeometry(const dim3& grid, const dim3& block) {
    if (grid.x == 0 || grid.y == 0 || grid.z == 0 || block.x == 0 || block.y == 0 || block.z == 0) return false;
    if (grid.x > MAX_GRID_X || grid.y > MAX_GRID_YZ || grid.z > MAX_GRID_YZ) return false;
    if (block.x > MAX_THREADS_PER_BLOCK || block.y > MAX_THREADS_PER_BLOCK || block.z > MAX_BLOCK_Z) return false;
    return static_cast<std::uint64_t>(block.x) * block.y * block.z <= MAX_THREADS_PER_BLOCK;
}

}  // namespace
}  // namespace cuda_cpu

using namespace cuda_cpu;

extern "C" cudaError_t cudaCpuLaunchGrid(const LaunchGeometry* geometry, size_t sharedMemBytes, cudaStream_t stream,
                                         BlockRangeFn run, const void* launch) {
    if (cudaError_t e = faultPoint("cudaLaunchKernel")) return e;
    if (run == nullptr) return record(cudaErrorInvalidDeviceFunction);
    if (geometry == nullptr || !validGeometry(geometry->grid, geometry->block))
        return record(cudaErrorInvalidConfiguration);
    if (sharedMemBytes > MAX_SHARED_MEMORY) return record(cudaErrorInvalidValue);
    StreamState* s = resolveStream(stream);
    if (s == nullptr) return record(cudaErrorInvalidResourceHandle);

    const dim3& grid = geometry->grid;
    const dim3& block = geometry->block;
    const std::uint64_t blocks = static_cast<std::uint64_t>(grid.x) * grid.y * grid.z;
    const std::uint64_t threadsPerBlock = static_cast<std::uint64_t>(block.x) * block.y * block.z;
    GridRun g;
    g.run = run;
    g.launch = launch;
    g.geometry = geometry;
    g.violations.kernelName = geometry->kernelName;
    if (blocks * threadsPerBlock < SERIAL_LAUNCH_THREADS) {
        runRange(&g, 0, blocks);
    } else {
        // Chunks of about 8192 CUDA threads: small enough to balance the
        // load, large enough that taking a chunk costs nothing measurable.
        const std::uint64_t grain = std::max<std::uint64_t>(1, 8192 / threadsPerBlock);
        parallelFor(blocks, grain, runRange, &g);
    }
    // A violation of a check fails the launch itself, with its report.
    if (const cudaError_t violation = finishLaunchViolations(g.violations)) return violation;
    if (const int fault = g.fault.load()) setStreamFault(s, static_cast<cudaError_t>(fault));
    return cudaSuccess;
}

extern "C" int cudaCpuThreadCount(void) { return parallelism(); }

extern "C" void cudaCpuLimitThreads(int threads) { limitParallelism(threads); }
