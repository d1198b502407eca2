#pragma once
// The CPU runtime's table of texture and surface objects, shared between the
// library (which creates and destroys objects) and the device-side fetch
// functions inlined into kernels (which resolve a handle on the first access
// of a row, see cuda_cpu_handle_cache.h, and on every access outside a
// launch).
//
// A handle is (generation << 32) | (slot index + 1). Slots live in chunks
// that are never freed, so resolving a stale or foreign handle is a few
// loads and a generation compare, never a dangling dereference; handle 0
// is never valid.

#include <stdint.h>

#include <atomic>

#include "cuda_runtime_api.h"

namespace cuda_cpu {

enum ObjectKind : uint32_t { OBJECT_FREE = 0, OBJECT_TEXTURE = 1, OBJECT_SURFACE = 2 };

// Texel formats the fetch code distinguishes; FORMAT_FLOAT4 is the fast path.
enum TexelFormat : uint32_t { FORMAT_GENERIC = 0, FORMAT_FLOAT4 = 1, FORMAT_FLOAT1 = 2 };

// The memory an object reads or writes: rows of `width` elements of
// `elementSize` bytes, `pitch` bytes apart.
struct ImageView {
    unsigned char* base;
    size_t pitch;
    int32_t width;
    int32_t height;
    int32_t elementSize;
    int32_t channels;
    int32_t channelBits;
    int32_t channelKind;  // cudaChannelFormatKind
};

struct ObjectSlot {
    std::atomic<uint32_t> generation;
    uint32_t kind;  // ObjectKind
    ImageView view;
    // Texture sampling state (unused by surfaces).
    uint32_t format;  // TexelFormat
    int32_t addressMode[2];
    int32_t filterMode;
    int32_t readMode;
    int32_t normalizedCoords;
    float widthF;
    float heightF;
    float borderColor[4];
    int32_t singleTexel;       // every sample reads texel (0, 0): a 1x1 image without border addressing
    int32_t foldsCoordinates;  // wrap or mirror act on the normalised coordinate
    float scaleX;              // coordinate -> texel space: the size for normalised coordinates, else 1
    float scaleY;
    // Float4 texels and coordinates that are not folded: a sample whose
    // texel-space position falls inside the image (a texel centre for linear
    // filtering) reads its texel straight from the row.
    int32_t directFetch;
    uint32_t nextFree;  // free-list link, owned by the library
};

constexpr uint32_t SLOT_CHUNK_BITS = 10;
constexpr uint32_t SLOT_CHUNK_SIZE = 1u << SLOT_CHUNK_BITS;
constexpr uint32_t MAX_SLOT_CHUNKS = 256;

// Chunk pointers: written once (under the library's lock) before any handle
// into the chunk exists, never changed afterwards.
extern "C" __attribute__((visibility("default"))) ObjectSlot* g_cudaCpuObjectChunks[MAX_SLOT_CHUNKS];

inline __attribute__((always_inline)) const ObjectSlot* resolveObject(unsigned long long handle, uint32_t kind) {
    const uint32_t index = static_cast<uint32_t>(handle) - 1u;
    const uint32_t chunk = index >> SLOT_CHUNK_BITS;
    if (chunk >= MAX_SLOT_CHUNKS) return nullptr;
    const ObjectSlot* slots = g_cudaCpuObjectChunks[chunk];
    if (slots == nullptr) return nullptr;
    const ObjectSlot& slot = slots[index & (SLOT_CHUNK_SIZE - 1)];
    if (slot.generation.load(std::memory_order_acquire) != static_cast<uint32_t>(handle >> 32)) return nullptr;
    if (slot.kind != kind) return nullptr;
    return &slot;
}

}  // namespace cuda_cpu
