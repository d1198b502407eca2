// Host side of the final-processing pass: copies the output (and, for a
// partial blend, the source) into surface-capable arrays, runs the kernel and
// copies the result back into the output buffer. When the pass would leave
// every pixel as it is, it does none of that.

#include "gpu/FinalProcessing.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "gpu/RenderBufferManager.h"
#include "gpu/RowCopies.h"
#include "core/Logger.h"

namespace {

constexpr std::size_t PIXEL_BYTES = 4 * sizeof(float);

// The arrays and surfaces of one pass. Those the pass made itself are
// released whatever way it ends; borrowed ones are left alone.
struct PassResources {
    cudaArray_t outputArray = nullptr;
    cudaArray_t sourceArray = nullptr;
    cudaSurfaceObject_t outputSurface = 0;
    cudaSurfaceObject_t sourceSurface = 0;
    bool outputBorrowed = false;
    bool sourceBorrowed = false;

    ~PassResources() {
        if (!outputBorrowed) {
            if (outputSurface) cudaDestroySurfaceObject(outputSurface);
            if (outputArray) cudaFreeArray(outputArray);
        }
        if (!sourceBorrowed) {
            if (sourceSurface) cudaDestroySurfaceObject(sourceSurface);
            if (sourceArray) cudaFreeArray(sourceArray);
        }
    }
};

bool allocateSurfaceArray(cudaArray_t& array, int width, int height) {
    cudaChannelFormatDesc desc = cudaCreateChannelDesc(32, 32, 32, 32, cudaChannelFormatKindFloat);
    return cudaMallocArray(&array, &desc, (std::size_t)width, (std::size_t)height, cudaArraySurfaceLoadStore) ==
           cudaSuccess;
}

bool createSurface(cudaSurfaceObject_t& surface, cudaArray_t array) {
    cudaResourceDesc res{};
    res.resType = cudaResourceTypeArray;
    res.res.array.array = array;
    return cudaCreateSurfaceObject(&surface, &res) == cudaSuccess;
}

const char* lastErrorString() { return cudaGetErrorString(cudaGetLastError()); }

// Copies the part of the source that overlaps the output into a zeroed
// width x height array on the stream.
bool uploadSource(PassResources& res, const FinalProcessingSource& source, int width, int height, cudaStream_t stream) {
    if (!res.sourceBorrowed && !allocateSurfaceArray(res.sourceArray, width, height)) {
        Logger::getInstance().logMessage(LOG_ERROR, "Failed to allocate source array for final processing: %s",
                                         lastErrorString());
        return false;
    }
    const int x0 = std::max(0, source.offsetX);
    const int y0 = std::max(0, source.offsetY);
    const int x1 = (int)std::min<long long>(width, (long long)source.offsetX + source.width);
    const int y1 = (int)std::min<long long>(height, (long long)source.offsetY + source.height);
    const bool coversOutput = x0 == 0 && y0 == 0 && x1 == width && y1 == height;

    if (!coversOutput) {
        // Outside the source's bounds the blend reads transparent black.
        std::vector<float> zeros((std::size_t)width * (std::size_t)height * 4, 0.0f);
        // A copy from pageable host memory has read its source when it
        // returns, so the zeros may go at once.
        if (cudaMemcpy2DToArrayAsync(res.sourceArray, 0, 0, zeros.data(), (std::size_t)width * PIXEL_BYTES,
                                     (std::size_t)width * PIXEL_BYTES, (std::size_t)height, cudaMemcpyHostToDevice,
                                     stream) != cudaSuccess) {
            Logger::getInstance().logMessage(LOG_ERROR, "Failed to copy source buffer to array: %s (copyKind=%d)",
                                             lastErrorString(), (int)cudaMemcpyHostToDevice);
            return false;
        }
    }
    if (x1 > x0 && y1 > y0) {
        const cudaMemcpyKind kind = RenderBufferManagerCUDA::getMemcpyKindForBuffer(source.pixels, false);
        const unsigned char* first = rowAddress(source.pixels, source.rowBytes, y0 - source.offsetY) +
                                     (std::size_t)(x0 - source.offsetX) * PIXEL_BYTES;
        if (copyRowsToArray(res.sourceArray, (std::size_t)x0 * PIXEL_BYTES, (std::size_t)y0, first, source.rowBytes,
                            (std::size_t)(x1 - x0) * PIXEL_BYTES, y1 - y0, kind, stream) != cudaSuccess) {
            Logger::getInstance().logMessage(LOG_ERROR, "Failed to copy source buffer to array: %s (copyKind=%d)",
                                             lastErrorString(), (int)kind);
            return false;
        }
    }
    if (!res.sourceBorrowed && !createSurface(res.sourceSurface, res.sourceArray)) {
        Logger::getInstance().logMessage(LOG_ERROR, "Failed to create source surface: %s", lastErrorString());
        return false;
    }
    return true;
}

bool validSource(const FinalProcessingSource& source) {
    if (!source.pixels) return false;
    if (source.height <= 0 || !rowsHoldPixels(source.width, source.rowBytes)) {
        Logger::getInstance().logMessage(LOG_ERROR,
                                         "Final processing: source image %dx%d with row bytes %d is "
                                         "not a float RGBA image - blending without it",
                                         source.width, source.height, source.rowBytes);
        return false;
    }
    return true;
}

}  // namespace

namespace RenderBufferManagerCUDA {

bool applyFinalProcessing(cudaStream_t stream, const SystemParameters* params, const void* sourceBuffer,
                          void* outputBuffer, int width, int height, int sourceRowBytes, int outputRowBytes,
                          const AudioVisualizerData* viz) {
    FinalProcessingSource source;
    source.pixels = sourceBuffer;
    source.rowBytes = sourceRowBytes;
    source.width = width;
    source.height = height;
    return applyFinalProcessing(stream, params, source, outputBuffer, width, height, outputRowBytes, viz, nullptr);
}

bool applyFinalProcessing(cudaStream_t stream, const SystemParameters* params, const FinalProcessingSource& source,
                          void* outputBuffer, int width, int height, int outputRowBytes, const AudioVisualizerData* viz,
                          const FinalProcessingScratch* scratch) {
    Logger& log = Logger::getInstance();
    if (!params || !outputBuffer || height <= 0 || !rowsHoldPixels(width, outputRowBytes)) {
        log.logMessage(LOG_ERROR, "Final processing: invalid output %p (%dx%d, row bytes %d)", outputBuffer, width,
                       height, outputRowBytes);
        return false;
    }
    const std::size_t rowBytes = (std::size_t)width * PIXEL_BYTES;

    // With no blend, no monitor and no banner every pixel would be read and
    // written back unchanged: nothing to do, and no frame is copied.
    const bool blends = params->globalBlend < 1.0f && validSource(source);
    if (!blends && !(viz && (viz->showMonitor || viz->analysisRunning))) {
        log.logMessage("Final processing: nothing to apply (full blend, no monitor, no banner)");
        return true;
    }

    // Every copy and the kernel go to the render's stream, in order after
    // the passes, whether the output is host or device memory.
    const cudaMemcpyKind toArray = getMemcpyKindForBuffer(outputBuffer, false);
    cudaStream_t s = stream;

    PassResources res;
    if (scratch && scratch->outputArray && scratch->outputSurface) {
        res.outputArray = scratch->outputArray;
        res.outputSurface = scratch->outputSurface;
        res.outputBorrowed = true;
    }
    if (scratch && scratch->sourceArray && scratch->sourceSurface) {
        res.sourceArray = scratch->sourceArray;
        res.sourceSurface = scratch->sourceSurface;
        res.sourceBorrowed = true;
    }
    if (!res.outputBorrowed && !allocateSurfaceArray(res.outputArray, width, height)) {
        log.logMessage(LOG_ERROR, "Failed to allocate output array for final processing: %s", lastErrorString());
        return false;
    }
    const bool holdsOutput = res.outputBorrowed && scratch->outputArrayHoldsOutput;
    if (!holdsOutput && copyRowsToArray(res.outputArray, 0, 0, outputBuffer, outputRowBytes, rowBytes, height, toArray,
                                        s) != cudaSuccess) {
        log.logMessage(LOG_ERROR, "Failed to copy output buffer to array: %s (copyKind=%d)", lastErrorString(),
                       (int)toArray);
        return false;
    }
    if (!res.outputBorrowed && !createSurface(res.outputSurface, res.outputArray)) {
        log.logMessage(LOG_ERROR, "Failed to create output surface: %s", lastErrorString());
        return false;
    }

    bool sourceUploaded = false;
    if (blends) {
        if (!uploadSource(res, source, width, height, s)) return false;
        sourceUploaded = true;
    }

    AudioVisualizerData noMonitor{};
    SystemParameters block = *params;
    block.width = width;
    block.height = height;
    const cudaSurfaceObject_t sourceSurface = sourceUploaded ? res.sourceSurface : 0;
    cudaError_t launched =
        launchFinalProcessingKernel(s, res.outputSurface, sourceSurface, block, viz ? *viz : noMonitor);
    cudaError_t pending = cudaGetLastError();
    if (launched != cudaSuccess || pending != cudaSuccess) {
        log.logMessage(LOG_ERROR, "Failed to launch final processing kernel: %s",
                       cudaGetErrorString(launched != cudaSuccess ? launched : pending));
        return false;
    }

    const cudaMemcpyKind fromArray = getMemcpyKindForBuffer(outputBuffer, true);
    if (copyArrayToRows(outputBuffer, outputRowBytes, res.outputArray, 0, 0, rowBytes, height, fromArray, s) !=
        cudaSuccess) {
        log.logMessage(LOG_ERROR, "Failed to copy result back to output buffer: %s (copyKind=%d)", lastErrorString(),
                       (int)fromArray);
        return false;
    }
    // Arrays this pass made itself are freed when it returns: their work must
    // be done first. Borrowed ones are waited for with the rest of the frame.
    const bool freesArrays = !res.outputBorrowed || (sourceUploaded && !res.sourceBorrowed);
    if (freesArrays && cudaStreamSynchronize(s) != cudaSuccess) {
        log.logMessage(LOG_ERROR, "Final processing kernel failed: %s", lastErrorString());
        return false;
    }

    log.logMessage("Final processing completed successfully");
    return true;
}

}  // namespace RenderBufferManagerCUDA
