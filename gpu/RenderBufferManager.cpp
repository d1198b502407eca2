// RenderBufferManager: lifecycle, ping-pong accessors and the final copy.

#include "gpu/RenderBufferManager.h"

#include <atomic>
#include <ctime>

#include "audio/AudioVisualizerData.h"
#include "gpu/FinalProcessing.h"
#include "gpu/RowCopies.h"
#include "core/Logger.h"

namespace {

// Process-wide usage metrics of initializeCUDA, reported once a second at
// debug level. Diagnostics only, but atomic: renders of different instances
// run concurrently.
struct InitMetrics {
    // Counts since the previous report: initializeCUDA calls, their failures, and how often the
    // destination buffer differed from the previous call's.
    std::atomic<int> totalInits{0};
    std::atomic<int> totalFailures{0};
    std::atomic<int> dstImgBufferChanges{0};
    std::atomic<const void*> lastDstImgBuffer{nullptr};
    // Seconds since the epoch of the latest init. It is 0 until the first init, so the first init
    // never logs.
    std::atomic<long long> lastReportTime{0};
};

InitMetrics& initMetrics() {
    static InitMetrics metrics;
    return metrics;
}

void recordInit(const void* dstImgBuffer) {
    InitMetrics& m = initMetrics();
    ++m.totalInits;
    // exchange stores the new pointer and returns the old one atomically, so each init compares
    // against the one just before it, even across threads.
    if (m.lastDstImgBuffer.exchange(dstImgBuffer) != dstImgBuffer) ++m.dstImgBufferChanges;
    const long long now = static_cast<long long>(std::time(nullptr));
    const long long last = m.lastReportTime.exchange(now);
    // A report goes out on the first init in a new wall-clock second, and exchange(0) reads and
    // resets each counter in one step, so the counts cover everything since the previous report.
    // For example, 3 inits in second 100 and then one in second 101 log 4 inits.
    if (last != 0 && last != now) {
        Logger::getInstance().logMessage(
            "📊 RenderBufferManager CUDA metrics (last second): %d inits, %d failures, %d dstImgBuffer changes",
            m.totalInits.exchange(0), m.totalFailures.exchange(0), m.dstImgBufferChanges.exchange(0));
    }
}

}  // namespace

RenderBufferManager::~RenderBufferManager() { cleanup(); }

bool RenderBufferManager::initializeCUDA(int newWidth, int newHeight, cudaStream_t stream, const void* dstImgBuffer,
                                         int passes) {
    Logger& log = Logger::getInstance();
    // Same size: nothing is reallocated, and a new pass count is only recorded, since the two
    // arrays alternate for any count.
    if (initialized && newWidth == width && newHeight == height) {
        if (passes == totalPasses) {
            log.logMessage("RenderBufferManager: Reusing existing buffers (%dx%d)", width, height);
        } else {
            log.logMessage("RenderBufferManager: Pass count changed (%d→%d) but reusing buffers (same size)",
                           totalPasses, passes);
            totalPasses = passes;
        }
        return true;
    }
    if (initialized) {
        log.logMessage("RenderBufferManager: Dimensions changed (%dx%d→%dx%d) - reallocating", width, height, newWidth,
                       newHeight);
        // cleanup frees the old set and zeroes width, height and the pass count before the new
        // size is checked.
        cleanup();
    }

    // Counted before validation, so a rejected size shows up as both an init and a failure.
    recordInit(dstImgBuffer);

    std::size_t bytes = 0;
    if (!RenderBufferManagerCUDA::imageBytes(newWidth, newHeight, bytes)) {
        log.logMessage(LOG_ERROR, "RenderBufferManager: invalid buffer size %dx%d", newWidth, newHeight);
        ++initMetrics().totalFailures;
        return false;
    }
    // The size is stored before allocation. If allocation then fails, initialized stays false and
    // every accessor refuses, so the stored size is never used.
    width = newWidth;
    height = newHeight;
    bufferBytes = bytes;
    log.logMessage(LOG_INFO, "RenderBufferManager: Allocating CUDA ping-pong buffers (%dx%d, %.2f MB each)", width,
                   height, static_cast<double>(bytes) / 1048576.0);

    if (!RenderBufferManagerCUDA::initialize(width, height, passes, set)) {
        log.logMessage(LOG_ERROR, "Failed to initialize CUDA buffers");
        ++initMetrics().totalFailures;
        return false;
    }
    totalPasses = passes;
    initialized = true;
    log.logMessage(LOG_INFO, "RenderBufferManager: CUDA buffers initialized successfully");
    return true;
}

bool RenderBufferManager::usable(int pass) const {
    if (!initialized) {
        Logger::getInstance().logMessage(LOG_ERROR, "RenderBufferManager not initialized");
        return false;
    }
    // Only the lower bound is checked: any non-negative pass maps onto A or B by its parity.
    if (pass < 0) {
        Logger::getInstance().logMessage(LOG_ERROR, "RenderBufferManager: invalid pass index %d", pass);
        return false;
    }
    return true;
}

// Pass 0 reads no earlier result and gets 0. Each later pass reads the array the previous pass
// wrote: pass 1 reads A, pass 2 reads B, pass 3 reads A.
cudaTextureObject_t RenderBufferManager::getInputTexture(int pass) const {
    if (!usable(pass) || pass == 0) return 0;
    return pass % 2 == 1 ? set.textureA : set.textureB;
}

// Pass 0 and every even pass write A, and odd passes write B, so pass n writes the array that pass
// n+1 reads.
cudaSurfaceObject_t RenderBufferManager::getOutputSurface(int pass) const {
    if (!usable(pass)) return 0;
    return pass % 2 == 0 ? set.surfaceA : set.surfaceB;
}

float* RenderBufferManager::getInputBuffer(int pass) const {
    if (!usable(pass) || pass == 0) return nullptr;
    return pass % 2 == 1 ? set.bufferA : set.bufferB;
}

float* RenderBufferManager::getOutputBuffer(int pass) const {
    if (!usable(pass)) return nullptr;
    return pass % 2 == 0 ? set.bufferA : set.bufferB;
}

// The last pass has index passes-1. With passes 0 that index is -1, which usable rejects, giving
// nullptr.
float* RenderBufferManager::getFinalOutput(int passes) const { return getOutputBuffer(passes - 1); }

bool RenderBufferManager::copyFinalArrayToBuffer(cudaStream_t stream, int passes, void* destination, int copyWidth,
                                                 int copyHeight, int rowBytes) {
    Logger& log = Logger::getInstance();
    if (!initialized) {
        log.logMessage(LOG_ERROR, "RenderBufferManager not initialized for final copy");
        return false;
    }
    // With no pass run neither array holds a result, and a copy larger than
    // the arrays or a null destination would read or write out of bounds.
    if (passes < 1 || !destination || copyWidth <= 0 || copyHeight <= 0 || copyWidth > width || copyHeight > height ||
        !rowsHoldPixels(copyWidth, rowBytes)) {
        log.logMessage(LOG_ERROR,
                       "RenderBufferManager: refusing final copy of %d passes into %p (%dx%d, row bytes %d; "
                       "buffers are %dx%d)",
                       passes, destination, copyWidth, copyHeight, rowBytes, width, height);
        return false;
    }
    // The last pass writes A when its index passes-1 is even. So 3 passes end in pass 2 and copy
    // from A, while 2 passes end in pass 1 and copy from B.
    const bool fromA = passes % 2 == 1;
    log.logMessage("Copying final result from cudaArray%s to output buffer (pitch=%d bytes)", fromA ? "A" : "B",
                   rowBytes);
    return RenderBufferManagerCUDA::copyArrayToBuffer(stream, fromA ? set.arrayA : set.arrayB, destination, copyWidth,
                                                      copyHeight, rowBytes);
}

bool RenderBufferManager::applyFinalProcessing(cudaStream_t stream, const SystemParameters* params,
                                               const void* sourceBuffer, void* outputBuffer, int outWidth,
                                               int outHeight, int sourceRowBytes, int outputRowBytes,
                                               const AudioVisualizerData* viz) {
    // With the audio monitor shown, final processing runs even before any buffers exist; otherwise
    // it needs an initialized manager.
    if (!initialized && !(viz && viz->showMonitor)) {
        Logger::getInstance().logMessage(LOG_ERROR, "RenderBufferManager not initialized for final processing");
        return false;
    }
    return RenderBufferManagerCUDA::applyFinalProcessing(stream, params, sourceBuffer, outputBuffer, outWidth,
                                                         outHeight, sourceRowBytes, outputRowBytes, viz);
}

void RenderBufferManager::cleanup() {
    // Guarded by initialized, so the destructor and repeated calls do nothing once released. A
    // failed RenderBufferManagerCUDA::initialize has already emptied set itself.
    if (!initialized) return;
    RenderBufferManagerCUDA::cleanup(set);
    width = 0;
    height = 0;
    totalPasses = 0;
    bufferBytes = 0;
    initialized = false;
    Logger::getInstance().logMessage("RenderBufferManager: CUDA buffers cleaned up");
}
