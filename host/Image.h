// Host-side float RGBA images: bottom row first (the OpenFX convention) with
// a row stride that may carry padding bytes after each row.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace ofxhost {

struct Pixel {
    float r = 0, g = 0, b = 0, a = 0;
};

class ImageBuffer {
  public:
    ImageBuffer() = default;
    // rowPadding: extra bytes after each row (a multiple of 4).
    ImageBuffer(int width, int height, int rowPadding = 0);

    int width() const { return width_; }
    int height() const { return height_; }
    int rowBytes() const { return rowBytes_; }
    bool empty() const { return width_ <= 0 || height_ <= 0; }

    // Row 0 is the bottom row.
    float* row(int y) { return reinterpret_cast<float*>(data_.data() + static_cast<size_t>(y) * rowBytes_); }
    const float* row(int y) const {
        return reinterpret_cast<const float*>(data_.data() + static_cast<size_t>(y) * rowBytes_);
    }
    Pixel at(int x, int y) const;
    void set(int x, int y, const Pixel& p);
    void* data() { return data_.data(); }
    const void* data() const { return data_.data(); }
    size_t byteSize() const { return data_.size(); }

    // The same pixels with another row padding.
    ImageBuffer withPadding(int rowPadding) const;
    // Nearest-neighbour resample to another size (for render scales below 1).
    ImageBuffer resized(int width, int height) const;

  private:
    int width_ = 0, height_ = 0, rowBytes_ = 0;
    std::vector<unsigned char> data_;
};

// Generated inputs. Values are premultiplied RGBA.
ImageBuffer makeSolid(int w, int h, const Pixel& p);
ImageBuffer makeGradient(int w, int h);
ImageBuffer makeChecker(int w, int h, int square = 32);
ImageBuffer makeChart(int w, int h);

}  // namespace ofxhost
