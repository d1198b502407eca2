#pragma once
// The CPU runtime's call trace: what a program asks of the CUDA runtime,
// counted. Since a plug-in makes the same calls on a GPU, the counts are
// what it would ask of a GPU: calls by name, bytes copied by direction,
// kernel launches, synchronisations, allocations and frees.
//
// The environment variable CUDA_CPU_TRACE switches it on when the runtime
// loads: "1" prints the process's totals on stderr at exit; any other value
// (but "0" or empty) is a file the totals are appended to at exit. A program
// can read the counters at any time (cudaCpuTraceRead) and subtract two
// readings (cudaCpuTraceDiff) to get the counts of one frame.

#include <stddef.h>

#include "cuda_runtime_api.h"

#define CUDA_CPU_TRACE_MAX_NAMES 64

// Where copied bytes come from and go to: host memory, linear device
// memory, or a CUDA array.
enum cudaCpuTraceSide { cudaCpuTraceHost = 0, cudaCpuTraceDevice = 1, cudaCpuTraceArray = 2 };

struct cudaCpuTraceCall {
    const char* name;  // the runtime function ("cudaMemcpy2DToArrayAsync"); launches are "cudaLaunchKernel"
    long long count;
};

struct cudaCpuTrace {
    long long calls;        // every runtime call, successful or not
    long long launches;     // kernel launches
    long long streamSyncs;  // cudaStreamSynchronize
    long long deviceSyncs;  // cudaDeviceSynchronize
    long long eventSyncs;   // cudaEventSynchronize
    long long allocations;  // cudaMalloc, cudaMallocArray
    long long frees;        // cudaFree, cudaFreeArray
    long long bytes[3][3];  // bytes copied, [from side][to side] (enum cudaCpuTraceSide)
    long long memsetBytes;  // bytes set by cudaMemset and cudaMemsetAsync
    int names;              // entries of byName in use
    struct cudaCpuTraceCall byName[CUDA_CPU_TRACE_MAX_NAMES];  // in the order first called
};

// Whether calls are being counted.
CUDA_CPU_API int cudaCpuTraceEnabled(void);
// Starts (1) or stops (0) counting; the counts so far are kept.
CUDA_CPU_API void cudaCpuTraceSetEnabled(int enabled);
// The counts since the runtime loaded.
CUDA_CPU_API void cudaCpuTraceRead(struct cudaCpuTrace* out);
// out = later - earlier, field by field and name by name (names that did not
// change are left out).
CUDA_CPU_API void cudaCpuTraceDiff(const struct cudaCpuTrace* later, const struct cudaCpuTrace* earlier,
                                   struct cudaCpuTrace* out);
// One line of text: the totals, the non-zero byte directions, then the
// calls by name. Returns the length the whole line needs (as snprintf).
CUDA_CPU_API int cudaCpuTraceFormat(const struct cudaCpuTrace* trace, char* out, size_t size);

#if defined(__cplusplus)
#include <string>

namespace cuda_cpu {

inline cudaCpuTrace readTrace() {
    cudaCpuTrace t{};
    cudaCpuTraceRead(&t);
    return t;
}

inline cudaCpuTrace traceSince(const cudaCpuTrace& earlier) {
    const cudaCpuTrace later = readTrace();
    cudaCpuTrace d{};
    cudaCpuTraceDiff(&later, &earlier, &d);
    return d;
}

inline std::string formatTrace(const cudaCpuTrace& t) {
    std::string text(static_cast<size_t>(cudaCpuTraceFormat(&t, nullptr, 0)) + 1, '\0');
    text.resize(static_cast<size_t>(cudaCpuTraceFormat(&t, &text[0], text.size())));
    return text;
}

// Bytes that reached the device from the host (into linear memory or arrays).
inline long long hostToDeviceBytes(const cudaCpuTrace& t) {
    return t.bytes[cudaCpuTraceHost][cudaCpuTraceDevice] + t.bytes[cudaCpuTraceHost][cudaCpuTraceArray];
}

// Bytes that left the device for the host.
inline long long deviceToHostBytes(const cudaCpuTrace& t) {
    return t.bytes[cudaCpuTraceDevice][cudaCpuTraceHost] + t.bytes[cudaCpuTraceArray][cudaCpuTraceHost];
}

}  // namespace cuda_cpu
#endif
