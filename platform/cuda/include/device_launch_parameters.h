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
inline CUDA_CPU_THREAD_BUILTIN uint3 threadIdx{0, 0, 0};
inline CUDA_CPU_THREAD_BUILTIN uint3 blockIdx{0, 0, 0};
inline CUDA_CPU_THREAD_BUILTIN dim3 blockDim{1, 1, 1};
inline CUDA_CPU_THREAD_BUILTIN dim3 gridDim{1, 1, 1};
constexpr int warpSize = 32;

namespace cuda_cpu {
// The first fault (a cudaError_t value) raised by the CUDA thread running on
// this host thread; the launch wrapper turns it into the launch's error.
inline CUDA_CPU_THREAD_BUILTIN int tl_launchFault = 0;

inline void raiseLaunchFault(int error) {
    if (tl_launchFault == 0) tl_launchFault = error;
}
}  // namespace cuda_cpu
#endif
