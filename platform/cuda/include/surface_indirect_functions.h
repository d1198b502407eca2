#pragma once
// surf2Dread / surf2Dwrite on surface objects. x is a byte offset within the
// row, y a row index. Out of range: cudaBoundaryModeTrap fails the launch
// with cudaErrorLaunchFailure (the access is not performed),
// cudaBoundaryModeClamp moves the access to the nearest element,
// cudaBoundaryModeZero drops writes and reads zeros. An x that is not a
// multiple of the access size fails the launch with
// cudaErrorMisalignedAddress; a handle that names no live surface fails it
// with cudaErrorIllegalAddress.

#include <string.h>

#include "cuda_cpu_checked.h"
#include "cuda_cpu_handle_cache.h"
#include "cuda_cpu_objects.h"
#include "device_launch_parameters.h"
#include "host_defines.h"
#include "surface_types.h"
#include "texture_indirect_functions.h"

#if defined(__cplusplus)
namespace cuda_cpu {

// Address of a `size`-byte access at (x bytes, y), or null when the access
// is dropped (a fault has then been raised where the mode asks for one).
// Out of line: the cached path below is the one every access inlines.
__attribute__((noinline)) inline unsigned char* surfaceAddress(cudaSurfaceObject_t handle, int x, int y, int size,
                                                               int mode, const char* access = "surface access") {
    const ObjectSlot* s = resolveObject(handle, OBJECT_SURFACE);
    if (s == nullptr) {
        if (checkedMode()) noteViolation(cudaCpuViolationStaleSurface, access, handle, x, y);
        raiseLaunchFault(cudaErrorIllegalAddress);
        return nullptr;
    }
    const int64_t rowBytes = static_cast<int64_t>(s->view.width) * s->view.elementSize;
    int64_t bx = x;
    int64_t by = y;
    if (bx < 0 || bx + size > rowBytes || by < 0 || by >= s->view.height) {
        if (mode == cudaBoundaryModeZero) return nullptr;
        if (mode != cudaBoundaryModeClamp) {
            if (checkedMode())
                noteViolation(cudaCpuViolationSurfaceOutside, access, handle, size, x, y, static_cast<double>(rowBytes),
                              s->view.height);
            raiseLaunchFault(cudaErrorLaunchFailure);
            return nullptr;
        }
        bx = bx < 0 ? 0 : (bx + size > rowBytes ? (rowBytes - size) / size * size : bx);
        by = by < 0 ? 0 : (by >= s->view.height ? s->view.height - 1 : by);
        if (bx < 0) return nullptr;
    }
    if (bx % size != 0) {
        if (checkedMode()) noteViolation(cudaCpuViolationSurfaceMisaligned, access, handle, size, x, y);
        raiseLaunchFault(cudaErrorMisalignedAddress);
        return nullptr;
    }
    return s->view.base + static_cast<size_t>(by) * s->view.pitch + static_cast<size_t>(bx);
}

// Points entry c at row y of its surface: the row's memory and its length
// in bytes, or no row (length 0) when y is outside. Out of line: it runs
// once per row.
__attribute__((noinline)) inline void enterSurfaceRow(CachedObject& c, int y) {
    const ObjectSlot& s = *c.slot;
    c.rowKey = rowKeyOf(static_cast<uint32_t>(y));
    const bool inside = y >= 0 && y < s.view.height;
    c.row = inside ? s.view.base + static_cast<size_t>(y) * s.view.pitch : nullptr;
    c.rowBytes = inside ? static_cast<int64_t>(s.view.width) * s.view.elementSize : 0;
}

// The same address through the cache, for the common access: a known
// surface, a row inside it, an aligned element inside the row. The row is
// worked out once per row index. False for anything else, which then takes
// surfaceAddress.
template <int Size>
__forceinline__ bool cachedSurfaceAddress(cudaSurfaceObject_t handle, int x, int y, unsigned char*& p) {
    CachedObject* c = cachedObject(handleCache()->surfaces, handle, OBJECT_SURFACE);
    if (__builtin_expect(c == nullptr, 0)) return false;
    if (__builtin_expect(c->rowKey != rowKeyOf(static_cast<uint32_t>(y)), 0)) enterSurfaceRow(*c, y);
    const bool aligned = (Size & (Size - 1)) == 0 ? (x & (Size - 1)) == 0 : x % Size == 0;
    if (!(x >= 0 && x <= c->rowBytes - Size && aligned)) return false;
    p = const_cast<unsigned char*>(c->row) + x;
    return true;
}

// The accesses surf2Dwrite and surf2Dread make when the cached path does not
// apply, with every check and the boundary mode; out of line.
template <class T>
__attribute__((noinline)) void surfaceWriteChecked(const T& data, cudaSurfaceObject_t handle, int x, int y, int mode) {
    unsigned char* p = surfaceAddress(handle, x, y, static_cast<int>(sizeof(T)), mode, "surf2Dwrite");
    if (p != nullptr) memcpy(p, &data, sizeof(T));
}

template <class T>
__attribute__((noinline)) void surfaceReadChecked(T* result, cudaSurfaceObject_t handle, int x, int y, int mode) {
    const unsigned char* p = surfaceAddress(handle, x, y, static_cast<int>(sizeof(T)), mode, "surf2Dread");
    if (p != nullptr)
        memcpy(result, p, sizeof(T));
    else
        memset(static_cast<void*>(result), 0, sizeof(T));
}

}  // namespace cuda_cpu

template <class T>
__forceinline__ void surf2Dwrite(T data, cudaSurfaceObject_t surfObject, int x, int y,
                                 cudaSurfaceBoundaryMode boundaryMode = cudaBoundaryModeTrap) {
    unsigned char* p;
    if (__builtin_expect(cuda_cpu::cachedSurfaceAddress<static_cast<int>(sizeof(T))>(surfObject, x, y, p), 1)) {
        __builtin_prefetch(p + cuda_cpu::PREFETCH_DISTANCE, 1);
        memcpy(p, &data, sizeof(T));
        return;
    }
    cuda_cpu::surfaceWriteChecked(data, surfObject, x, y, boundaryMode);
}

template <class T>
__forceinline__ void surf2Dread(T* result, cudaSurfaceObject_t surfObject, int x, int y,
                                cudaSurfaceBoundaryMode boundaryMode = cudaBoundaryModeTrap) {
    unsigned char* p;
    if (__builtin_expect(cuda_cpu::cachedSurfaceAddress<static_cast<int>(sizeof(T))>(surfObject, x, y, p), 1)) {
        __builtin_prefetch(p + cuda_cpu::PREFETCH_DISTANCE);
        memcpy(result, p, sizeof(T));
        return;
    }
    cuda_cpu::surfaceReadChecked(result, surfObject, x, y, boundaryMode);
}

template <class T>
__forceinline__ T surf2Dread(cudaSurfaceObject_t surfObject, int x, int y,
                             cudaSurfaceBoundaryMode boundaryMode = cudaBoundaryModeTrap) {
    T result;
    surf2Dread(&result, surfObject, x, y, boundaryMode);
    return result;
}
#endif
