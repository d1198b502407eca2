#pragma once
// Test hooks of the CPU runtime: live-object counters and fault injection.
//
// Fault injection makes the Nth call (counted from when the fault is armed)
// of a named runtime function fail with a chosen error, `times` times in a
// row (0: every call from the Nth on). Function names are the API names
// ("cudaMallocArray", "cudaMemcpy2DToArrayAsync", ...); kernel launches are
// "cudaLaunchKernel". A failing call does nothing but return the error and
// record it as the thread's last error.
//
// The environment variable CUDA_CPU_FAULTS arms faults when the runtime
// loads, so they reach a plug-in running inside any host:
//     CUDA_CPU_FAULTS="cudaMallocArray:2:cudaErrorMemoryAllocation,cudaStreamSynchronize:1:719:0"
// Each entry is function:N:error[:times]; the error is a name or a number.
// An unknown function name makes the whole list unreadable.

#include <stddef.h>

#include "cuda_runtime_api.h"

struct cudaCpuLiveCounts {
    long long allocations;    // cudaMalloc blocks
    long long arrays;         // cudaMallocArray arrays
    long long textures;       // texture objects
    long long surfaces;       // surface objects
    long long streams;        // created streams
    long long events;         // created events
    long long bytes;          // bytes of device memory in allocations and arrays
    long long residentBytes;  // of those, bytes in pages that have been touched (whole pages)
};

CUDA_CPU_API void cudaCpuGetLiveCounts(struct cudaCpuLiveCounts* counts);
// Arms a fault; returns 0, or -1 for a null name, a name no runtime call
// with a fault point answers to, or N < 1.
CUDA_CPU_API int cudaCpuInjectFault(const char* function, int nth, cudaError_t error, int times);
// Arms every entry of a CUDA_CPU_FAULTS-style list; returns the number of
// entries armed, or -1 (arming none) when an entry is malformed.
CUDA_CPU_API int cudaCpuInjectFaults(const char* faultList);
CUDA_CPU_API void cudaCpuClearFaults(void);
// Number of host threads kernels and large copies run on (workers plus the caller).
CUDA_CPU_API int cudaCpuThreadCount(void);
// Runs later kernels and large copies on at most `threads` of those host
// threads (the caller included); 0 runs them on all. The pool keeps its
// threads; benches use this to time one thread against all in one process.
CUDA_CPU_API void cudaCpuLimitThreads(int threads);

#if defined(__cplusplus)
namespace cuda_cpu {
using LiveCounts = cudaCpuLiveCounts;

inline LiveCounts liveCounts() {
    LiveCounts c{};
    cudaCpuGetLiveCounts(&c);
    return c;
}

inline bool injectFault(const char* function, int nth, cudaError_t error, int times = 1) {
    return cudaCpuInjectFault(function, nth, error, times) == 0;
}

inline void clearFaults() { cudaCpuClearFaults(); }
}  // namespace cuda_cpu
#endif
