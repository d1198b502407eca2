/*
 * Copies float RGBA rows between host images, linear buffers and CUDA arrays whose row stride may
 * be negative. Each copy is queued on the given stream and returns without waiting for it. Every
 * row of a negative-stride image is addressed through rowAddress.
 */
#include "gpu/RowCopies.h"

#include <cstdlib>

// A 2D copy takes unsigned pitches, so an image stored top-down is copied
// one row at a time; positive strides keep the single 2D copy.

bool rowsHoldPixels(int width, int rowBytes) {
    if (width <= 0) return false;
    // The magnitude is taken in long long so INT_MIN cannot overflow, and width * 16 is multiplied
    // there too; e.g. width 100 needs |rowBytes| >= 1600, so both 1600 and -1600 pass.
    const long long magnitude = std::llabs(static_cast<long long>(rowBytes));
    return magnitude >= static_cast<long long>(width) * 16;
}

cudaError_t copyRowsToArray(cudaArray_t array, std::size_t xBytes, std::size_t y, const void* src, int srcRowBytes,
                            std::size_t widthBytes, int rows, cudaMemcpyKind kind, cudaStream_t stream) {
    // Zero or negative row counts queue nothing and report success.
    if (rows <= 0) return cudaSuccess;
    if (srcRowBytes >= 0)
        return cudaMemcpy2DToArrayAsync(array, xBytes, y, src, static_cast<std::size_t>(srcRowBytes), widthBytes,
                                        static_cast<std::size_t>(rows), kind, stream);
    // Each one-row copy uses widthBytes as its pitch, which meets the rule that a pitch is at
    // least the copied width; source row r lands in array row y + r. The first failing row's error
    // is returned, and rows queued before it stay queued.
    for (int r = 0; r < rows; ++r) {
        const cudaError_t err =
            cudaMemcpy2DToArrayAsync(array, xBytes, y + static_cast<std::size_t>(r), rowAddress(src, srcRowBytes, r),
                                     widthBytes, widthBytes, 1, kind, stream);
        if (err != cudaSuccess) return err;
    }
    return cudaSuccess;
}

cudaError_t copyArrayToRows(void* dst, int dstRowBytes, cudaArray_t array, std::size_t xBytes, std::size_t y,
                            std::size_t widthBytes, int rows, cudaMemcpyKind kind, cudaStream_t stream) {
    if (rows <= 0) return cudaSuccess;
    if (dstRowBytes >= 0)
        return cudaMemcpy2DFromArrayAsync(dst, static_cast<std::size_t>(dstRowBytes), array, xBytes, y, widthBytes,
                                          static_cast<std::size_t>(rows), kind, stream);
    for (int r = 0; r < rows; ++r) {
        const cudaError_t err =
            cudaMemcpy2DFromArrayAsync(rowAddress(dst, dstRowBytes, r), widthBytes, array, xBytes,
                                       y + static_cast<std::size_t>(r), widthBytes, 1, kind, stream);
        if (err != cudaSuccess) return err;
    }
    return cudaSuccess;
}

cudaError_t copyRows(void* dst, int dstRowBytes, const void* src, int srcRowBytes, std::size_t widthBytes, int rows,
                     cudaMemcpyKind kind, cudaStream_t stream) {
    if (rows <= 0) return cudaSuccess;
    // The single 2D copy needs both strides non-negative; if either is negative, every row becomes
    // its own linear copy at its own start address.
    if (dstRowBytes >= 0 && srcRowBytes >= 0)
        return cudaMemcpy2DAsync(dst, static_cast<std::size_t>(dstRowBytes), src, static_cast<std::size_t>(srcRowBytes),
                                 widthBytes, static_cast<std::size_t>(rows), kind, stream);
    for (int r = 0; r < rows; ++r) {
        const cudaError_t err =
            cudaMemcpyAsync(rowAddress(dst, dstRowBytes, r), rowAddress(src, srcRowBytes, r), widthBytes, kind, stream);
        if (err != cudaSuccess) return err;
    }
    return cudaSuccess;
}
