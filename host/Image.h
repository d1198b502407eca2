// Host-side float images with a row stride that may carry padding bytes
// after each row: RGBA (four floats a pixel) unless made with other channels
// (1: alpha alone, 3: RGB), as clips of those components are handed them. Rows are stored bottom row first (the OpenFX
// convention) or top-down; row(0) is the bottom row either way, and rowBytes() is the signed stride a plug-in is handed
// with origin() (negative for top-down rows).
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "host/ImagePool.h"

namespace ofxhost {

struct Pixel {
    float r = 0, g = 0, b = 0, a = 0;
};

class ImageBuffer {
  public:
    ImageBuffer() = default;
    // rowPadding: extra bytes after each row (a multiple of 4); topDown: the
    // bottom row is stored last; channels: 4 (RGBA), 3 (RGB) or 1 (alpha).
    ImageBuffer(int width, int height, int rowPadding = 0, bool topDown = false, int channels = 4);
    // Storage taken from pool and given back to it when this image goes;
    // zero-filled when clear (else the caller writes every byte).
    ImageBuffer(int width, int height, int rowPadding, bool topDown, const std::shared_ptr<ImagePool>& pool, bool clear,
                int channels = 4);
    // A copy owns fresh storage; a moved image keeps its pool.
    ImageBuffer(const ImageBuffer& other);
    ImageBuffer(ImageBuffer&& other) noexcept = default;
    ImageBuffer& operator=(const ImageBuffer& other);
    ImageBuffer& operator=(ImageBuffer&& other) noexcept;
    ~ImageBuffer();

    int width() const { return width_; }
    int height() const { return height_; }
    // Bytes from one row to the next in memory (always positive).
    int stride() const { return stride_; }
    bool topDown() const { return topDown_; }
    // Floats a pixel (4, 3 or 1) and the bytes they take.
    int channels() const { return channels_; }
    int pixelBytes() const { return channels_ * static_cast<int>(sizeof(float)); }
    // Bytes of padding after each row.
    int rowPadding() const { return stride_ - width_ * pixelBytes(); }
    // Signed bytes from row y to row y + 1.
    int rowBytes() const { return topDown_ ? -stride_ : stride_; }
    bool empty() const { return width_ <= 0 || height_ <= 0; }

    // Row 0 is the bottom row.
    float* row(int y) { return reinterpret_cast<float*>(data_.data() + memoryOffset(y)); }
    const float* row(int y) const { return reinterpret_cast<const float*>(data_.data() + memoryOffset(y)); }
    // The bottom row's start: what a plug-in is handed as the image data.
    void* origin() { return data_.data() + memoryOffset(0); }
    // Byte offset of origin() from data().
    size_t originOffset() const { return memoryOffset(0); }
    // Pixels of other channels read as RGBA: an alpha image's pixel is
    // (a, a, a, a) (a white matte, premultiplied), an RGB one's is opaque;
    // set keeps the channels the image has.
    Pixel at(int x, int y) const;
    void set(int x, int y, const Pixel& p);
    void* data() { return data_.data(); }
    const void* data() const { return data_.data(); }
    size_t byteSize() const { return data_.size(); }

    // The same pixels with another row padding, stored bottom row first.
    ImageBuffer withPadding(int rowPadding) const { return withLayout(rowPadding, false); }
    // The same pixels with another row padding and row order.
    ImageBuffer withLayout(int rowPadding, bool topDown) const;
    // Copies the pixels of src (same size) into this image's layout and
    // channels (converted as at() and set() do); padding bytes become zero.
    void copyPixelsFrom(const ImageBuffer& src);
    // Nearest-neighbour resample to another size (for render scales below 1).
    ImageBuffer resized(int width, int height) const;

  private:
    size_t memoryOffset(int y) const {
        const int stored = topDown_ ? height_ - 1 - y : y;
        return static_cast<size_t>(stored) * static_cast<size_t>(stride_);
    }

    int width_ = 0, height_ = 0, stride_ = 0;
    int channels_ = 4;
    bool topDown_ = false;
    void returnStorage();

    std::vector<unsigned char> data_;
    std::weak_ptr<ImagePool> pool_;
};

// Generated inputs. Values are premultiplied RGBA.
ImageBuffer makeSolid(int w, int h, const Pixel& p);
ImageBuffer makeGradient(int w, int h);
ImageBuffer makeChecker(int w, int h, int square = 32);
ImageBuffer makeChart(int w, int h);

}  // namespace ofxhost
