// An input image prepared once and handed to every render as it is: its
// bytes (padding and row order included) sit in pages of their own, made
// read-only once filled. Inputs are the host's; a plug-in writing into one
// crashes at the write, which the host reports naming the action, instead of
// silently changing what later frames are given.
#pragma once

#include <cstddef>
#include <memory>

#include "host/Image.h"

namespace ofxhost {

class SealedImage {
  public:
    // A read-only copy of image in the same layout; null when the pages
    // cannot be had or protected (the caller then copies per frame).
    static std::shared_ptr<const SealedImage> seal(const ImageBuffer& image);
    ~SealedImage();
    SealedImage(const SealedImage&) = delete;
    SealedImage& operator=(const SealedImage&) = delete;

    int width() const { return width_; }
    int height() const { return height_; }
    int stride() const { return stride_; }
    bool topDown() const { return topDown_; }
    int rowBytes() const { return topDown_ ? -stride_ : stride_; }
    size_t byteSize() const { return bytes_; }
    const void* data() const { return pages_; }
    size_t originOffset() const { return topDown_ ? static_cast<size_t>(height_ - 1) * stride_ : 0; }
    // What a plug-in is handed as the image data (it must only read it).
    void* origin() const { return static_cast<unsigned char*>(pages_) + originOffset(); }
    // An ordinary, writable copy in the same layout.
    ImageBuffer unsealed() const;

  private:
    SealedImage() = default;
    int width_ = 0, height_ = 0, stride_ = 0;
    int channels_ = 4;
    bool topDown_ = false;
    size_t bytes_ = 0;
    void* pages_ = nullptr;
};

}  // namespace ofxhost
