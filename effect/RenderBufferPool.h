#pragma once
// A small pool of RenderBufferManager objects keyed by the host's output
// buffer address, so that rendering into a buffer seen before reuses its GPU
// arrays. Capacity follows the frame size against a fixed memory budget; a
// full pool evicts its least recently used entry. All operations take the
// pool's own lock.

#include <cstddef>
#include <map>
#include <memory>
#include <mutex>

class RenderBufferManager;

class RenderBufferPool {
  public:
    struct PoolEntry {
        std::unique_ptr<RenderBufferManager> manager;
        int lastUsedFrame = 0;  // the use counter at this entry's last lookup
    };

    static constexpr std::size_t MEMORY_BUDGET_MB = 256;

    RenderBufferPool();
    ~RenderBufferPool();
    RenderBufferPool(const RenderBufferPool&) = delete;
    RenderBufferPool& operator=(const RenderBufferPool&) = delete;

    // 2, 3 or 4 entries: the budget divided by one entry's whole MiB (the
    // ping-pong frame plus one frame per pipeline-output buffer).
    static std::size_t calculateMaxPoolSize(int width, int height, std::size_t pipelineBuffers);

    // The manager pooled for dstImgBuffer, or a new uninitialised one (after
    // evicting the least recently used entry when the pool is full). Never
    // null; a failed allocation of the manager object itself throws
    // std::bad_alloc.
    RenderBufferManager* getOrCreate(const void* dstImgBuffer, int width, int height, std::size_t pipelineBuffers);

    // Removes and cleans up every entry whose manager is not keep; returns
    // how many were removed.
    int flushExcept(const RenderBufferManager* keep);

    std::size_t size() const;
    int useCounter() const;
    // The manager pooled for dstImgBuffer without touching the use counter,
    // or null.
    RenderBufferManager* peek(const void* dstImgBuffer) const;

  private:
    mutable std::mutex mutex;
    std::map<const void*, PoolEntry> entries;
    int counter = 0;
};
