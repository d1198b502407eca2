// Copy kinds, timed copies and the copy of a finished array into an output
// buffer, with the per-frame copy timing of host-memory outputs.

#include <atomic>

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

float timedCopy(cudaStream_t stream, const std::function<cudaError_t()>& copy, const char* label,
                cudaError_t* copyResult) {
    cudaEvent_t start = nullptr;
    cudaEvent_t stop = nullptr;
    const bool timed = cudaEventCreate(&start) == cudaSuccess && cudaEventCreate(&stop) == cudaSuccess;
    if (!timed) {
        // Not being able to time a copy is no reason to skip it.
        if (start) cudaEventDestroy(start);
        if (stop) cudaEventDestroy(stop);
        cudaGetLastError();
        const cudaError_t result = copy();
        if (copyResult) *copyResult = result;
        if (result == cudaSuccess) cudaStreamSynchronize(stream);
        return 0.0f;
    }

    cudaEventRecord(start, stream);
    const cudaError_t result = copy();
    cudaEventRecord(stop, stream);
    cudaStreamSynchronize(stream);
    float ms = 0.0f;
    if (cudaEventElapsedTime(&ms, start, stop) != cudaSuccess) ms = 0.0f;
    cudaEventDestroy(start);
    cudaEventDestroy(stop);
    if (copyResult) *copyResult = result;
    if (result != cudaSuccess) {
        Logger::getInstance().logMessage("CopyTiming[%s]: copy failed — %s", label, cudaGetErrorString(result));
        return 0.0f;
    }
    return ms;
}

bool copyArrayToBuffer(cudaStream_t stream, cudaArray_t array, void* destination, int width, int height, int rowBytes) {
    const cudaMemcpyKind kind = getMemcpyKindForBuffer(destination, true);
    const std::size_t widthBytes = static_cast<std::size_t>(width) * PIXEL_BYTES;

    if (kind == cudaMemcpyDeviceToDevice) {
        cudaError_t err = copyArrayToRows(destination, rowBytes, array, 0, 0, widthBytes, height, kind, stream);
        if (err == cudaSuccess) err = cudaStreamSynchronize(stream);
        if (err != cudaSuccess) return copyFailed(err, kind);
        return true;
    }

    // Host memory: let the render's work finish, then copy on the default
    // stream and time it.
    if (stream) {
        const cudaError_t err = cudaStreamSynchronize(stream);
        if (err != cudaSuccess) return copyFailed(err, kind);
    }
    cudaError_t copyResult = cudaSuccess;
    const float ms = timedCopy(
        nullptr, [&] { return copyArrayToRows(destination, rowBytes, array, 0, 0, widthBytes, height, kind, nullptr); },
        "D2H", &copyResult);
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
