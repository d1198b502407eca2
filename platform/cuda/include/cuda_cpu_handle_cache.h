#pragma once
// Objects a CUDA thread has already resolved, kept by the host thread that
// runs it while it runs a row of a launch. A kernel typically reads the same
// few textures and writes the same surface in every thread: the first access
// of a row resolves each handle through the object table, the others find it
// here with one compare. Each entry also remembers the last row coordinate
// it was accessed with and the memory row that coordinate gave, so that
// threads along a row only work out their column.
//
// The launch wrapper opens the cache at the start of each row of blocks and
// closes it at the end of the launch, so no entry outlives the row it was
// filled in; outside a launch (a host calling tex2D directly) nothing is
// cached and every access resolves its handle. Only handles that resolved to
// a live object are cached: an unknown handle faults on every access.

#include <stdint.h>

#include "cuda_cpu_objects.h"
#include "device_launch_parameters.h"
#include "host_defines.h"

#if defined(__cplusplus)
namespace cuda_cpu {

constexpr unsigned HANDLE_CACHE_SIZE = 4;  // per kind, direct-mapped on the slot index
// No handle has this value (its slot index is beyond every chunk).
constexpr unsigned long long NO_HANDLE = ~0ull;

// No row coordinate gives this key (keys are 32-bit values).
constexpr uint64_t NO_ROW = ~0ull;

struct CachedObject {
    unsigned long long handle = NO_HANDLE;
    const ObjectSlot* slot = nullptr;
    // The bits of the last row coordinate (a float for textures, an int for
    // surfaces), zero-extended; NO_ROW before the first access.
    uint64_t rowKey = NO_ROW;
    // The memory row that coordinate gave, or null when the fast path does
    // not apply to it.
    const unsigned char* row = nullptr;
    // Surfaces: the length of that row in bytes (0 when there is no row).
    int64_t rowBytes = 0;
};

struct HandleCache {
    CachedObject textures[HANDLE_CACHE_SIZE];
    CachedObject surfaces[HANDLE_CACHE_SIZE];
    bool open = false;
};

inline CUDA_CPU_THREAD_BUILTIN HandleCache tl_handleCache{};

// This host thread's cache; const and out of line for the reason given at
// threadBuiltins().
__attribute__((const, noinline)) CUDA_CPU_MODULE_LOCAL inline HandleCache* handleCache() noexcept {
    return &tl_handleCache;
}

// Empties the cache; it fills only while open.
inline void resetHandleCache(bool open) {
    HandleCache* cache = handleCache();
    for (unsigned e = 0; e < HANDLE_CACHE_SIZE; ++e) {
        cache->textures[e] = CachedObject{};
        cache->surfaces[e] = CachedObject{};
    }
    cache->open = open;
}

// Fills entry c for handle; null when the handle names no live object of
// `kind` or the cache is closed. Out of line: it runs once per row.
__attribute__((noinline)) inline CachedObject* fillCachedObject(CachedObject& c, unsigned long long handle,
                                                                uint32_t kind) {
    if (!handleCache()->open) return nullptr;
    const ObjectSlot* s = resolveObject(handle, kind);
    if (s == nullptr) return nullptr;
    c = CachedObject{};
    c.handle = handle;
    c.slot = s;
    return &c;
}

// The cache entry of a live object of `kind`, filled if needed; null when the
// handle names no such object or the cache is closed (the caller then takes
// the uncached path, which also raises the fault).
__forceinline__ CachedObject* cachedObject(CachedObject* entries, unsigned long long handle, uint32_t kind) {
    CachedObject& c = entries[static_cast<unsigned>(handle) & (HANDLE_CACHE_SIZE - 1)];
    if (__builtin_expect(c.handle == handle, 1)) return &c;
    return fillCachedObject(c, handle, kind);
}

__forceinline__ uint64_t rowKeyOf(uint32_t bits) { return bits; }

}  // namespace cuda_cpu
#endif
