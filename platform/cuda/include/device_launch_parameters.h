#pragma once
// The built-in variables of a kernel thread. The launch wrapper sets them on
// the executing host thread before it runs each CUDA thread, so every kernel
// invocation sees its own block and thread indices.

#include "vector_types.h"

#if defined(__cplusplus)
// Each module (plug-in, executable) has its own copies: the launch wrapper
// that sets them is instantiated next to the kernel that reads them.
// Module-local TLS keeps every access a fixed offset from one base.
#define CUDA_CPU_THREAD_BUILTIN thread_local __attribute__((visibility("hidden"), tls_model("local-dynamic")))
// Module-local functions: each module reaches its own thread-local copies.
#define CUDA_CPU_MODULE_LOCAL __attribute__((visibility("hidden")))

namespace cuda_cpu {

// What the CUDA thread running on this host thread sees of its launch.
struct ThreadBuiltins {
    uint3 threadIndex{0, 0, 0};     // threadIdx
    uint3 blockIndex{0, 0, 0};      // blockIdx
    dim3 blockDimensions{1, 1, 1};  // blockDim
    dim3 gridDimensions{1, 1, 1};   // gridDim
    // The first fault (a cudaError_t value) the CUDA thread raised; the
    // launch wrapper turns it into the launch's error.
    int launchFault = 0;
};

inline CUDA_CPU_THREAD_BUILTIN ThreadBuiltins tl_threadBuiltins{};

// This host thread's builtins. In a shared library (a plug-in) every
// thread-local access is a call into the dynamic linker; kernels read the
// builtins in every CUDA thread. The address never changes on a host
// thread, so the function is declared const (as the C library declares the
// location of errno) and kept out of line: the compiler then asks once per
// loop of CUDA threads instead of at every access.
__attribute__((const, noinline)) CUDA_CPU_MODULE_LOCAL inline ThreadBuiltins* threadBuiltins() noexcept {
    return &tl_threadBuiltins;
}

inline void raiseLaunchFault(int error) {
    ThreadBuiltins* t = threadBuiltins();
    if (t->launchFault == 0) t->launchFault = error;
}

}  // namespace cuda_cpu

#define threadIdx (::cuda_cpu::threadBuiltins()->threadIndex)
#define blockIdx (::cuda_cpu::threadBuiltins()->blockIndex)
#define blockDim (::cuda_cpu::threadBuiltins()->blockDimensions)
#define gridDim (::cuda_cpu::threadBuiltins()->gridDimensions)
constexpr int warpSize = 32;
#endif
