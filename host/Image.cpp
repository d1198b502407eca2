/*
 * Implements a float image buffer with 1, 3 or 4 channels, optional byte padding after each row
 * and either row order. Its storage can be borrowed from an ImagePool and is handed back on
 * destruction or move-assignment. Pixels are read and written as RGBA Pixels through at and set,
 * which convert between channel counts. The copying members build new buffers from existing ones,
 * and free functions build synthetic test images.
 */
#include "host/Image.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace ofxhost {

namespace {
// Padding must be a multiple of 4 bytes so every row starts on a float boundary.
void checkShape(int width, int height, int rowPadding, int channels) {
    if (width < 0 || height < 0) throw std::invalid_argument("negative image size");
    if (rowPadding < 0 || rowPadding % 4 != 0)
        throw std::invalid_argument("row padding must be a non-negative multiple of 4 bytes");
    if (channels != 1 && channels != 3 && channels != 4) throw std::invalid_argument("images have 1, 3 or 4 channels");
}
}  // namespace

ImageBuffer::ImageBuffer(int width, int height, int rowPadding, bool topDown, int channels)
    : width_(width), height_(height), channels_(channels), topDown_(topDown) {
    checkShape(width, height, rowPadding, channels);
    // The stride counts the pixel bytes plus the padding; rows are laid out stride bytes apart.
    stride_ = width * pixelBytes() + rowPadding;
    data_.assign(static_cast<size_t>(stride_) * height, 0);
}

ImageBuffer::ImageBuffer(int width, int height, int rowPadding, bool topDown, const std::shared_ptr<ImagePool>& pool,
                         bool clear, int channels)
    : width_(width), height_(height), channels_(channels), topDown_(topDown), pool_(pool) {
    checkShape(width, height, rowPadding, channels);
    stride_ = width * pixelBytes() + rowPadding;
    const size_t bytes = static_cast<size_t>(stride_) * height;
    // Without a pool the bytes are zero-filled; with a pool, zeroing is left to take and its clear
    // flag.
    data_ = pool ? pool->take(bytes, clear) : std::vector<unsigned char>(bytes, 0);
}

// The pool is not copied, so the copy owns a fresh vector that is freed, not returned, when the
// copy dies.
ImageBuffer::ImageBuffer(const ImageBuffer& other)
    : width_(other.width_),
      height_(other.height_),
      stride_(other.stride_),
      channels_(other.channels_),
      topDown_(other.topDown_),
      data_(other.data_) {}

ImageBuffer& ImageBuffer::operator=(const ImageBuffer& other) {
    // A temporary copy is move-assigned in, so this buffer's old storage goes back to its pool on
    // the way.
    if (this != &other) *this = ImageBuffer(other);
    return *this;
}

ImageBuffer& ImageBuffer::operator=(ImageBuffer&& other) noexcept {
    if (this == &other) return *this;
    // This buffer's own storage is returned before the other's is taken, so it is not lost.
    returnStorage();
    width_ = other.width_;
    height_ = other.height_;
    stride_ = other.stride_;
    channels_ = other.channels_;
    topDown_ = other.topDown_;
    data_ = std::move(other.data_);
    pool_ = std::move(other.pool_);
    // Leaves the source empty and poolless, so its destructor gives nothing back to the pool.
    other.data_.clear();
    other.pool_.reset();
    return *this;
}

ImageBuffer::~ImageBuffer() { returnStorage(); }

void ImageBuffer::returnStorage() {
    // pool_ is a weak reference: if the pool is already gone, the storage is simply freed with the
    // buffer.
    if (auto pool = pool_.lock()) pool->give(std::move(data_));
    pool_.reset();
}

// src must have at least this buffer's width and height. With equal channel counts each row is
// copied as raw pixel bytes, which allows different paddings. Otherwise every pixel is converted
// through at and set, and this buffer's padding is zeroed.
void ImageBuffer::copyPixelsFrom(const ImageBuffer& src) {
    const size_t bytes = static_cast<size_t>(width_) * static_cast<size_t>(pixelBytes());
    const size_t padding = static_cast<size_t>(stride_) - bytes;
    for (int y = 0; y < height_; ++y) {
        unsigned char* dst = reinterpret_cast<unsigned char*>(row(y));
        if (src.channels_ == channels_)
            std::memcpy(dst, src.row(y), bytes);
        else
            for (int x = 0; x < width_; ++x) set(x, y, src.at(x, y));
        if (padding) std::memset(dst + bytes, 0, padding);
    }
}

Pixel ImageBuffer::at(int x, int y) const {
    const float* p = row(y) + channels_ * x;
    switch (channels_) {
        case 1:
            // A single channel is replicated into all four components, so an alpha image reads as
            // grey with equal alpha.
            return Pixel{p[0], p[0], p[0], p[0]};
        case 3:
            // Three-channel pixels read as opaque.
            return Pixel{p[0], p[1], p[2], 1.0f};
        default:
            return Pixel{p[0], p[1], p[2], p[3]};
    }
}

void ImageBuffer::set(int x, int y, const Pixel& px) {
    float* p = row(y) + channels_ * x;
    if (channels_ == 1) {
        // A one-channel buffer keeps only alpha and drops the colour.
        p[0] = px.a;
        return;
    }
    p[0] = px.r;
    p[1] = px.g;
    p[2] = px.b;
    if (channels_ == 4) p[3] = px.a;
}

// Keeps the channel count and copies each row's pixel bytes into a new buffer whose padding starts
// zeroed.
ImageBuffer ImageBuffer::withLayout(int rowPadding, bool topDown) const {
    ImageBuffer out(width_, height_, rowPadding, topDown, channels_);
    const size_t bytes = static_cast<size_t>(width_) * static_cast<size_t>(pixelBytes());
    for (int y = 0; y < height_; ++y) std::memcpy(out.row(y), row(y), bytes);
    return out;
}

// Nearest-neighbour resampling at pixel centres. Shrinking a width of 4 to 2 maps x=0 to (0.5)*4/2
// = 1 and x=1 to 3. An empty source yields a zeroed buffer of the new size.
ImageBuffer ImageBuffer::resized(int width, int height) const {
    ImageBuffer out(width, height, rowPadding(), topDown_, channels_);
    if (empty()) return out;
    for (int y = 0; y < height; ++y) {
        const int sy = std::min(height_ - 1, static_cast<int>((y + 0.5) * height_ / height));
        for (int x = 0; x < width; ++x) {
            const int sx = std::min(width_ - 1, static_cast<int>((x + 0.5) * width_ / width));
            out.set(x, y, at(sx, sy));
        }
    }
    return out;
}

ImageBuffer makeSolid(int w, int h, const Pixel& p) {
    ImageBuffer img(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) img.set(x, y, p);
    return img;
}

ImageBuffer makeGradient(int w, int h) {
    // Premultiplied white whose alpha ramps from 0 on the left to 1 on the right.
    ImageBuffer img(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // For w=5, v is 0, 0.25, 0.5, 0.75 and 1. A one-column image gets 1 so that the
            // division is avoided.
            const float v = w > 1 ? static_cast<float>(x) / (w - 1) : 1.0f;
            img.set(x, y, Pixel{v, v, v, v});
        }
    return img;
}

ImageBuffer makeChecker(int w, int h, int square) {
    // Sizes below 1 are clamped, so a zero square never divides by zero.
    square = std::max(1, square);
    ImageBuffer img(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The square containing (0,0) is opaque white, and its neighbours alternate with
            // transparent black.
            const bool on = ((x / square) + (y / square)) % 2 == 0;
            img.set(x, y, on ? Pixel{1, 1, 1, 1} : Pixel{0, 0, 0, 0});
        }
    return img;
}

ImageBuffer makeChart(int w, int h) {
    // Three bands, top to bottom: six opaque colour patches; the same patches
    // at half coverage (premultiplied); a grey ramp over an alpha ramp. The
    // gaps between patches are fully transparent.
    static const Pixel colours[6] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1},
                                     {0, 1, 1, 1}, {1, 0, 1, 1}, {1, 1, 0, 1}};
    ImageBuffer img(w, h);
    for (int y = 0; y < h; ++y) {
        // With h=100, y=99 gives v=0.005, which lies in the first band's transparent margin below
        // 0.03.
        const double v = 1.0 - (y + 0.5) / h;  // 0 at the top
        for (int x = 0; x < w; ++x) {
            const double u = (x + 0.5) / w;
            Pixel p{0, 0, 0, 0};
            // u times 6 picks one of six patches. With w=60 and x=15, u≈0.258 and cell≈1.55, so
            // patch 1 (green) is chosen at 0.55 into the cell, which lies inside the patch.
            const double cell = u * 6.0;
            const int patch = std::min(5, static_cast<int>(cell));
            const double inCell = cell - patch;
            const bool inPatch = inCell > 0.08 && inCell < 0.92;
            // The bands are v below 0.33 for opaque patches after a 0.03 margin, below 0.66 for
            // half coverage after 0.36, below 0.83 for an opaque grey ramp, and above that for a
            // premultiplied alpha ramp.
            if (v < 0.33) {
                if (inPatch && v > 0.03) p = colours[patch];
            } else if (v < 0.66) {
                if (inPatch && v > 0.36) {
                    const Pixel& c = colours[patch];
                    p = Pixel{c.r * 0.5f, c.g * 0.5f, c.b * 0.5f, 0.5f};
                }
            } else if (v < 0.83) {
                const float g = static_cast<float>(u);
                p = Pixel{g, g, g, 1.0f};
            } else {
                const float a = static_cast<float>(u);
                p = Pixel{a, a, a, a};
            }
            img.set(x, y, p);
        }
    }
    return img;
}

}  // namespace ofxhost
