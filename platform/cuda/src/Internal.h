#pragma once
// Shared internals of the CPU runtime library.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "cuda_runtime_api.h"
#include "cuda_cpu_testing.h"
#include "cuda_cpu_trace.h"

namespace cuda_cpu {

// Records a failure as the calling thread's last error; returns `error`.
cudaError_t record(cudaError_t error);

// cudaSuccess, or the error an armed fault makes this call of `function`
// fail with (already recorded as the last error). Every API entry point
// calls it first, which also counts the call in the trace.
cudaError_t faultPoint(const char* function);

// The call trace (cuda_cpu_trace.h); each does nothing while it is off.
void traceCall(const char* function);
void traceCopy(cudaCpuTraceSide from, cudaCpuTraceSide to, size_t bytes);
void traceMemset(size_t bytes);

// Live-object counters.
struct Counters {
    std::atomic<std::int64_t> allocations{0};
    std::atomic<std::int64_t> arrays{0};
    std::atomic<std::int64_t> textures{0};
    std::atomic<std::int64_t> surfaces{0};
    std::atomic<std::int64_t> streams{0};
    std::atomic<std::int64_t> events{0};
    std::atomic<std::int64_t> bytes{0};
};
Counters& counters();

// A block of device memory. Objects that read it (pitch-2D textures) hold a
// reference, so memory freed under a live texture stays readable until that
// texture is destroyed.
struct DeviceBlock {
    unsigned char* base = nullptr;
    size_t size = 0;      // bytes asked for
    size_t capacity = 0;  // bytes reserved
    ~DeviceBlock();
};

// A DeviceBlock of `size` bytes (512-byte aligned, contents undefined), or
// null when memory is exhausted.
std::shared_ptr<DeviceBlock> allocateDeviceBlock(size_t size);

// Bytes of live device memory (allocations and arrays) in resident pages,
// whole pages counted.
long long residentDeviceBytes();

// The live device allocation containing [p, p + extent), or null.
std::shared_ptr<DeviceBlock> findDeviceBlock(const void* p, size_t extent);
// Whether p lies in a live device allocation.
bool isDevicePointer(const void* p);

// Copies `height` rows of `width` bytes, in parallel for large copies.
void copyRows(unsigned char* dst, size_t dpitch, const unsigned char* src, size_t spitch, size_t width, size_t height);

// The stream behind a handle (the default stream for 0 and the two special
// handles), or null for a handle that names no live stream.
struct StreamState;
StreamState* resolveStream(cudaStream_t stream);
// Records an execution error on a stream, reported by its next synchronisation.
void setStreamFault(StreamState* stream, cudaError_t error);

// Resolves the device side of a copy for a given kind: checks that every
// byte the copy touches on the device lies in one live allocation.
// `deviceSide` tells whether the pointer must be device memory.
cudaError_t checkCopySide(const void* p, size_t pitch, size_t width, size_t height, bool deviceSide);

// Whether a 2D copy accepts this row pitch.
bool validPitch(size_t pitch);

// Infers the direction of a cudaMemcpyDefault copy from the pointers.
cudaMemcpyKind inferKind(const void* dst, const void* src);

}  // namespace cuda_cpu
