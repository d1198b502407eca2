#pragma once
// Checked mode of the CPU runtime: what a GPU memory checker does for a
// kernel, here. Off by default; CUDA_CPU_CHECKED=1 in the environment when
// the runtime loads, or cudaCpuSetCheckedMode(1), turns it on.
//
// In checked mode every texture and surface access of a kernel takes the
// out-of-line path with every check (launches open no handle cache), and
// device buffers reached through the kernels' checked views are
// bounds-checked. A violation is
//   * a texture read of handle 0, or of a destroyed or unknown handle, or at
//     a coordinate that is not a number;
//   * a surface read or write of a destroyed or unknown handle, or outside
//     the surface in trap mode (clamp and zero modes are defined);
//   * a device-buffer element outside the buffer.
// Texture coordinates outside the image are not violations: the address
// mode defines them, as on a GPU.
//
// The first violation of a launch stops it, is printed to stderr as
//     kernel check: kernel 'NAME' block (X,Y,Z) thread (X,Y,Z): WHAT
// and fails the launch with cudaErrorIllegalAddress. Code that reports a
// violation by itself (a kernel helper's own check, see
// cudaCpuRecordViolation) does so whatever the mode.
//
// Off, the fast paths are exactly as they are without this file: the mode
// is read once per row of blocks, never per access.

#include <stdarg.h>
#include <stdio.h>

#include <atomic>

#include "cuda_runtime_api.h"
#include "device_launch_parameters.h"

CUDA_CPU_API void cudaCpuSetCheckedMode(int on);
CUDA_CPU_API int cudaCpuCheckedMode(void);
// Records a violation by the CUDA thread (block, thread: three numbers
// each) of the launch running on the calling host thread; the first of a
// launch is the one reported. Outside a launch the report names no kernel.
CUDA_CPU_API void cudaCpuRecordViolation(const char* what, const unsigned* block, const unsigned* thread);
// The report of the last launch made from the calling thread that failed a
// check, "" when none has.
CUDA_CPU_API const char* cudaCpuLastViolation(void);

extern "C" __attribute__((visibility("default"))) std::atomic<int> g_cudaCpuCheckedMode;

#if defined(__cplusplus)
namespace cuda_cpu {

inline bool checkedMode() { return g_cudaCpuCheckedMode.load(std::memory_order_relaxed) != 0; }

// Reports a violation of the CUDA thread running here (printf-style text)
// and stops its launch.
__attribute__((noinline, cold, format(printf, 1, 2))) CUDA_CPU_MODULE_LOCAL inline void reportViolation(
    const char* format, ...) {
    char text[320];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    const ThreadBuiltins* t = threadBuiltins();
    const unsigned block[3] = {t->blockIndex.x, t->blockIndex.y, t->blockIndex.z};
    const unsigned thread[3] = {t->threadIndex.x, t->threadIndex.y, t->threadIndex.z};
    cudaCpuRecordViolation(text, block, thread);
    raiseLaunchFault(cudaErrorIllegalAddress);
}

}  // namespace cuda_cpu
#endif
