// Texture and surface objects: creation validates the resource and the
// sampling state as the CUDA runtime does, then publishes an immutable slot
// that kernels resolve on every fetch (cuda_cpu_objects.h).

#include <mutex>
#include <vector>

#include "Arrays.h"
#include "cuda_cpu_objects.h"

namespace cuda_cpu {

extern "C" {
// Exported with default visibility so other modules can index slots directly; publish allocates
// chunks lazily and never frees them.
__attribute__((visibility("default"))) ObjectSlot* g_cudaCpuObjectChunks[MAX_SLOT_CHUNKS] = {};
}

namespace {

// Ends the free list in g_freeSlots and each slot's nextFree.
constexpr uint32_t NO_SLOT = 0xffffffffu;
constexpr size_t TEXTURE_ALIGNMENT = 512;       // base address of a pitch-2D texture
constexpr size_t TEXTURE_PITCH_ALIGNMENT = 32;  // row pitch of a pitch-2D texture
constexpr size_t MAX_TEXTURE_EXTENT = 65536;

std::mutex g_objectMutex;
// Head of a free list threaded through nextFree; retired slots are reused last in, first out.
uint32_t g_freeSlots = NO_SLOT;
// Slots handed out so far; every index below this has an allocated chunk and an entry in
// g_slotMemory.
uint32_t g_slotCount = 0;
// Indexed by slot; it holds the memory a live object reads.
std::vector<std::shared_ptr<DeviceBlock>> g_slotMemory;  // keeps what a live object reads alive

ObjectSlot& slotAt(uint32_t index) {
    // The high bits of the index select the chunk and the low SLOT_CHUNK_BITS select the slot
    // within it.
    return g_cudaCpuObjectChunks[index >> SLOT_CHUNK_BITS][index & (SLOT_CHUNK_SIZE - 1)];
}

// Generations count 1, 2, and so on, and skip 0 on wraparound, so 0 stays the value of a slot that
// was never published.
uint32_t nextGeneration(uint32_t g) { return g + 1 == 0 ? 1 : g + 1; }

// Fills a free slot with `prototype` and returns its handle, or 0 when the
// table is full. Caller holds g_objectMutex.
unsigned long long publish(const ObjectSlot& prototype, std::shared_ptr<DeviceBlock> memory) {
    uint32_t index = g_freeSlots;
    if (index != NO_SLOT) {
        g_freeSlots = slotAt(index).nextFree;
    } else {
        if (g_slotCount == SLOT_CHUNK_SIZE * MAX_SLOT_CHUNKS) return 0;
        index = g_slotCount++;
        ObjectSlot*& chunk = g_cudaCpuObjectChunks[index >> SLOT_CHUNK_BITS];
        if (chunk == nullptr) chunk = new ObjectSlot[SLOT_CHUNK_SIZE]();
        // g_slotMemory grows with the slot count, so the index assigned below is always in range.
        g_slotMemory.resize(g_slotCount);
    }
    ObjectSlot& slot = slotAt(index);
    const uint32_t generation = nextGeneration(slot.generation.load(std::memory_order_relaxed));
    slot.kind = prototype.kind;
    slot.view = prototype.view;
    slot.format = prototype.format;
    slot.addressMode[0] = prototype.addressMode[0];
    slot.addressMode[1] = prototype.addressMode[1];
    slot.filterMode = prototype.filterMode;
    slot.readMode = prototype.readMode;
    slot.normalizedCoords = prototype.normalizedCoords;
    slot.widthF = prototype.widthF;
    slot.heightF = prototype.heightF;
    for (int i = 0; i < 4; ++i) slot.borderColor[i] = prototype.borderColor[i];
    slot.singleTexel = prototype.singleTexel;
    slot.foldsCoordinates = prototype.foldsCoordinates;
    slot.scaleX = prototype.scaleX;
    slot.scaleY = prototype.scaleY;
    slot.directFetch = prototype.directFetch;
    slot.nextFree = NO_SLOT;
    g_slotMemory[index] = std::move(memory);
    slot.generation.store(generation, std::memory_order_release);
    return (static_cast<unsigned long long>(generation) << 32) | (index + 1ull);
}

// Releases the live object `handle` of `kind`; false when there is none.
bool retire(unsigned long long handle, uint32_t kind) {
    std::lock_guard<std::mutex> lock(g_objectMutex);
    if (resolveObject(handle, kind) == nullptr) return false;
    // Recovers the index from the low 32 bits, undoing the plus-one that publish applies.
    const uint32_t index = static_cast<uint32_t>(handle) - 1u;
    ObjectSlot& slot = slotAt(index);
    slot.generation.store(nextGeneration(slot.generation.load(std::memory_order_relaxed)), std::memory_order_release);
    slot.kind = OBJECT_FREE;
    g_slotMemory[index].reset();
    slot.nextFree = g_freeSlots;
    g_freeSlots = index;
    return true;
}

// The image a resource descriptor names, with the memory to keep alive.
cudaError_t viewOf(const cudaResourceDesc& r, bool forSurface, ImageView* view, std::shared_ptr<DeviceBlock>* memory) {
    if (r.resType == cudaResourceTypeArray) {
        cudaArray* a = findArray(r.res.array.array);
        if (a == nullptr) return cudaErrorInvalidResourceHandle;
        if (forSurface && (a->flags & cudaArraySurfaceLoadStore) == 0) return cudaErrorInvalidValue;
        *view = ImageView{a->memory->base,
                          a->pitch,
                          static_cast<int32_t>(a->width),
                          static_cast<int32_t>(a->height),
                          static_cast<int32_t>(a->elementSize),
                          a->channels,
                          a->desc.x,
                          a->desc.f};
        *memory = a->memory;
        return cudaSuccess;
    }
    if (forSurface) return cudaErrorInvalidValue;  // surfaces exist only on arrays
    if (r.resType != cudaResourceTypePitch2D) return cudaErrorNotSupported;
    const auto& p = r.res.pitch2D;
    int channels = 0;
    size_t elementSize = 0;
    if (cudaError_t e = describeChannels(p.desc, &channels, &elementSize)) return e;
    if (p.devPtr == nullptr || p.width == 0 || p.height == 0 || p.width > MAX_TEXTURE_EXTENT ||
        p.height > MAX_TEXTURE_EXTENT || p.pitchInBytes < p.width * elementSize ||
        p.pitchInBytes % TEXTURE_PITCH_ALIGNMENT != 0 ||
        reinterpret_cast<std::uintptr_t>(p.devPtr) % TEXTURE_ALIGNMENT != 0)
        return cudaErrorInvalidValue;
    std::shared_ptr<DeviceBlock> block =
        findDeviceBlock(p.devPtr, (p.height - 1) * p.pitchInBytes + p.width * elementSize);
    if (!block) return cudaErrorInvalidValue;  // not device memory, or runs past its allocation
    *view = ImageView{static_cast<unsigned char*>(p.devPtr),
                      p.pitchInBytes,
                      static_cast<int32_t>(p.width),
                      static_cast<int32_t>(p.height),
                      static_cast<int32_t>(elementSize),
                      channels,
                      p.desc.x,
                      p.desc.f};
    *memory = std::move(block);
    return cudaSuccess;
}

}  // namespace
}  // namespace cuda_cpu

using namespace cuda_cpu;

extern "C" {

cudaError_t cudaCreateTextureObject(cudaTextureObject_t* pTexObject, const cudaResourceDesc* pResDesc,
                                    const cudaTextureDesc* pTexDesc, const cudaResourceViewDesc* pResViewDesc) {
    if (cudaError_t e = faultPoint("cudaCreateTextureObject")) return e;
    if (pTexObject == nullptr || pResDesc == nullptr || pTexDesc == nullptr) return record(cudaErrorInvalidValue);
    *pTexObject = 0;
    // Resource view descriptors are refused as not supported.
    if (pResViewDesc != nullptr) return record(cudaErrorNotSupported);
    const cudaTextureDesc& t = *pTexDesc;
    for (int i = 0; i < 2; ++i)
        if (t.addressMode[i] < cudaAddressModeWrap || t.addressMode[i] > cudaAddressModeBorder)
            return record(cudaErrorInvalidValue);
    if (t.filterMode != cudaFilterModePoint && t.filterMode != cudaFilterModeLinear)
        return record(cudaErrorInvalidValue);
    if (t.readMode != cudaReadModeElementType && t.readMode != cudaReadModeNormalizedFloat)
        return record(cudaErrorInvalidValue);

    ObjectSlot proto{};
    std::shared_ptr<DeviceBlock> memory;
    if (cudaError_t e = viewOf(*pResDesc, false, &proto.view, &memory)) return record(e);
    const bool isFloat = proto.view.channelKind == cudaChannelFormatKindFloat;
    // Integer data can be filtered linearly only when it is read as normalised float, and 32-bit
    // integer channels cannot be normalised.
    if (!isFloat && t.filterMode == cudaFilterModeLinear && t.readMode == cudaReadModeElementType)
        return record(cudaErrorInvalidFilterSetting);
    if (!isFloat && proto.view.channelBits == 32 && t.readMode == cudaReadModeNormalizedFloat)
        return record(cudaErrorInvalidNormSetting);

    proto.kind = OBJECT_TEXTURE;
    // The FLOAT4 and FLOAT1 formats are used only for float channels with 4 or 1 channels;
    // everything else is generic.
    proto.format = !isFloat                   ? FORMAT_GENERIC
                   : proto.view.channels == 4 ? FORMAT_FLOAT4
                   : proto.view.channels == 1 ? FORMAT_FLOAT1
                                              : FORMAT_GENERIC;
    proto.normalizedCoords = t.normalizedCoords ? 1 : 0;
    for (int i = 0; i < 2; ++i) {
        int mode = t.addressMode[i];
        // Wrap and mirror need normalised coordinates; without them they clamp.
        if (!proto.normalizedCoords && (mode == cudaAddressModeWrap || mode == cudaAddressModeMirror))
            mode = cudaAddressModeClamp;
        proto.addressMode[i] = mode;
    }
    proto.filterMode = t.filterMode;
    // Float data is always read as its element type, whatever read mode was requested.
    proto.readMode = isFloat ? cudaReadModeElementType : t.readMode;
    proto.widthF = static_cast<float>(proto.view.width);
    proto.heightF = static_cast<float>(proto.view.height);
    for (int i = 0; i < 4; ++i) proto.borderColor[i] = t.borderColor[i];
    proto.foldsCoordinates =
        proto.addressMode[0] == cudaAddressModeWrap || proto.addressMode[0] == cudaAddressModeMirror ||
        proto.addressMode[1] == cudaAddressModeWrap || proto.addressMode[1] == cudaAddressModeMirror;
    // Normalised coordinates are scaled to texel units by width and height; unnormalised ones pass
    // through unchanged.
    proto.scaleX = proto.normalizedCoords ? proto.widthF : 1.0f;
    proto.scaleY = proto.normalizedCoords ? proto.heightF : 1.0f;
    // A 1x1 image without border addressing yields the same texel for every fetch.
    proto.singleTexel = proto.view.width == 1 && proto.view.height == 1 &&
                        proto.addressMode[0] != cudaAddressModeBorder && proto.addressMode[1] != cudaAddressModeBorder;
    // Direct fetch requires FLOAT4 data, no wrap or mirror folding, and both extents below 2^23 =
    // 8,388,608.
    proto.directFetch = proto.format == FORMAT_FLOAT4 && !proto.foldsCoordinates && !proto.singleTexel &&
                        (t.filterMode == cudaFilterModePoint || t.filterMode == cudaFilterModeLinear) &&
                        proto.view.width < (1 << 23) && proto.view.height < (1 << 23);

    unsigned long long handle;
    {
        std::lock_guard<std::mutex> lock(g_objectMutex);
        handle = publish(proto, std::move(memory));
    }
    // A zero handle means the slot table is full; the resource reference passed to publish is
    // dropped.
    if (handle == 0) return record(cudaErrorMemoryAllocation);
    counters().textures++;
    *pTexObject = handle;
    return cudaSuccess;
}

cudaError_t cudaDestroyTextureObject(cudaTextureObject_t texObject) {
    if (cudaError_t e = faultPoint("cudaDestroyTextureObject")) return e;
    // Destroying handle 0 succeeds and does nothing.
    if (texObject == 0) return cudaSuccess;
    if (!retire(texObject, OBJECT_TEXTURE)) return record(cudaErrorInvalidValue);
    counters().textures--;
    return cudaSuccess;
}

cudaError_t cudaCreateSurfaceObject(cudaSurfaceObject_t* pSurfObject, const cudaResourceDesc* pResDesc) {
    if (cudaError_t e = faultPoint("cudaCreateSurfaceObject")) return e;
    if (pSurfObject == nullptr || pResDesc == nullptr) return record(cudaErrorInvalidValue);
    *pSurfObject = 0;
    // Surfaces copy only the view and kind; their sampling fields stay zero.
    ObjectSlot proto{};
    std::shared_ptr<DeviceBlock> memory;
    if (cudaError_t e = viewOf(*pResDesc, true, &proto.view, &memory)) return record(e);
    proto.kind = OBJECT_SURFACE;
    unsigned long long handle;
    {
        std::lock_guard<std::mutex> lock(g_objectMutex);
        handle = publish(proto, std::move(memory));
    }
    if (handle == 0) return record(cudaErrorMemoryAllocation);
    counters().surfaces++;
    *pSurfObject = handle;
    return cudaSuccess;
}

cudaError_t cudaDestroySurfaceObject(cudaSurfaceObject_t surfObject) {
    if (cudaError_t e = faultPoint("cudaDestroySurfaceObject")) return e;
    if (surfObject == 0) return cudaSuccess;
    if (!retire(surfObject, OBJECT_SURFACE)) return record(cudaErrorInvalidValue);
    counters().surfaces--;
    return cudaSuccess;
}

}  // extern "C"
