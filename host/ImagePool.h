// Pixel storage kept between frames, so that a steady run of renders makes
// no frame-sized allocation: an image made from the pool gives its storage
// back when it is destroyed (if the pool still exists).
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

namespace ofxhost {

class ImagePool {
  public:
    // Storage of exactly `bytes` bytes; zero-filled when `clear` (else its
    // contents are whatever the last user left).
    std::vector<unsigned char> take(size_t bytes, bool clear);
    void give(std::vector<unsigned char>&& storage);

  private:
    // Enough for the clips of a few renders at once; beyond that storage is
    // freed rather than kept.
    static constexpr size_t kKept = 16;
    std::mutex mutex_;
    std::vector<std::vector<unsigned char>> free_;
};

}  // namespace ofxhost
