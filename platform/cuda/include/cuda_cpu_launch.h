#pragma once
// The CPU runtime's kernel-launch entry: the launch wrapper (kernel_launch.h)
// hands it the launch geometry and a function that runs a range of blocks;
// the runtime validates the configuration and runs the blocks in parallel
// on its worker threads and the calling thread.

#include <stdint.h>

#include "cuda_runtime_api.h"

namespace cuda_cpu {

struct LaunchGeometry {
    dim3 grid;
    dim3 block;
    // The kernel's name as the launch spells it, for reports; may be null.
    const char* kernelName = nullptr;
};

// Runs blocks [firstBlock, endBlock) (linear block numbers, x fastest) and
// returns the first fault a CUDA thread raised (0 when none).
using BlockRangeFn = int (*)(const void* launch, const LaunchGeometry* geometry, uint64_t firstBlock,
                             uint64_t endBlock);

}  // namespace cuda_cpu

// Returns the launch error (also recorded as the thread's last error). A
// fault raised while the kernel runs does not fail the launch: it is
// reported as an execution error by the next synchronisation of the stream
// (or of the device), as on a GPU.
CUDA_CPU_API cudaError_t cudaCpuLaunchGrid(const cuda_cpu::LaunchGeometry* geometry, size_t sharedMemBytes,
                                           cudaStream_t stream, cuda_cpu::BlockRangeFn run, const void* launch);
