// CUDA arrays and the 2D copies into and out of them.

#include "Arrays.h"

#include <cstdlib>
#include <mutex>
#include <set>

namespace cuda_cpu {
namespace {

// Upper limit, in elements, on both width and height. At 16 bytes per element the largest array is
// 65536 * 65536 * 16 = 2^36 bytes, which a 64-bit size_t holds.
constexpr size_t MAX_ARRAY_EXTENT = 65536;

// Guards g_arrays, which findArray, cudaMallocArray and cudaFreeArray all touch from any thread.
std::mutex g_arrayMutex;
// Addresses of live arrays. Membership is the only test of whether a handle is valid, so a freed
// or made-up pointer is rejected without being dereferenced.
std::set<const cudaArray*> g_arrays;

// Checks run in a fixed order: stream, array, pitch, direction, bounds, empty copy, null source,
// then the source span. A zero-width or zero-height copy therefore succeeds even with a null src,
// but only after the bounds checks pass. The stream is only validated; the rows are copied by
// copyRows before the function returns.
cudaError_t toArray(cudaArray_t dst, size_t wOffset, size_t hOffset, const void* src, size_t spitch, size_t width,
                    size_t height, cudaMemcpyKind kind, cudaStream_t stream) {
    if (resolveStream(stream) == nullptr) return record(cudaErrorInvalidResourceHandle);
    cudaArray* a = findArray(dst);
    if (a == nullptr) return record(cudaErrorInvalidResourceHandle);
    // A single row may have any pitch at least as wide as the copy; validPitch applies only when a
    // second row is stepped to.
    if (width > spitch || (height > 1 && !validPitch(spitch))) return record(cudaErrorInvalidPitchValue);
    if (kind < cudaMemcpyHostToHost || kind > cudaMemcpyDefault) return record(cudaErrorInvalidMemcpyDirection);
    // cudaMemcpyDefault is resolved from the source pointer alone. Afterwards only host-to-device
    // and device-to-device remain, so host-to-host and device-to-host are rejected.
    if (kind == cudaMemcpyDefault) kind = isDevicePointer(src) ? cudaMemcpyDeviceToDevice : cudaMemcpyHostToDevice;
    if (kind != cudaMemcpyHostToDevice && kind != cudaMemcpyDeviceToDevice)
        return record(cudaErrorInvalidMemcpyDirection);
    const size_t rowBytes = a->width * a->elementSize;
    // Each offset is compared before the subtraction so that the unsigned difference cannot wrap.
    // For example, an array 100 float4 wide has rowBytes 1600: wOffset 1584 with width 16 passes,
    // but width 32 fails. Offsets and widths are in bytes and must be whole elements.
    if (wOffset > rowBytes || width > rowBytes - wOffset || hOffset > a->height || height > a->height - hOffset ||
        wOffset % a->elementSize != 0 || width % a->elementSize != 0)
        return record(cudaErrorInvalidValue);
    if (width == 0 || height == 0) return cudaSuccess;
    if (src == nullptr) return record(cudaErrorInvalidValue);
    if (cudaError_t e = checkCopySide(src, spitch, width, height, kind == cudaMemcpyDeviceToDevice)) return record(e);
    copyRows(a->memory->base + hOffset * a->pitch + wOffset, a->pitch, static_cast<const unsigned char*>(src), spitch,
             width, height);
    traceCopy(kind == cudaMemcpyDeviceToDevice ? cudaCpuTraceDevice : cudaCpuTraceHost, cudaCpuTraceArray,
              width * height);
    return cudaSuccess;
}

// Mirrors toArray with source and destination swapped. cudaMemcpyDefault resolves from the
// destination pointer, and only device-to-host and device-to-device are accepted.
cudaError_t fromArray(void* dst, size_t dpitch, cudaArray_const_t src, size_t wOffset, size_t hOffset, size_t width,
                      size_t height, cudaMemcpyKind kind, cudaStream_t stream) {
    if (resolveStream(stream) == nullptr) return record(cudaErrorInvalidResourceHandle);
    cudaArray* a = findArray(src);
    if (a == nullptr) return record(cudaErrorInvalidResourceHandle);
    if (width > dpitch || (height > 1 && !validPitch(dpitch))) return record(cudaErrorInvalidPitchValue);
    if (kind < cudaMemcpyHostToHost || kind > cudaMemcpyDefault) return record(cudaErrorInvalidMemcpyDirection);
    if (kind == cudaMemcpyDefault) kind = isDevicePointer(dst) ? cudaMemcpyDeviceToDevice : cudaMemcpyDeviceToHost;
    if (kind != cudaMemcpyDeviceToHost && kind != cudaMemcpyDeviceToDevice)
        return record(cudaErrorInvalidMemcpyDirection);
    const size_t rowBytes = a->width * a->elementSize;
    if (wOffset > rowBytes || width > rowBytes - wOffset || hOffset > a->height || height > a->height - hOffset ||
        wOffset % a->elementSize != 0 || width % a->elementSize != 0)
        return record(cudaErrorInvalidValue);
    if (width == 0 || height == 0) return cudaSuccess;
    if (dst == nullptr) return record(cudaErrorInvalidValue);
    if (cudaError_t e = checkCopySide(dst, dpitch, width, height, kind == cudaMemcpyDeviceToDevice)) return record(e);
    // The array side always steps by its packed pitch, and the caller's side by dpitch.
    copyRows(static_cast<unsigned char*>(dst), dpitch, a->memory->base + hOffset * a->pitch + wOffset, a->pitch, width,
             height);
    traceCopy(cudaCpuTraceArray, kind == cudaMemcpyDeviceToDevice ? cudaCpuTraceDevice : cudaCpuTraceHost,
              width * height);
    return cudaSuccess;
}

}  // namespace

// Lookup without any dereference. The const_cast only hands back the caller's own pointer once the
// registry has confirmed it is live.
cudaArray* findArray(const cudaArray* array) {
    std::lock_guard<std::mutex> lock(g_arrayMutex);
    return g_arrays.count(array) ? const_cast<cudaArray*>(array) : nullptr;
}

// Accepts 8, 16 or 32 bits per channel, with every used channel the same width and the used
// channels first. {8,8,0,0} gives 2 channels of 2 bytes. {8,0,8,0} fails because a channel follows
// a zero. {16,16,16,0} fails because three-channel formats are refused. Outputs are written only
// on success.
cudaError_t describeChannels(const cudaChannelFormatDesc& d, int* channels, size_t* elementSize) {
    const int bits = d.x;
    if (bits != 8 && bits != 16 && bits != 32) return cudaErrorInvalidChannelDescriptor;
    const int sizes[3] = {d.y, d.z, d.w};
    int n = 1;
    for (int s : sizes) {
        if (s == 0) break;
        if (s != bits) return cudaErrorInvalidChannelDescriptor;
        ++n;
    }
    // sizes[n-1] is the first zero after the used channels. When all four are used, n is 4 and
    // this loop does not run.
    for (int i = n - 1; i < 3; ++i)
        if (sizes[i] != 0) return cudaErrorInvalidChannelDescriptor;
    if (n == 3) return cudaErrorInvalidChannelDescriptor;  // three-channel formats do not exist
    switch (d.f) {
        case cudaChannelFormatKindSigned:
        case cudaChannelFormatKindUnsigned:
            break;
        case cudaChannelFormatKindFloat:
            if (bits != 32) return cudaErrorNotSupported;  // half floats are not supported here
            break;
        default:
            return cudaErrorInvalidChannelDescriptor;
    }
    *channels = n;
    *elementSize = static_cast<size_t>(n) * static_cast<size_t>(bits / 8);
    return cudaSuccess;
}

}  // namespace cuda_cpu

using namespace cuda_cpu;

extern "C" {

// No validation here; a bad descriptor is reported when cudaMallocArray passes it to
// describeChannels.
cudaChannelFormatDesc cudaCreateChannelDesc(int x, int y, int z, int w, cudaChannelFormatKind f) {
    traceCall("cudaCreateChannelDesc");
    return cudaChannelFormatDesc{x, y, z, w, f};
}

// A height of 0 makes a one-dimensional array with a single row, and cudaArrayGetInfo reports that
// height back as 0. The pitch is packed, width * elementSize, with no row padding. If the block
// cannot be allocated, the unique_ptr frees the struct and *array stays null.
cudaError_t cudaMallocArray(cudaArray_t* array, const cudaChannelFormatDesc* desc, size_t width, size_t height,
                            unsigned int flags) {
    if (cudaError_t e = faultPoint("cudaMallocArray")) return e;
    if (array == nullptr || desc == nullptr) return record(cudaErrorInvalidValue);
    *array = nullptr;
    int channels = 0;
    size_t elementSize = 0;
    if (cudaError_t e = describeChannels(*desc, &channels, &elementSize)) return record(e);
    if (width == 0 || width > MAX_ARRAY_EXTENT || height > MAX_ARRAY_EXTENT) return record(cudaErrorInvalidValue);
    if ((flags & ~static_cast<unsigned>(cudaArraySurfaceLoadStore | cudaArrayTextureGather)) != 0)
        return record(cudaErrorInvalidValue);

    auto a = std::make_unique<cudaArray>();
    a->desc = *desc;
    a->width = width;
    a->height = height == 0 ? 1 : height;
    a->oneDimensional = height == 0;
    a->flags = flags;
    a->elementSize = elementSize;
    a->channels = channels;
    a->pitch = width * elementSize;
    const size_t bytes = a->pitch * a->height;
    a->memory = allocateDeviceBlock(bytes);
    if (!a->memory) return record(cudaErrorMemoryAllocation);
    {
        std::lock_guard<std::mutex> lock(g_arrayMutex);
        // The array is registered before the handle is published, so findArray already accepts it
        // when the caller receives it.
        g_arrays.insert(a.get());
    }
    counters().arrays++;
    counters().bytes += static_cast<std::int64_t>(bytes);
    *array = a.release();
    return cudaSuccess;
}

// A null handle succeeds. An unknown or already-freed pointer returns cudaErrorInvalidValue, not
// the invalid-handle error the copies return. The registry entry is removed under the lock before
// the array is touched, so a second free of the same pointer is refused.
cudaError_t cudaFreeArray(cudaArray_t array) {
    if (cudaError_t e = faultPoint("cudaFreeArray")) return e;
    if (array == nullptr) return cudaSuccess;
    {
        std::lock_guard<std::mutex> lock(g_arrayMutex);
        if (g_arrays.erase(array) == 0) return record(cudaErrorInvalidValue);
    }
    counters().arrays--;
    counters().bytes -= static_cast<std::int64_t>(array->memory->size);
    delete array;  // its memory goes when the last texture or surface on it does
    return cudaSuccess;
}

// Each output pointer is optional, and the depth reported is always 0.
cudaError_t cudaArrayGetInfo(cudaChannelFormatDesc* desc, cudaExtent* extent, unsigned int* flags, cudaArray_t array) {
    if (cudaError_t e = faultPoint("cudaArrayGetInfo")) return e;
    cudaArray* a = findArray(array);
    if (a == nullptr) return record(cudaErrorInvalidResourceHandle);
    if (desc) *desc = a->desc;
    if (extent) *extent = cudaExtent{a->width, a->oneDimensional ? 0 : a->height, 0};
    if (flags) *flags = a->flags;
    return cudaSuccess;
}

// The synchronous form passes stream 0 to toArray.
cudaError_t cudaMemcpy2DToArray(cudaArray_t dst, size_t wOffset, size_t hOffset, const void* src, size_t spitch,
                                size_t width, size_t height, cudaMemcpyKind kind) {
    if (cudaError_t e = faultPoint("cudaMemcpy2DToArray")) return e;
    return toArray(dst, wOffset, hOffset, src, spitch, width, height, kind, 0);
}

cudaError_t cudaMemcpy2DToArrayAsync(cudaArray_t dst, size_t wOffset, size_t hOffset, const void* src, size_t spitch,
                                     size_t width, size_t height, cudaMemcpyKind kind, cudaStream_t stream) {
    if (cudaError_t e = faultPoint("cudaMemcpy2DToArrayAsync")) return e;
    return toArray(dst, wOffset, hOffset, src, spitch, width, height, kind, stream);
}

cudaError_t cudaMemcpy2DFromArray(void* dst, size_t dpitch, cudaArray_const_t src, size_t wOffset, size_t hOffset,
                                  size_t width, size_t height, cudaMemcpyKind kind) {
    if (cudaError_t e = faultPoint("cudaMemcpy2DFromArray")) return e;
    return fromArray(dst, dpitch, src, wOffset, hOffset, width, height, kind, 0);
}

// faultPoint runs before any argument is looked at, so an injected fault takes precedence over
// validation errors.
cudaError_t cudaMemcpy2DFromArrayAsync(void* dst, size_t dpitch, cudaArray_const_t src, size_t wOffset, size_t hOffset,
                                       size_t width, size_t height, cudaMemcpyKind kind, cudaStream_t stream) {
    if (cudaError_t e = faultPoint("cudaMemcpy2DFromArrayAsync")) return e;
    return fromArray(dst, dpitch, src, wOffset, hOffset, width, height, kind, stream);
}

}  // extern "C"
