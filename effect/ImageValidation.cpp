/*
 * Checks an image's pixel format, size and row stride in that order, and returns the first problem
 * as text or an empty string.
 */
#include "effect/ImageValidation.h"

#include <cstdint>

std::string describeImageProblem(int width, int height, int rowBytes, bool floatDepth, bool rgba) {
    if (!floatDepth || !rgba) return "pixels are not 32-bit float RGBA";
    if (width <= 0 || height <= 0)
        return "size " + std::to_string(width) + "x" + std::to_string(height) + " is not positive";
    // Each float RGBA pixel is 16 bytes, so a 1920-wide row needs 30720; 64-bit arithmetic keeps
    // large widths from overflowing.
    const std::uint64_t row = (std::uint64_t)width * 16u;
    // Negative row bytes are rows stored top-down; only their magnitude counts.
    const std::uint64_t magnitude = rowBytes < 0 ? (std::uint64_t)(-(std::int64_t)rowBytes) : (std::uint64_t)rowBytes;
    if (magnitude < row)
        return "row bytes " + std::to_string(rowBytes) + " are fewer than one row of " + std::to_string(row);
    return std::string();
}
