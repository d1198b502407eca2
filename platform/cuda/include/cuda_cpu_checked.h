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
// and fails the launch with cudaErrorIllegalAddress. Code that notes a
// violation by itself (a kernel helper's own check) is reported the same
// way whatever the mode.
//
// Off, the fast paths are exactly as they are without this file: the mode
// is read once per row of blocks, never per access.

#include <atomic>

#include "cuda_runtime_api.h"
#include "device_launch_parameters.h"

// What a CUDA thread found, as plain values: the access paths store it
// without calling anything (so that the rare path costs the compiler
// nothing in the thread loop), and the launch wrapper hands it to the
// runtime, which words the report, once the thread's blocks have run.
enum cudaCpuViolationKind {
    cudaCpuViolationNone = 0,
    cudaCpuViolationNullTexture,        // values: x, y
    cudaCpuViolationStaleTexture,       // handle; x, y
    cudaCpuViolationNanCoordinate,      // handle; width, height, x, y
    cudaCpuViolationStaleSurface,       // text: access; handle; x, y
    cudaCpuViolationSurfaceOutside,     // text: access; handle; size, x, y, row bytes, rows
    cudaCpuViolationSurfaceMisaligned,  // text: access; handle; size, x, y
    cudaCpuViolationMissingSource,      // index, sources
    cudaCpuViolationBufferOutside,      // text: buffer name; index, elements
};

struct cudaCpuViolation {
    int kind;  // cudaCpuViolationKind
    const char* text;
    unsigned long long handle;
    double values[6];
    unsigned block[3];
    unsigned thread[3];
};

CUDA_CPU_API void cudaCpuSetCheckedMode(int on);
CUDA_CPU_API int cudaCpuCheckedMode(void);
// Records a violation of the launch running on the calling host thread; the
// first of a launch is the one reported. Outside a launch it is reported at
// once and names no kernel.
CUDA_CPU_API void cudaCpuRecordViolation(const struct cudaCpuViolation* violation);
// The report of the last launch made from the calling thread that failed a
// check, "" when none has.
CUDA_CPU_API const char* cudaCpuLastViolation(void);

extern "C" __attribute__((visibility("default"))) std::atomic<int> g_cudaCpuCheckedMode;

namespace cuda_cpu {

inline bool checkedMode() { return g_cudaCpuCheckedMode.load(std::memory_order_relaxed) != 0; }

inline CUDA_CPU_THREAD_BUILTIN cudaCpuViolation tl_violation{};

// This host thread's pending violation; const and out of line for the
// reason given at threadBuiltins().
__attribute__((const, noinline)) CUDA_CPU_MODULE_LOCAL inline cudaCpuViolation* pendingViolation() noexcept {
    return &tl_violation;
}

// Notes a violation of the CUDA thread running here (the first one counts)
// and stops its launch.
inline void noteViolation(int kind, const char* text, unsigned long long handle, double v0 = 0, double v1 = 0,
                          double v2 = 0, double v3 = 0, double v4 = 0, double v5 = 0) {
    cudaCpuViolation* v = pendingViolation();
    if (v->kind == cudaCpuViolationNone) {
        const ThreadBuiltins* t = threadBuiltins();
        *v = cudaCpuViolation{kind,
                              text,
                              handle,
                              {v0, v1, v2, v3, v4, v5},
                              {t->blockIndex.x, t->blockIndex.y, t->blockIndex.z},
                              {t->threadIndex.x, t->threadIndex.y, t->threadIndex.z}};
    }
    raiseLaunchFault(cudaErrorIllegalAddress);
}

// Hands a noted violation to the runtime. The launch wrapper calls it after
// a thread's blocks; code outside a launch may call it too.
__attribute__((noinline)) CUDA_CPU_MODULE_LOCAL inline void reportPendingViolation() {
    cudaCpuViolation* v = pendingViolation();
    if (v->kind == cudaCpuViolationNone) return;
    cudaCpuRecordViolation(v);
    v->kind = cudaCpuViolationNone;
}

}  // namespace cuda_cpu
