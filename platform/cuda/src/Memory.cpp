// Linear device memory, host registration, pointer attributes and linear
// copies. Device memory is host memory tracked in a process-wide registry,
// so a kernel (an ordinary function here) can dereference it and copies can
// check that whatever is passed as device memory really is.

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

#include "Internal.h"
#include "StreamingCopy.h"
#include "WorkerPool.h"

namespace cuda_cpu {
namespace {

constexpr size_t DEVICE_ALIGNMENT = 512;  // cudaMalloc memory suits every texture and copy alignment
// cudaMalloc refuses any size above this (2^40 bytes) with cudaErrorMemoryAllocation before
// calling the allocator.
constexpr size_t MAX_ALLOCATION = size_t(1) << 40;
// Copies and fills of at least this many bytes (1 MiB) are split over parallelFor; smaller ones
// run on the calling thread.
constexpr size_t PARALLEL_COPY_BYTES = size_t(1) << 20;
constexpr size_t MAX_PITCH = 0x7fffffff;  // the largest row pitch a 2D copy accepts, as on GPUs

// Guards both registries below; findDeviceBlock, cudaMalloc, cudaFree, cudaPointerGetAttributes
// and host registration each take it.
std::mutex g_memoryMutex;
// Keyed by block base address so containing can map any interior pointer to its block; this map
// holds one owning reference, and texture objects may hold others.
std::map<std::uintptr_t, std::shared_ptr<DeviceBlock>> g_deviceBlocks;
// Base address to byte length of each registered host range; cudaHostRegister rejects overlaps, so
// the ranges are disjoint.
std::map<std::uintptr_t, size_t> g_hostRegistrations;

// The entry whose range contains p, or end().
template <class Map, class SizeOf>
typename Map::const_iterator containing(const Map& map, const void* p, SizeOf sizeOf) {
    const auto address = reinterpret_cast<std::uintptr_t>(p);
    // upper_bound finds the first key above the address, and stepping back gives the last entry
    // starting at or below it. Example: entries at 1000 (size 512) and 4096; 1300 steps back to
    // 1000 and 300 < 512 matches, while 1600 gives 600 and returns end().
    auto it = map.upper_bound(address);
    if (it == map.begin()) return map.end();
    --it;
    // The unsigned subtraction cannot wrap, because the entry found starts at or below the
    // address.
    if (address - it->first < sizeOf(it->second)) return it;
    return map.end();
}

// blockSize and registrationSize adapt each map's value type so that containing can read a length
// from either.
size_t blockSize(const std::shared_ptr<DeviceBlock>& b) { return b->size; }
size_t registrationSize(size_t s) { return s; }

// Context passed through parallelFor's void pointer: each pitch is the distance between row
// starts, and width is the number of bytes copied per row.
struct RowCopy {
    unsigned char* dst;
    size_t dpitch;
    const unsigned char* src;
    size_t spitch;
    size_t width;
    bool streaming;  // a frame-sized transfer: see StreamingCopy.h
};

void copyBytes(const RowCopy& c, unsigned char* dst, const unsigned char* src, size_t n) {
    if (c.streaming)
        streamingCopy(dst, src, n);
    else
        std::memcpy(dst, src, n);
}

// Copies rows [begin, end); parallel tasks get disjoint row ranges, so they write disjoint bytes
// without locking.
void copyRowRange(void* context, std::uint64_t begin, std::uint64_t end) {
    const RowCopy& c = *static_cast<const RowCopy*>(context);
    for (std::uint64_t r = begin; r < end; ++r) copyBytes(c, c.dst + r * c.dpitch, c.src + r * c.spitch, c.width);
}

struct ByteFill {
    unsigned char* dst;
    int value;
};

// Fills bytes [begin, end); memset stores only the low byte of value.
void fillRange(void* context, std::uint64_t begin, std::uint64_t end) {
    const ByteFill& f = *static_cast<const ByteFill*>(context);
    std::memset(f.dst + begin, f.value, end - begin);
}

// Shared validation for 1D and 2D copies. Pitch errors are reported first, even for an empty copy.
// After that, a zero width or height succeeds without checking the pointers. 1D callers pass count
// as the width and both pitches with height 1, so the pitch checks always pass for them.
cudaError_t memcpyChecked(void* dst, size_t dpitch, const void* src, size_t spitch, size_t width, size_t height,
                          cudaMemcpyKind kind) {
    if (width > dpitch || width > spitch || (height > 1 && (!validPitch(dpitch) || !validPitch(spitch))))
        return record(cudaErrorInvalidPitchValue);
    if (width == 0 || height == 0) return cudaSuccess;
    if (dst == nullptr || src == nullptr) return record(cudaErrorInvalidValue);
    if (kind < cudaMemcpyHostToHost || kind > cudaMemcpyDefault) return record(cudaErrorInvalidMemcpyDirection);
    // cudaMemcpyDefault is resolved by looking up both pointers in the device registry.
    if (kind == cudaMemcpyDefault) kind = inferKind(dst, src);
    const bool dstDevice = kind == cudaMemcpyHostToDevice || kind == cudaMemcpyDeviceToDevice;
    const bool srcDevice = kind == cudaMemcpyDeviceToHost || kind == cudaMemcpyDeviceToDevice;
    // Only the side the copy kind calls device memory must lie inside one registered block; host
    // pointers are not checked.
    cudaError_t e = checkCopySide(dst, dpitch, width, height, dstDevice);
    if (e == cudaSuccess) e = checkCopySide(src, spitch, width, height, srcDevice);
    if (e != cudaSuccess) return record(e);
    copyRows(static_cast<unsigned char*>(dst), dpitch, static_cast<const unsigned char*>(src), spitch, width, height);
    // The traced byte count is width times height, without any pitch padding.
    traceCopy(srcDevice ? cudaCpuTraceDevice : cudaCpuTraceHost, dstDevice ? cudaCpuTraceDevice : cudaCpuTraceHost,
              width * height);
    return cudaSuccess;
}

// The stream is checked before the count, so a bad stream fails even a zero-byte memset; the whole
// range must fit inside one device block's requested size.
cudaError_t memsetChecked(void* devPtr, int value, size_t count, cudaStream_t stream) {
    if (resolveStream(stream) == nullptr) return record(cudaErrorInvalidResourceHandle);
    if (count == 0) return cudaSuccess;
    if (!findDeviceBlock(devPtr, count)) return record(cudaErrorInvalidValue);
    traceMemset(count);
    ByteFill f{static_cast<unsigned char*>(devPtr), value};
    if (count < PARALLEL_COPY_BYTES)
        fillRange(&f, 0, count);
    else
        parallelFor(count, 256 * 1024, fillRange, &f);
    return cudaSuccess;
}

}  // namespace

// Frame-sized blocks are allocated and freed every frame by some callers
// (per-render work arrays). Fresh pages of that size cost page faults on
// first touch and a TLB shootdown when returned, so a few freed large
// blocks are kept for reuse by the next allocation of the same size. Not
// under AddressSanitizer, which should see every use after free.
class BlockCache {
  public:
    // Returns a cached block of exactly this capacity, or nullptr. Capacities are already rounded
    // to DEVICE_ALIGNMENT, so requests that round alike share a key; the contents are whatever the
    // previous owner left.
    void* take(size_t capacity) {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = blocks_.find(capacity);
        if (it == blocks_.end()) return nullptr;
        void* p = it->second;
        blocks_.erase(it);
        bytes_ -= capacity;
        return p;
    }

    // True means the cache now owns p; false means the caller must free it. Example: with 250 MiB
    // already cached, a 16 MiB block would pass MAX_BYTES and is refused.
    bool keep(void* p, size_t capacity) {
        if (!ENABLED || capacity < MIN_BYTES) return false;
        std::lock_guard<std::mutex> lock(mutex_);
        if (bytes_ + capacity > MAX_BYTES) return false;
        blocks_.emplace(capacity, p);
        bytes_ += capacity;
        return true;
    }

  private:
#if defined(__SANITIZE_ADDRESS__)
    static constexpr bool ENABLED = false;
#else
    static constexpr bool ENABLED = true;
#endif
    static constexpr size_t MIN_BYTES = size_t(1) << 20;
    static constexpr size_t MAX_BYTES = size_t(256) << 20;
    std::mutex mutex_;
    // A multimap, so several freed blocks of the same capacity can wait together.
    std::multimap<size_t, void*> blocks_;
    // Sum of the capacities held in blocks_, kept at or below MAX_BYTES.
    size_t bytes_ = 0;
};

// Never destroyed: blocks may be released during static destruction.
BlockCache& blockCache() {
    static BlockCache* cache = new BlockCache;
    return *cache;
}

// Every live block, for the resident-memory count of the test hooks.
struct LiveBlocks {
    std::mutex mutex;
    std::set<const DeviceBlock*> blocks;
};

LiveBlocks& liveBlocks() {
    static LiveBlocks* live = new LiveBlocks;  // never destroyed, as the cache
    return *live;
}

// Runs when the last owner drops the block, either cudaFree or the last texture holding it. The
// block leaves the live set before its memory is cached or freed, so residentDeviceBytes never
// scans released memory.
DeviceBlock::~DeviceBlock() {
    {
        LiveBlocks& live = liveBlocks();
        std::lock_guard<std::mutex> lock(live.mutex);
        live.blocks.erase(this);
    }
    // The cache is given capacity, not size, which matches the key that take looks up.
    if (!blockCache().keep(base, capacity)) std::free(base);
}

std::shared_ptr<DeviceBlock> allocateDeviceBlock(size_t size) {
    // Rounds up to a multiple of 512, which aligned_alloc requires of its size. Example: 1000
    // gives (1000 + 511) / 512 * 512 = 1024, and 0 is first raised to 1 and gives 512.
    const size_t capacity = (std::max<size_t>(size, 1) + DEVICE_ALIGNMENT - 1) / DEVICE_ALIGNMENT * DEVICE_ALIGNMENT;
    void* p = blockCache().take(capacity);
    if (p == nullptr) p = std::aligned_alloc(DEVICE_ALIGNMENT, capacity);
    if (p == nullptr) return nullptr;
    // The caller, cudaMalloc, makes the block visible to lookups by adding it to g_deviceBlocks.
    auto block = std::make_shared<DeviceBlock>();
    block->base = static_cast<unsigned char*>(p);
    block->size = size;
    block->capacity = capacity;
    LiveBlocks& live = liveBlocks();
    std::lock_guard<std::mutex> lock(live.mutex);
    live.blocks.insert(block.get());
    return block;
}

// Counts the pages of live blocks that mincore reports as resident. The range starts at the page
// holding the block base and ends at base plus size, so partial pages count in full. Blocks for
// which mincore fails are skipped.
long long residentDeviceBytes() {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    std::vector<unsigned char> pages;
    long long resident = 0;
    LiveBlocks& live = liveBlocks();
    std::lock_guard<std::mutex> lock(live.mutex);
    for (const DeviceBlock* b : live.blocks) {
        const auto begin = reinterpret_cast<std::uintptr_t>(b->base) / page * page;
        const auto end = reinterpret_cast<std::uintptr_t>(b->base) + b->size;
        pages.assign((end - begin + page - 1) / page, 0);
        if (mincore(reinterpret_cast<void*>(begin), end - begin, pages.data()) != 0) continue;
        // Bit 0 of each mincore byte marks a resident page.
        for (unsigned char p : pages) resident += (p & 1) ? static_cast<long long>(page) : 0;
    }
    return resident;
}

// Returns the owning block when [p, p + extent) lies within its requested size (not its capacity);
// extent 0 only requires p to be inside. Example: with size 1000 and p = base + 900, an extent of
// 100 passes and 101 fails.
std::shared_ptr<DeviceBlock> findDeviceBlock(const void* p, size_t extent) {
    std::lock_guard<std::mutex> lock(g_memoryMutex);
    auto it = containing(g_deviceBlocks, p, blockSize);
    if (it == g_deviceBlocks.end()) return nullptr;
    const size_t offset = reinterpret_cast<std::uintptr_t>(p) - it->first;
    // Comparing against size - offset cannot overflow, because containing guarantees offset <
    // size; offset + extent could overflow.
    if (extent > it->second->size - offset) return nullptr;
    return it->second;
}

bool isDevicePointer(const void* p) { return findDeviceBlock(p, 0) != nullptr; }

// The extent is (height - 1) * pitch + width, since the last row needs no padding. Example: pitch
// 256, width 200, height 3 gives 712 bytes; overflow in either step is an invalid value.
cudaError_t checkCopySide(const void* p, size_t pitch, size_t width, size_t height, bool deviceSide) {
    if (!deviceSide || height == 0 || width == 0) return cudaSuccess;
    size_t extent = 0;
    if (__builtin_mul_overflow(height - 1, pitch, &extent) || __builtin_add_overflow(extent, width, &extent))
        return cudaErrorInvalidValue;
    return findDeviceBlock(p, extent) ? cudaSuccess : cudaErrorInvalidValue;
}

bool validPitch(size_t pitch) { return pitch <= MAX_PITCH; }

cudaMemcpyKind inferKind(const void* dst, const void* src) {
    const bool d = isDevicePointer(dst);
    const bool s = isDevicePointer(src);
    if (d) return s ? cudaMemcpyDeviceToDevice : cudaMemcpyHostToDevice;
    return s ? cudaMemcpyDeviceToHost : cudaMemcpyHostToHost;
}

// Does no validation; memcpyChecked has already checked the pitches and the device ranges.
void copyRows(unsigned char* dst, size_t dpitch, const unsigned char* src, size_t spitch, size_t width, size_t height) {
    const size_t total = width * height;
    // Streaming is chosen from the whole transfer size, so each slice or row of a large copy uses
    // non-temporal stores even when that piece is small.
    const bool streaming = total >= STREAMING_COPY_BYTES;
    if (dpitch == width && spitch == width) {
        // One contiguous block: split it into equal slices.
        if (total < PARALLEL_COPY_BYTES) {
            std::memcpy(dst, src, total);
            return;
        }
        // Splits the copy into 64 slices of ceil(total / 64) bytes. Example: 2,000,000 bytes gives
        // 64 slices of 31,250 bytes. Any slice starting at or past the end is skipped, and the
        // last slice is clipped to what remains.
        struct Slices {
            RowCopy c;
            std::uint64_t total;
            std::uint64_t slice;
        } s{RowCopy{dst, 0, src, 0, 0, streaming}, total, (total + 63) / 64};
        parallelFor(
            64, 1,
            [](void* context, std::uint64_t begin, std::uint64_t end) {
                const Slices& s = *static_cast<const Slices*>(context);
                for (std::uint64_t i = begin; i < end; ++i) {
                    const std::uint64_t from = i * s.slice;
                    if (from >= s.total) return;
                    copyBytes(s.c, s.c.dst + from, s.c.src + from, std::min(s.slice, s.total - from));
                }
            },
            &s);
        return;
    }
    RowCopy c{dst, dpitch, src, spitch, width, streaming};
    if (total < PARALLEL_COPY_BYTES) {
        copyRowRange(&c, 0, height);
        return;
    }
    // Sizes row batches near 64 KiB. Example: 4096-byte rows give 16 rows per task, and rows wider
    // than 64 KiB give 1.
    const std::uint64_t grain = std::max<std::uint64_t>(1, (64 * 1024) / std::max<size_t>(width, 1));
    parallelFor(height, grain, copyRowRange, &c);
}

}  // namespace cuda_cpu

using namespace cuda_cpu;

extern "C" {

// The output is cleared before any size check, so every failure after the null check leaves a null
// pointer; size 0 succeeds with null and creates no block.
cudaError_t cudaMalloc(void** devPtr, size_t size) {
    if (cudaError_t e = faultPoint("cudaMalloc")) return e;
    if (devPtr == nullptr) return record(cudaErrorInvalidValue);
    *devPtr = nullptr;
    if (size == 0) return cudaSuccess;
    if (size > MAX_ALLOCATION) return record(cudaErrorMemoryAllocation);
    std::shared_ptr<DeviceBlock> block = allocateDeviceBlock(size);
    if (!block) return record(cudaErrorMemoryAllocation);
    void* p = block->base;
    {
        std::lock_guard<std::mutex> lock(g_memoryMutex);
        // Once the block is in the registry, findDeviceBlock and cudaFree can find it, keyed by
        // its base address.
        g_deviceBlocks.emplace(reinterpret_cast<std::uintptr_t>(p), std::move(block));
    }
    // The counters track the requested size, not the rounded capacity.
    counters().allocations++;
    counters().bytes += static_cast<std::int64_t>(size);
    *devPtr = p;
    return cudaSuccess;
}

// Only exact base addresses are accepted; an interior pointer is an invalid value.
cudaError_t cudaFree(void* devPtr) {
    if (cudaError_t e = faultPoint("cudaFree")) return e;
    if (devPtr == nullptr) return cudaSuccess;
    std::shared_ptr<DeviceBlock> block;
    {
        std::lock_guard<std::mutex> lock(g_memoryMutex);
        auto it = g_deviceBlocks.find(reinterpret_cast<std::uintptr_t>(devPtr));
        if (it == g_deviceBlocks.end()) return record(cudaErrorInvalidValue);
        // The reference is moved out so it is released when this function returns, after
        // g_memoryMutex is unlocked; the destructor then takes the live-set and cache locks.
        block = std::move(it->second);
        g_deviceBlocks.erase(it);
    }
    counters().allocations--;
    counters().bytes -= static_cast<std::int64_t>(block->size);
    return cudaSuccess;  // the memory goes when the last texture reading it does
}

cudaError_t cudaMemset(void* devPtr, int value, size_t count) {
    if (cudaError_t e = faultPoint("cudaMemset")) return e;
    // Stream 0 resolves to the default stream.
    return memsetChecked(devPtr, value, count, 0);
}

cudaError_t cudaMemsetAsync(void* devPtr, int value, size_t count, cudaStream_t stream) {
    if (cudaError_t e = faultPoint("cudaMemsetAsync")) return e;
    return memsetChecked(devPtr, value, count, stream);
}

cudaError_t cudaMemcpy(void* dst, const void* src, size_t count, cudaMemcpyKind kind) {
    if (cudaError_t e = faultPoint("cudaMemcpy")) return e;
    // A 1D copy is a single row of count bytes, with count as both pitches.
    return memcpyChecked(dst, count, src, count, count, 1, kind);
}

cudaError_t cudaMemcpyAsync(void* dst, const void* src, size_t count, cudaMemcpyKind kind, cudaStream_t stream) {
    if (cudaError_t e = faultPoint("cudaMemcpyAsync")) return e;
    // The stream is only validated; the copy itself runs synchronously, just as in cudaMemcpy.
    if (resolveStream(stream) == nullptr) return record(cudaErrorInvalidResourceHandle);
    return memcpyChecked(dst, count, src, count, count, 1, kind);
}

cudaError_t cudaMemcpy2D(void* dst, size_t dpitch, const void* src, size_t spitch, size_t width, size_t height,
                         cudaMemcpyKind kind) {
    if (cudaError_t e = faultPoint("cudaMemcpy2D")) return e;
    return memcpyChecked(dst, dpitch, src, spitch, width, height, kind);
}

cudaError_t cudaMemcpy2DAsync(void* dst, size_t dpitch, const void* src, size_t spitch, size_t width, size_t height,
                              cudaMemcpyKind kind, cudaStream_t stream) {
    if (cudaError_t e = faultPoint("cudaMemcpy2DAsync")) return e;
    if (resolveStream(stream) == nullptr) return record(cudaErrorInvalidResourceHandle);
    return memcpyChecked(dst, dpitch, src, spitch, width, height, kind);
}

cudaError_t cudaPointerGetAttributes(cudaPointerAttributes* attributes, const void* ptr) {
    if (cudaError_t e = faultPoint("cudaPointerGetAttributes")) return e;
    if (attributes == nullptr) return record(cudaErrorInvalidValue);
    void* p = const_cast<void*>(ptr);
    // isDevicePointer takes g_memoryMutex itself, so it is called before this function locks that
    // non-recursive mutex; a null pointer falls through to unregistered.
    if (ptr != nullptr && isDevicePointer(ptr)) {
        *attributes = cudaPointerAttributes{cudaMemoryTypeDevice, 0, p, nullptr};
        return cudaSuccess;
    }
    {
        std::lock_guard<std::mutex> lock(g_memoryMutex);
        if (ptr != nullptr && containing(g_hostRegistrations, ptr, registrationSize) != g_hostRegistrations.end()) {
            *attributes = cudaPointerAttributes{cudaMemoryTypeHost, 0, p, p};
            return cudaSuccess;
        }
    }
    *attributes = cudaPointerAttributes{cudaMemoryTypeUnregistered, cudaInvalidDeviceId, nullptr, p};
    return cudaSuccess;
}

cudaError_t cudaHostRegister(void* ptr, size_t size, unsigned int flags) {
    if (cudaError_t e = faultPoint("cudaHostRegister")) return e;
    // flags is not read. A range that starts inside device memory is refused.
    if (ptr == nullptr || size == 0 || isDevicePointer(ptr)) return record(cudaErrorInvalidValue);
    std::lock_guard<std::mutex> lock(g_memoryMutex);
    const auto address = reinterpret_cast<std::uintptr_t>(ptr);
    // lower_bound gives the first registration at or after the address; the new range overlaps it
    // if it starts before address + size. Example: with [1000, 1100) registered, 1050 overlaps the
    // previous range and 1100 is accepted.
    auto after = g_hostRegistrations.lower_bound(address);
    const bool overlapsNext = after != g_hostRegistrations.end() && after->first < address + size;
    const bool overlapsPrevious =
        after != g_hostRegistrations.begin() && std::prev(after)->first + std::prev(after)->second > address;
    if (overlapsNext || overlapsPrevious) return record(cudaErrorHostMemoryAlreadyRegistered);
    g_hostRegistrations.emplace(address, size);
    return cudaSuccess;
}

cudaError_t cudaHostUnregister(void* ptr) {
    if (cudaError_t e = faultPoint("cudaHostUnregister")) return e;
    std::lock_guard<std::mutex> lock(g_memoryMutex);
    // Only the exact base address of a registration removes it.
    if (g_hostRegistrations.erase(reinterpret_cast<std::uintptr_t>(ptr)) == 0)
        return record(cudaErrorHostMemoryNotRegistered);
    return cudaSuccess;
}

}  // extern "C"
