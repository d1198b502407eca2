// Copy kinds and the copy of a finished array into an output buffer, with
// the per-frame copy timing of host-memory outputs.

#include <atomic>
#include <chrono>

#include "gpu/RenderBufferManagerCUDA.h"
#include "gpu/RowCopies.h"
#include "core/Logger.h"

namespace RenderBufferManagerCUDA {

namespace {

constexpr std::size_t PIXEL_BYTES = 4 * sizeof(float);

// Host copies of the current frame on this thread: host-to-array and
// array-to-host milliseconds, and whether the host memory was pinned (this
// framework never pins, so it stays false).
struct FrameTiming {
    float hostToArrayMs = 0.0f;
    float arrayToHostMs = 0.0f;
    bool pinned = false;
};

std::atomic<uint64_t> g_frameCounter{0};
thread_local bool tl_timingActive = false;
thread_local FrameTiming tl_frameTiming;

bool copyFailed(cudaError_t error, cudaMemcpyKind kind) {
    Logger::getInstance().logMessage(LOG_ERROR, "cudaMemcpy2DFromArray failed: %s (copyKind=%d)",
                                     cudaGetErrorString(error), static_cast<int>(kind));
    cudaGetLastError();
    return false;
}

}  // namespace

cudaMemcpyKind getMemcpyKindForBuffer(const void* buffer, bool towardHost) {
    Logger& log = Logger::getInstance();
    cudaPointerAttributes attributes{};
    if (cudaPointerGetAttributes(&attributes, buffer) != cudaSuccess) {
        cudaGetLastError();
        log.logMessage("cudaPointerGetAttributes failed for %p, assuming device memory", buffer);
        return cudaMemcpyDeviceToDevice;
    }
    const int type = static_cast<int>(attributes.type);
    if (attributes.type == cudaMemoryTypeDevice || attributes.type == cudaMemoryTypeManaged) {
        log.logMessage("Buffer %p is device/managed memory (type=%d)", buffer, type);
        return cudaMemcpyDeviceToDevice;
    }
    if (towardHost) {
        log.logMessage("Buffer %p is host memory (type=%d), using DeviceToHost", buffer, type);
        return cudaMemcpyDeviceToHost;
    }
    log.logMessage("Buffer %p is host memory (type=%d), using HostToDevice", buffer, type);
    return cudaMemcpyHostToDevice;
}

bool copyArrayToBuffer(cudaStream_t stream, cudaArray_t array, void* destination, int width, int height, int rowBytes) {
    const cudaMemcpyKind kind = getMemcpyKindForBuffer(destination, true);
    const std::size_t widthBytes = static_cast<std::size_t>(width) * PIXEL_BYTES;

    // Both kinds go on the render's stream, after its passes, and are not
    // waited for here: the frame's one synchronisation does that.
    if (kind == cudaMemcpyDeviceToDevice) {
        const cudaError_t err = copyArrayToRows(destination, rowBytes, array, 0, 0, widthBytes, height, kind, stream);
        if (err != cudaSuccess) return copyFailed(err, kind);
        return true;
    }

    // Host memory: a copy into pageable host memory returns once it is
    // complete, so the host's clock times it (the passes before it included)
    // without events or a synchronisation of their own.
    const auto start = std::chrono::steady_clock::now();
    const cudaError_t copyResult =
        copyArrayToRows(destination, rowBytes, array, 0, 0, widthBytes, height, kind, stream);
    const float ms = copyResult != cudaSuccess
                         ? 0.0f
                         : std::chrono::duration<float, std::milli>(std::chrono::steady_clock::now() - start).count();
    tl_frameTiming.arrayToHostMs += ms;
    tl_frameTiming.pinned = false;
    tl_timingActive = true;
    const cudaError_t pending = cudaGetLastError();
    const cudaError_t err = copyResult != cudaSuccess ? copyResult : pending;

    if (tl_timingActive) {
        const uint64_t frame = ++g_frameCounter;
        const FrameTiming& t = tl_frameTiming;
        Logger::getInstance().logMessage(LOG_INFO,
                                         "[CopyTiming] frame=%lu  H2D=%.2fms  D2H=%.2fms  total=%.2fms  pinned=%s",
                                         static_cast<unsigned long>(frame), t.hostToArrayMs, t.arrayToHostMs,
                                         t.hostToArrayMs + t.arrayToHostMs, t.pinned ? "yes" : "no");
        tl_frameTiming = FrameTiming{};
        tl_timingActive = false;
    }
    if (err != cudaSuccess) return copyFailed(err, kind);
    return true;
}

uint64_t frameCounter() { return g_frameCounter.load(); }

}  // namespace RenderBufferManagerCUDA
