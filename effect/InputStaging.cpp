/*
 * Stages an input whose bounds differ from the render window into a packed, window-sized float
 * RGBA buffer. edgeRuleFor chooses the rule. edgeCoordinate maps each window column and row to an
 * input pixel, or to -1 for black. stageForWindow copies pixel by pixel from host memory.
 * stageInputForWindow first asks where the pixels live: device pixels are copied whole into a
 * packed host buffer and synchronised, then staged the same way.
 */
#include "effect/InputStaging.h"

#include <cstring>

#include <cuda_runtime.h>

#include "effect/TextureObjects.h"
#include "gpu/RowCopies.h"

namespace {

constexpr int PIXEL_FLOATS = 4;
constexpr std::size_t PIXEL_BYTES = PIXEL_FLOATS * sizeof(float);

// Modulo that stays in [0, n) for negative c, because C++ % keeps the dividend's sign:
// wrapIndex(-1, 4) is -1 + 4 = 3.
int wrapIndex(int c, int n) {
    const int m = c % n;
    return m < 0 ? m + n : m;
}

}  // namespace

EdgeRule edgeRuleFor(BorderMode mode) {
    switch (mode) {
        case BorderMode::Repeat:
            return EdgeRule::Repeat;
        case BorderMode::Mirror:
            return EdgeRule::Mirror;
        case BorderMode::Black:
            return EdgeRule::Black;
        case BorderMode::Clamp:
        case BorderMode::Unknown:
            break;
    }
    return EdgeRule::Clamp;
}

bool sameRect(const OfxRectI& a, const OfxRectI& b) {
    return a.x1 == b.x1 && a.y1 == b.y1 && a.x2 == b.x2 && a.y2 == b.y2;
}

int edgeCoordinate(int c, int first, int end, EdgeRule rule) {
    const int n = end - first;
    // An empty input range has nothing to read under any rule, so every coordinate becomes black.
    if (n <= 0) return -1;
    if (c >= first && c < end) return c;
    switch (rule) {
        case EdgeRule::Black:
            return -1;
        case EdgeRule::Repeat:
            // Wraps with period n: over [0, 4), c = -1 reads 3 and c = 5 reads 1.
            return first + wrapIndex(c - first, n);
        case EdgeRule::Mirror: {
            // Mirror repeats with period 2n and reflects the second half: over [0, 4), c = 5 gives
            // m = 5 and reads 8 - 1 - 5 = 2, while c = -1 gives m = 7 and reads 0.
            const int m = wrapIndex(c - first, 2 * n);
            return first + (m < n ? m : 2 * n - 1 - m);
        }
        case EdgeRule::Clamp:
        default:
            return c < first ? first : end - 1;
    }
}

std::vector<float> stageForWindow(const void* pixels, int rowBytes, const OfxRectI& inputBounds, const OfxRectI& window,
                                  EdgeRule rule) {
    const int width = window.x2 - window.x1;
    const int height = window.y2 - window.y1;
    if (!pixels || width <= 0 || height <= 0) return {};
    // Zero-filled, so pixels whose row or column maps to -1 stay transparent black.
    std::vector<float> staged(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * PIXEL_FLOATS, 0.0f);
    std::vector<int> columns(static_cast<std::size_t>(width));
    // The column mapping depends only on x, so it is computed once and reused for every row.
    for (int x = 0; x < width; ++x) columns[x] = edgeCoordinate(window.x1 + x, inputBounds.x1, inputBounds.x2, rule);
    for (int y = 0; y < height; ++y) {
        const int sy = edgeCoordinate(window.y1 + y, inputBounds.y1, inputBounds.y2, rule);
        if (sy < 0) continue;
        // The row index passed is relative to the input's first row, inputBounds.y1.
        const float* row = reinterpret_cast<const float*>(rowAddress(pixels, rowBytes, sy - inputBounds.y1));
        float* out = staged.data() + static_cast<std::size_t>(y) * width * PIXEL_FLOATS;
        for (int x = 0; x < width; ++x) {
            if (columns[x] < 0) continue;
            std::memcpy(out + static_cast<std::size_t>(x) * PIXEL_FLOATS,
                        row + static_cast<std::size_t>(columns[x] - inputBounds.x1) * PIXEL_FLOATS, PIXEL_BYTES);
        }
    }
    return staged;
}

bool stageInputForWindow(const void* pixels, int rowBytes, const OfxRectI& inputBounds, const OfxRectI& window,
                         EdgeRule rule, std::vector<float>& staged, std::string& error) {
    const int inputWidth = inputBounds.x2 - inputBounds.x1;
    const int inputHeight = inputBounds.y2 - inputBounds.y1;
    cudaMemoryType type = cudaMemoryTypeUnregistered;
    // A failed query counts as host memory, so the pixels are read directly.
    if (!queryMemoryType(pixels, type, nullptr)) type = cudaMemoryTypeUnregistered;
    if (type != cudaMemoryTypeDevice) {
        staged = stageForWindow(pixels, rowBytes, inputBounds, window, rule);
        // The comma expression sets error and yields false only when staging produced nothing.
        return !staged.empty() || (error = "nothing to stage", false);
    }
    // The host copy is packed with no padding, so its stride is inputWidth × 16 bytes whatever the
    // source pitch.
    const std::size_t packedRow = static_cast<std::size_t>(inputWidth) * PIXEL_BYTES;
    std::vector<float> host(static_cast<std::size_t>(inputWidth) * static_cast<std::size_t>(inputHeight) *
                            PIXEL_FLOATS);
    cudaError_t err = copyRows(host.data(), static_cast<int>(packedRow), pixels, rowBytes, packedRow, inputHeight,
                               cudaMemcpyDeviceToHost, nullptr);
    // The copy runs on the default stream; synchronising makes the host buffer complete before
    // staging reads it, and it also surfaces an asynchronous copy error.
    if (err == cudaSuccess) err = cudaStreamSynchronize(nullptr);
    if (err != cudaSuccess) {
        // Reads and resets the last CUDA error, so a later call's error check does not report this
        // failure again.
        cudaGetLastError();
        error = std::string("copying the input to the host failed: ") + cudaGetErrorString(err);
        return false;
    }
    staged = stageForWindow(host.data(), static_cast<int>(packedRow), inputBounds, window, rule);
    return !staged.empty() || (error = "nothing to stage", false);
}
