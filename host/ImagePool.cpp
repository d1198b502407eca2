/*
 * Recycles pixel storage between frames. take returns a free block of exactly the requested size,
 * or else a new zero-filled one. give puts a block back on a mutex-guarded free list that keeps at
 * most kKept blocks and drops the oldest first.
 */
#include "host/ImagePool.h"

#include <cstring>

namespace ofxhost {

std::vector<unsigned char> ImagePool::take(size_t bytes, bool clear) {
    std::vector<unsigned char> storage;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (size_t i = 0; i < free_.size(); ++i) {
            if (free_[i].size() != bytes) continue;
            storage = std::move(free_[i]);
            free_.erase(free_.begin() + static_cast<std::ptrdiff_t>(i));
            break;
        }
    }
    // A fresh block is already zero-filled by assign, so only a reused block needs the memset.
    if (storage.size() != bytes)
        storage.assign(bytes, 0);
    else if (clear && bytes)
        std::memset(storage.data(), 0, bytes);
    return storage;
}

void ImagePool::give(std::vector<unsigned char>&& storage) {
    if (storage.empty()) return;
    std::lock_guard<std::mutex> lock(mutex_);
    if (free_.size() >= kKept) free_.erase(free_.begin());
    free_.push_back(std::move(storage));
}

}  // namespace ofxhost
