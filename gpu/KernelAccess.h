#pragma once
// What a kernel reads its blocks through, by name: the system values, the
// sources (inputs, pass outputs, history) with a checked index, a sample at
// a pixel coordinate, and device buffers as checked views. Included by
// gpu/KernelPass.h, so every kernel file has it; effect_kernel.h adds the
// effect's own names (INPUT_x, OUTPUT_x, HISTORY_x, EffectParams,
// EffectBuffers).
//
// A check that fails stops the launch with a report naming the kernel, the
// block and thread and what was read (on the CPU runtime: printed to stderr
// and returned as the launch's error; on a GPU: printed by the device and
// the launch fails).

#include <cuda_runtime.h>

#include "gpu/KernelParameters.h"

#if defined(CUDA_CPU_RUNTIME) && !defined(__CUDACC__)
#include "cuda_cpu_checked.h"
#define OFXFW_CHECKED_MODE() ::cuda_cpu::checkedMode()
#elif defined(__CUDACC__)
#include <cstdio>
#if defined(__CUDA_ARCH__)
// The device's reports. printf builds its argument buffer in the calling
// thread's local memory, and ptxas reserves that frame in every kernel that
// can reach the call, made or not (an out-of-line function does not change
// that). So the arguments go to the device heap and the device's vprintf
// reads them there, each at an offset aligned to its size as a plain struct
// lays them out. The fallback's printf, which every report has, is what
// declares vprintf to the module.
struct OfxfwWhere {
    unsigned block[3];
    unsigned thread[3];
};
__device__ __forceinline__ OfxfwWhere ofxfwWhere() {
    return OfxfwWhere{{blockIdx.x, blockIdx.y, blockIdx.z}, {threadIdx.x, threadIdx.y, threadIdx.z}};
}
// Prints and stops the thread. `fallback` (no arguments) is printed when
// the heap has no room for the arguments.
template <class Args>
__device__ __forceinline__ void ofxfwReport(const char* format, const Args& args, const char* fallback) {
    Args* heap = static_cast<Args*>(malloc(sizeof(Args)));
    if (heap != nullptr) {
        *heap = args;
        asm volatile(
            "{\n\t.param .b64 f;\n\t.param .b64 v;\n\t.param .b32 r;\n\tst.param.b64 [f], %0;\n\t"
            "st.param.b64 [v], %1;\n\tcall.uni (r), vprintf, (f, v);\n\t}" ::"l"(format),
            "l"(heap)
            : "memory");
    } else {
        printf(fallback);
    }
    __trap();
}
// One out-of-line function per check, called with scalars: the calls need
// no frame either.
static __device__ __noinline__ void ofxfwMissingSource(int index, int count) {
    struct {
        OfxfwWhere where;
        int index, count;
    } args{ofxfwWhere(), index, count};
    ofxfwReport(
        "kernel check: block (%u,%u,%u) thread (%u,%u,%u): source %d does not exist (this pass has %d sources)\n", args,
        "kernel check: a source index this pass does not have (no room to print it)\n");
}
static __device__ __noinline__ void ofxfwBufferOutside(long long index, int count) {
    struct {
        OfxfwWhere where;
        long long index;
        int count;
    } args{ofxfwWhere(), index, count};
    ofxfwReport(
        "kernel check: block (%u,%u,%u) thread (%u,%u,%u): device buffer element %lld read or written, "
        "outside its %d elements\n",
        args, "kernel check: a device buffer element read or written outside the buffer (no room to print it)\n");
}
#endif
// On a GPU the memory checker (compute-sanitizer) does what checked mode does.
#define OFXFW_CHECKED_MODE() false
#else
// Host code of the real-CUDA build: kernels never run here.
#define OFXFW_CHECKED_MODE() false
#endif

// The system block by name: const EffectSystem S{system};  S.renderScale()
struct EffectSystem {
    const SystemParameters& block_;
    // The image being rendered, in pixels (already scaled by renderScale).
    __host__ __device__ __forceinline__ int width() const { return block_.width; }
    __host__ __device__ __forceinline__ int height() const { return block_.height; }
    // Pixels of this render per pixel of the full-resolution image: 1 for a
    // full render, 0.5 for a half-size proxy. Multiply a size in pixels by it.
    __host__ __device__ __forceinline__ float2 renderScale() const {
        return make_float2(block_.renderScaleX, block_.renderScaleY);
    }
    // Time in frames, the frame number, frames per second.
    __host__ __device__ __forceinline__ float time() const { return block_.time; }
    __host__ __device__ __forceinline__ int frame() const { return block_.frameNumber; }
    __host__ __device__ __forceinline__ float frameRate() const { return block_.frameRate; }
    // The window the host asked for: x1, y1 (inclusive), x2, y2 (exclusive).
    __host__ __device__ __forceinline__ int4 renderWindow() const {
        return make_int4(block_.renderWindowX1, block_.renderWindowY1, block_.renderWindowX2, block_.renderWindowY2);
    }
    __host__ __device__ __forceinline__ float pixelAspectRatio() const { return block_.pixelAspectRatio; }
    __host__ __device__ __forceinline__ float imageAspect() const { return block_.imageAspect; }
    __host__ __device__ __forceinline__ bool interactive() const { return block_.isInteractive != 0; }
    // History: whether the accumulation sources hold the previous frames,
    // and whether this frame is one the strobe copies.
    __host__ __device__ __forceinline__ bool historyValid() const { return block_.accumulationValid != 0; }
    __host__ __device__ __forceinline__ bool strobeActive() const { return block_.strobeActive != 0; }
    __host__ __device__ __forceinline__ bool isTransition() const { return block_.isTransition != 0; }
    __host__ __device__ __forceinline__ float transitionProgress() const { return block_.transitionProgress; }
    // Elements of a count dispatch (0 for an image dispatch).
    __host__ __device__ __forceinline__ int dispatchCount() const { return block_.dispatchCount; }
    // Where this pass sits: pass and its total, kernel, process and effect
    // executions.
    __host__ __device__ __forceinline__ int pass() const { return block_.currentPass; }
    __host__ __device__ __forceinline__ int totalPasses() const { return block_.totalPasses; }
    __host__ __device__ __forceinline__ int processExecution() const { return block_.currentProcessExecution; }
    __host__ __device__ __forceinline__ int effectExecution() const { return block_.currentPipelineExecution; }
};

// Source `index` of the block: its texture, 0 when the source is there
// but holds no texture. An index the block does not have stops the launch
// with a report.
__host__ __device__ __forceinline__ cudaTextureObject_t sourceTexture(const SourceConnections& sources, int index) {
    if (__builtin_expect(index < 0 || index >= sources.sourceCount || index >= MAX_SOURCES, 0)) {
#if defined(CUDA_CPU_RUNTIME) && !defined(__CUDACC__)
        ::cuda_cpu::noteViolation(cudaCpuViolationMissingSource, nullptr, 0, index, sources.sourceCount);
#elif defined(__CUDA_ARCH__)
        ofxfwMissingSource(index, sources.sourceCount);
#endif
        return 0;
    }
    return sources.sources[index].textureObject;
}

// A sample of a frame-sized texture at pixel coordinate (x, y): pixel (3, 4)
// is read exactly at x = 3, y = 4, and x = 3.5 blends pixels 3 and 4. The
// half-texel shift and the normalisation are done here.
__device__ __forceinline__ float4 samplePixel(cudaTextureObject_t texture, const SystemParameters& system, float x,
                                              float y) {
    return tex2D<float4>(texture, (x + 0.5f) / static_cast<float>(system.width),
                         (y + 0.5f) / static_cast<float>(system.height));
}

// Source `index` sampled at pixel (x, y).
__device__ __forceinline__ float4 sampleSource(const SourceConnections& sources, int index,
                                               const SystemParameters& system, float x, float y) {
    return samplePixel(sourceTexture(sources, index), system, x, y);
}

// A device buffer as kernels see it: elements of T, their number and the
// buffer's name. Indexing checks the element in checked mode; it converts
// to a T* (null when the buffer is not there).
template <class T>
struct KernelBuffer {
    T* data;
    int count;
    const char* name;
    bool checked;

    __host__ __device__ __forceinline__ operator T*() const { return data; }
    __host__ __device__ __forceinline__ int size() const { return count; }
    template <class I>
    __host__ __device__ __forceinline__ T& operator[](I index) const {
        if (__builtin_expect(checked, 0)) return at(static_cast<long long>(index));
        return data[index];
    }
    // The element, checked whatever the mode.
    __host__ __device__ __forceinline__ T& at(long long index) const {
        if (__builtin_expect(data == nullptr || index < 0 || index >= count, 0))
            return outside(data, count, name, index);
        return data[index];
    }
    // The failed check, out of line and called with scalars: a kernel keeps
    // no copy of the view in its frame to pass it.
    static __host__ __device__ __attribute__((noinline)) T& outside(T* data, int count, const char* name,
                                                                    long long index) {
#if defined(__CUDA_ARCH__)
        // The name is a host address: a GPU cannot read it.
        (void)name;
        ofxfwBufferOutside(index, data ? count : 0);
        return data[0];  // not reached: the check stopped the thread
#else
#if defined(CUDA_CPU_RUNTIME)
        ::cuda_cpu::noteViolation(cudaCpuViolationBufferOutside, name, 0, static_cast<double>(index), data ? count : 0);
#endif
        // The access goes somewhere harmless while the launch stops.
        static thread_local T scratch;
        scratch = T();
        return scratch;
#endif
    }
};

// The view of buffer `index` of the block (an empty one when it is not
// there).
template <class T>
__host__ __device__ __forceinline__ KernelBuffer<T> deviceBuffer(const DeviceBuffers& buffers, int index) {
    if (index < 0 || index >= buffers.bufferCount || index >= MAX_DEVICE_BUFFERS)
        return KernelBuffer<T>{nullptr, 0, nullptr, OFXFW_CHECKED_MODE()};
    const DeviceBufferEntry& e = buffers.buffers[index];
    return KernelBuffer<T>{static_cast<T*>(e.data), e.count, e.name, OFXFW_CHECKED_MODE()};
}
