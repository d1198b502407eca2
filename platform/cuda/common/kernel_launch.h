#pragma once
// launchKernel(kernel, grid, block, sharedMemBytes, stream, args...): the one
// launch wrapper kernels' launchers call, for both CUDA runtimes.
//
// Result: the calling thread's pending CUDA error after the launch, read
// without clearing it (cudaPeekAtLastError). A launch error is therefore
// returned and still reported by the caller's next cudaGetLastError; an
// error raised while the kernel executes is reported by the next
// synchronisation (cudaStreamSynchronize / cudaDeviceSynchronize).
//
// Arguments are converted to the kernel's parameter types and passed by
// value, as on the GPU.
//
// * nvcc: the <<<grid, block, sharedMemBytes, stream>>> launch.
// * Host C++ against the real runtime: cudaLaunchKernel.
// * CPU runtime: every thread of every block runs the kernel function, blocks
//   spread over the runtime's worker threads and the caller, with
//   blockIdx/threadIdx/blockDim/gridDim set per host thread. The call
//   returns once the whole grid has run. launchKernel is a macro here (see
//   the end of this file); the kernel argument must name a kernel.

#include <cuda_runtime.h>

#include <stddef.h>

#include <tuple>
#include <type_traits>
#include <utility>

#if defined(__CUDACC__)

template <class... KArgs, class... Args>
inline cudaError_t launchKernel(void (*kernel)(KArgs...), dim3 grid, dim3 block, size_t sharedMemBytes,
                                cudaStream_t stream, Args&&... args) {
    static_assert(sizeof...(KArgs) == sizeof...(Args), "launchKernel: argument count differs from the kernel's");
    kernel<<<grid, block, sharedMemBytes, stream>>>(std::forward<Args>(args)...);
    return cudaPeekAtLastError();
}

#elif !defined(CUDA_CPU_RUNTIME)

template <class... KArgs, class... Args>
inline cudaError_t launchKernel(void (*kernel)(KArgs...), dim3 grid, dim3 block, size_t sharedMemBytes,
                                cudaStream_t stream, Args&&... args) {
    static_assert(sizeof...(KArgs) == sizeof...(Args), "launchKernel: argument count differs from the kernel's");
    std::tuple<std::decay_t<KArgs>...> values(std::forward<Args>(args)...);
    void* pointers[sizeof...(KArgs) + 1] = {};
    std::apply(
        [&pointers](auto&... v) {
            size_t i = 0;
            ((pointers[i++] = static_cast<void*>(&v)), ...);
        },
        values);
    cudaLaunchKernel(reinterpret_cast<const void*>(kernel), grid, block, pointers, sharedMemBytes, stream);
    return cudaPeekAtLastError();
}

#else

#include "cuda_cpu_checked.h"
#include "cuda_cpu_launch.h"

namespace cuda_cpu {

template <class Tuple, class Kernel, size_t... I>
__attribute__((always_inline)) inline void callKernel(Kernel kernel, const Tuple& args, std::index_sequence<I...>) {
    kernel(std::get<I>(args)...);
}

// Runs blocks [firstBlock, endBlock): every CUDA thread of each block, on
// this host thread. Threads of one block are unordered on a GPU (there is no
// __syncthreads here), so consecutive blocks of a grid row run row by row
// across all of them: memory is then walked in long runs rather than one
// block-width at a time.
template <class Tuple, class Kernel>
__attribute__((always_inline)) inline int runBlocks(Kernel kernel, const Tuple& args, const LaunchGeometry* geometry,
                                                    uint64_t firstBlock, uint64_t endBlock) {
    const dim3 grid = geometry->grid;
    const dim3 block = geometry->block;
    ThreadBuiltins* const t = threadBuiltins();
    t->gridDimensions = grid;
    t->blockDimensions = block;
    t->launchFault = 0;
    try {
        uint64_t b = firstBlock;
        while (b < endBlock && t->launchFault == 0) {
            // A run: blocks b ... runEnd - 1 of one grid row.
            const uint64_t rowStart = b - b % grid.x;
            const uint64_t runEnd = endBlock < rowStart + grid.x ? endBlock : rowStart + grid.x;
            const unsigned int bx0 = static_cast<unsigned int>(b - rowStart);
            const unsigned int bx1 = static_cast<unsigned int>(runEnd - rowStart);
            const uint64_t row = b / grid.x;
            // Checked mode sends every access down its checked path: no
            // handle is cached.
            resetHandleCache(!checkedMode());
            t->blockIndex.y = static_cast<unsigned int>(row % grid.y);
            t->blockIndex.z = static_cast<unsigned int>(row / grid.y);
            for (unsigned int z = 0; z < block.z; ++z) {
                t->threadIndex.z = z;
                for (unsigned int y = 0; y < block.y; ++y) {
                    t->threadIndex.y = y;
                    for (unsigned int bx = bx0; bx < bx1; ++bx) {
                        t->blockIndex.x = bx;
                        for (unsigned int x = 0; x < block.x; ++x) {
                            t->threadIndex.x = x;
                            callKernel(kernel, args, std::make_index_sequence<std::tuple_size<Tuple>::value>{});
                        }
                    }
                }
            }
            b = runEnd;
        }
    } catch (...) {
        raiseLaunchFault(cudaErrorLaunchFailure);
    }
    reportPendingViolation();
    resetHandleCache(false);
    return t->launchFault;
}

// The thread loop is built twice under GCC on x86-64: for the baseline and
// for processors with AVX2, FMA and BMI2 (chosen once, when the module
// loads). The wider build takes about 6 % fewer instructions per CUDA
// thread (three-operand forms, __fmaf_rn as one instruction instead of a
// call); the runtime's targets compile with -ffp-contract=off, so both give
// the same bits. Not in sanitizer builds: the loader runs the function
// that picks a build before a sanitizer's runtime is ready, and the
// sanitizer's instrumentation of that function then crashes the program.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && !defined(__SANITIZE_ADDRESS__) && \
    !defined(__SANITIZE_THREAD__)
#define CUDA_CPU_THREAD_LOOP_BUILDS __attribute__((target_clones("arch=x86-64-v3", "default")))
#else
#define CUDA_CPU_THREAD_LOOP_BUILDS
#endif

// The kernel is a template argument here, so the call in the thread loop is
// a direct call and the whole kernel is inlined into it (flatten): a CUDA
// thread then costs no call and no copy of its by-value arguments.
template <auto Kernel, class Tuple>
__attribute__((flatten)) CUDA_CPU_THREAD_LOOP_BUILDS int runStaticBlocks(const void* launch,
                                                                         const LaunchGeometry* geometry,
                                                                         uint64_t firstBlock, uint64_t endBlock) {
    // A private copy of the arguments: no store of a CUDA thread (through a
    // surface or a device pointer) can reach it, so the compiler may keep
    // what the kernel reads of them (sizes, handles, modes) in registers
    // across the thread loop instead of reloading them for every thread.
    const Tuple args = *static_cast<const Tuple*>(launch);
    return runBlocks(Kernel, args, geometry, firstBlock, endBlock);
}

template <class Kernel, class Tuple>
struct DynamicLaunch {
    Kernel kernel;
    Tuple args;
};

template <class Launch>
int runDynamicBlocks(const void* launch, const LaunchGeometry* geometry, uint64_t firstBlock, uint64_t endBlock) {
    const Launch& l = *static_cast<const Launch*>(launch);
    return runBlocks(l.kernel, l.args, geometry, firstBlock, endBlock);
}

template <class F>
struct KernelSignature;
template <class... KArgs>
struct KernelSignature<void (*)(KArgs...)> {
    using Arguments = std::tuple<std::decay_t<KArgs>...>;
};

template <auto Kernel, class... Args>
inline cudaError_t launchStatic(const char* kernelName, dim3 grid, dim3 block, size_t sharedMemBytes,
                                cudaStream_t stream, Args&&... args) {
    using Arguments = typename KernelSignature<decltype(Kernel)>::Arguments;
    static_assert(std::tuple_size<Arguments>::value == sizeof...(Args),
                  "launchKernel: argument count differs from the kernel's");
    const Arguments values(std::forward<Args>(args)...);
    const LaunchGeometry geometry{grid, block, kernelName};
    cudaCpuLaunchGrid(&geometry, sharedMemBytes, stream, &runStaticBlocks<Kernel, Arguments>, &values);
    return cudaPeekAtLastError();
}

}  // namespace cuda_cpu

// The general form: any kernel pointer, each CUDA thread an ordinary call.
template <class... KArgs, class... Args>
inline cudaError_t launchKernel(void (*kernel)(KArgs...), dim3 grid, dim3 block, size_t sharedMemBytes,
                                cudaStream_t stream, Args&&... args) {
    static_assert(sizeof...(KArgs) == sizeof...(Args), "launchKernel: argument count differs from the kernel's");
    using Launch = cuda_cpu::DynamicLaunch<void (*)(KArgs...), std::tuple<std::decay_t<KArgs>...>>;
    const Launch launch{kernel, std::tuple<std::decay_t<KArgs>...>(std::forward<Args>(args)...)};
    const cuda_cpu::LaunchGeometry geometry{grid, block};
    cudaCpuLaunchGrid(&geometry, sharedMemBytes, stream, kernel ? &cuda_cpu::runDynamicBlocks<Launch> : nullptr,
                      &launch);
    return cudaPeekAtLastError();
}

// Launches name their kernel, as <<<...>>> does: the name becomes a template
// argument so that the kernel is inlined into the thread loop. To launch
// through a pointer variable, call the function form: (launchKernel)(ptr, ...).
#define launchKernel(kernel, ...) (::cuda_cpu::launchStatic<(kernel)>(#kernel, __VA_ARGS__))

#endif
