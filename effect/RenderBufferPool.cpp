/*
 * Hands out one RenderBufferManager per host output buffer address, so that rendering again into a
 * buffer seen before reuses that manager instead of building a new one. Every getOrCreate call
 * advances a shared use counter under the pool's mutex; a hit stamps its entry with the counter,
 * and a miss first works out the capacity for the frame size and, if the pool is full, evicts the
 * entry with the oldest stamp. flushExcept empties the pool around one manager, and peek, size and
 * useCounter read the state without advancing the counter. Each evicted manager has cleanup called
 * on it before its entry is erased.
 */
#include "effect/RenderBufferPool.h"

#include <limits>
#include <mutex>

#include "gpu/RenderBufferManager.h"
#include "core/Logger.h"

namespace {

Logger& logger() { return Logger::getInstance(); }

// The capacity line is logged once per process.
std::once_flag capLogFlag;

}  // namespace

RenderBufferPool::RenderBufferPool() = default;

RenderBufferPool::~RenderBufferPool() = default;

std::size_t RenderBufferPool::calculateMaxPoolSize(int width, int height, std::size_t pipelineBuffers) {
    // Negative sizes count as zero, which leads to the largest capacity below.
    const std::size_t w = width > 0 ? static_cast<std::size_t>(width) : 0;
    const std::size_t h = height > 0 ? static_cast<std::size_t>(height) : 0;
    const std::size_t maxValue = std::numeric_limits<std::size_t>::max();

    // Whole MiB of one frame; sizes too large to count saturate, which gives
    // the smallest capacity.
    std::size_t frameMB = maxValue;
    // Each pixel takes 16 bytes (four 4-byte floats, RGBA). For example, 1920x1080 gives
    // 33,177,600 bytes, which shifts down to 31 whole MiB. The test on the next branch keeps
    // w*h*16 from overflowing before it is computed.
    if (w == 0 || h == 0) {
        frameMB = 0;
    } else if (w <= maxValue / 16 / h) {
        frameMB = (w * h * 16) >> 20;
    }
    std::size_t entryMB = maxValue;
    // Checking against max/frameMB - 1 keeps (pipelineBuffers + 1) * frameMB from overflowing.
    // With 1080p and one pipeline buffer, the entry is 31 + 31 = 62 MiB.
    if (frameMB == 0) {
        entryMB = 0;
    } else if (pipelineBuffers < maxValue / frameMB - 1) {
        entryMB = frameMB + pipelineBuffers * frameMB;
    }

    // A frame under 1 MiB counts as a free entry and gives the maximum of 4. Otherwise, 256 / 62 =
    // 4 for the 1080p case above. For 3840x2160 (126 MiB) with one pipeline buffer, 256 / 252 = 1,
    // which is raised to the minimum of 2.
    const std::size_t raw = entryMB == 0 ? 4 : MEMORY_BUDGET_MB / entryMB;
    const std::size_t capacity = raw <= 1 ? 2 : (raw > 4 ? 4 : raw);

    // Only the first call in the process logs, so later resolutions or pipeline counts never
    // appear in this line.
    std::call_once(capLogFlag, [&] {
        logger().logMessage(LOG_INFO,
                            "💾 Pool capacity: %zu entries (entry=%zuMB: ping-pong=%zuMB + %zu×pipeline=%zuMB, "
                            "budget=%zuMB, resolution=%dx%d)",
                            capacity, entryMB, frameMB, pipelineBuffers, entryMB - frameMB, MEMORY_BUDGET_MB, width,
                            height);
    });
    return capacity;
}

RenderBufferManager* RenderBufferPool::getOrCreate(const void* dstImgBuffer, int width, int height,
                                                   std::size_t pipelineBuffers) {
    std::lock_guard<std::mutex> lock(mutex);
    // The counter advances on hits and misses alike. It serves as the clock that the lastUsedFrame
    // stamps are compared against.
    ++counter;

    auto hit = entries.find(dstImgBuffer);
    if (hit != entries.end()) {
        hit->second.lastUsedFrame = counter;
        logger().logMessage("Buffer pool HIT for dstImgBuffer=%p (pool size=%zu)", dstImgBuffer, entries.size());
        return hit->second.manager.get();
    }

    const std::size_t capacity = calculateMaxPoolSize(width, height, pipelineBuffers);
    // Capacity is recomputed on every miss from the current frame, and at most one entry is
    // evicted per miss.
    if (entries.size() >= capacity) {
        // Least recently used; the first in address order on ties.
        auto victim = entries.begin();
        for (auto it = entries.begin(); it != entries.end(); ++it) {
            if (it->second.lastUsedFrame < victim->second.lastUsedFrame) victim = it;
        }
        logger().logMessage(LOG_INFO, "Pool at cap (%zu) - LRU evicting entry last used frame %d (age=%d frames)",
                            capacity, victim->second.lastUsedFrame, counter - victim->second.lastUsedFrame);
        // Entries may hold a null manager, so cleanup is called only when there is one. It runs
        // before erase destroys the manager.
        if (victim->second.manager) victim->second.manager->cleanup();
        entries.erase(victim);
    }

    PoolEntry entry;
    entry.manager = std::make_unique<RenderBufferManager>();
    entry.lastUsedFrame = counter;
    // The raw pointer is taken before the move, because entry.manager is empty afterwards. The map
    // entry then owns the manager.
    RenderBufferManager* manager = entry.manager.get();
    entries.emplace(dstImgBuffer, std::move(entry));
    logger().logMessage(
        LOG_INFO, "Buffer pool MISS - created RenderBufferManager for dstImgBuffer=%p (pool size now=%zu, cap=%zu)",
        dstImgBuffer, entries.size(), capacity);
    return manager;
}

int RenderBufferPool::flushExcept(const RenderBufferManager* keep) {
    std::lock_guard<std::mutex> lock(mutex);
    int evicted = 0;
    // Erase returns the next iterator, which keeps the loop valid while removing. A null keep
    // matches only entries whose manager is null.
    for (auto it = entries.begin(); it != entries.end();) {
        if (it->second.manager.get() == keep) {
            ++it;
            continue;
        }
        if (it->second.manager) it->second.manager->cleanup();
        it = entries.erase(it);
        ++evicted;
    }
    logger().logMessage(LOG_INFO, "Pool flush: evicted %d entries (pool size now=%zu, kept active manager=%p)", evicted,
                        entries.size(), static_cast<const void*>(keep));
    return evicted;
}

std::size_t RenderBufferPool::size() const {
    std::lock_guard<std::mutex> lock(mutex);
    return entries.size();
}

int RenderBufferPool::useCounter() const {
    std::lock_guard<std::mutex> lock(mutex);
    return counter;
}

RenderBufferManager* RenderBufferPool::peek(const void* dstImgBuffer) const {
    std::lock_guard<std::mutex> lock(mutex);
    auto it = entries.find(dstImgBuffer);
    return it == entries.end() ? nullptr : it->second.manager.get();
}
