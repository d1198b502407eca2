/*
 * Keeps a read-only copy of an image. seal copies the pixels into private anonymous pages and
 * write-protects them with mprotect, so a later write to them faults. unsealed copies them back
 * into a fresh ImageBuffer with the same row padding. The mapping belongs to the SealedImage and
 * is unmapped in its destructor.
 */
#include "host/SealedImage.h"

#include <sys/mman.h>

#include <cstring>

namespace ofxhost {

std::shared_ptr<const SealedImage> SealedImage::seal(const ImageBuffer& image) {
    const size_t bytes = image.byteSize();
    // Empty images and any mapping or protection failure give null.
    if (bytes == 0) return nullptr;
    // Whole pages, so that nothing else shares the protected ones.
    void* pages = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pages == MAP_FAILED) return nullptr;
    std::memcpy(pages, image.data(), bytes);
    if (mprotect(pages, bytes, PROT_READ) != 0) {
        munmap(pages, bytes);
        return nullptr;
    }
    std::shared_ptr<SealedImage> sealed(new SealedImage());
    sealed->width_ = image.width();
    sealed->height_ = image.height();
    sealed->stride_ = image.stride();
    sealed->channels_ = image.channels();
    sealed->topDown_ = image.topDown();
    sealed->bytes_ = bytes;
    sealed->pages_ = pages;
    return sealed;
}

SealedImage::~SealedImage() {
    if (pages_) munmap(pages_, bytes_);
}

ImageBuffer SealedImage::unsealed() const {
    ImageBuffer copy(width_, height_, stride_ - width_ * channels_ * static_cast<int>(sizeof(float)), topDown_,
                     channels_);
    std::memcpy(copy.data(), pages_, bytes_);
    return copy;
}

}  // namespace ofxhost
