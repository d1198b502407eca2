#pragma once
// Copies of float RGBA rows between host images, linear buffers and CUDA
// arrays whose row bytes may be negative. An image is addressed by the start
// of its bottom row and a signed row stride: row r (0 = bottom) starts at
// base + r * rowBytes, so a negative stride is an image stored top-down.
// Every copy of a host's image goes through these functions so that rows are
// addressed in one place.

#include <cstddef>

#include <cuda_runtime.h>

// Start of row r of an image whose bottom row starts at base.
inline const unsigned char* rowAddress(const void* base, int rowBytes, int r) {
    return static_cast<const unsigned char*>(base) + static_cast<std::ptrdiff_t>(r) * rowBytes;
}
inline unsigned char* rowAddress(void* base, int rowBytes, int r) {
    return static_cast<unsigned char*>(base) + static_cast<std::ptrdiff_t>(r) * rowBytes;
}

// Rows of the given stride hold width float RGBA pixels (|rowBytes| >= width × 16).
bool rowsHoldPixels(int width, int rowBytes);

// rows rows of widthBytes from src (bottom row first, signed stride) into
// array at (xBytes, y), row r to array row y + r.
cudaError_t copyRowsToArray(cudaArray_t array, std::size_t xBytes, std::size_t y, const void* src, int srcRowBytes,
                            std::size_t widthBytes, int rows, cudaMemcpyKind kind, cudaStream_t stream);

// rows rows of widthBytes from array at (xBytes, y) into dst (signed stride),
// array row y + r to row r.
cudaError_t copyArrayToRows(void* dst, int dstRowBytes, cudaArray_t array, std::size_t xBytes, std::size_t y,
                            std::size_t widthBytes, int rows, cudaMemcpyKind kind, cudaStream_t stream);

// rows rows of widthBytes from src to dst, both with signed strides.
cudaError_t copyRows(void* dst, int dstRowBytes, const void* src, int srcRowBytes, std::size_t widthBytes, int rows,
                     cudaMemcpyKind kind, cudaStream_t stream);
