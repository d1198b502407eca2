// Allocation of the accumulation buffers and the rules for trusting and
// refreshing them.

#include "effect/AccumulationHistory.h"

#include <algorithm>
#include <stdexcept>

#include "effect/LinearBuffers.h"
#include "core/Logger.h"
#include "core/NumericNarrowing.h"

namespace {

Logger& logger() { return Logger::getInstance(); }

// Binary megabytes for the log lines only; 8388608 bytes gives 8.00.
double toMB(std::size_t bytes) { return (double)bytes / (1024.0 * 1024.0); }

}  // namespace

// Destruction goes through release(), so device buffers and textures are freed with the history.
AccumulationHistory::~AccumulationHistory() { release(); }

// Texture objects are destroyed before the device memory they were created over is freed. The
// count covers non-null buffers only. lastFrameTime is left as it is.
std::size_t AccumulationHistory::release() {
    for (cudaTextureObject_t t : textures)
        if (t) cudaDestroyTextureObject(t);
    std::size_t released = 0;
    for (float* b : buffers) {
        if (b) {
            cudaFree(b);
            ++released;
        }
    }
    textures.clear();
    buffers.clear();
    names.clear();
    // A 0x0 size plus cleared vectors makes the next ensure() take the first-allocation path.
    bufferWidth = 0;
    bufferHeight = 0;
    historyValid = false;
    return released;
}

// An unchanged size keeps the existing buffers even if defs has changed count or names. With empty
// defs, bytes are still computed and a zero byte size still throws.
void AccumulationHistory::ensure(const Defs& defs, int width, int height) {
    if (buffers.empty()) {
        logger().logMessage(LOG_INFO, "Accumulation buffers: First allocation (%zu buffers)", defs.size());
    } else if (!sized(width, height)) {
        logger().logMessage(LOG_INFO, "Accumulation buffers: Resolution changed (%dx%d → %dx%d) - reallocating",
                            bufferWidth, bufferHeight, width, height);
    } else {
        return;
    }
    release();

    const std::size_t bytes = linearBufferBytes(width, height);
    // A zero byte size counts as failure, so the loop never runs and the call throws.
    bool failed = bytes == 0;
    for (std::size_t i = 0; i < defs.size() && !failed; ++i) {
        const std::string& name = defs[i].name;
        void* memory = nullptr;
        cudaError_t err = cudaMalloc(&memory, bytes);
        if (err != cudaSuccess) {
            // Clears CUDA's last-error state so later error checks do not pick up this failure.
            cudaGetLastError();
            logger().logMessage(LOG_ERROR, "Failed to allocate accumulation buffer '%s': %s", name.c_str(),
                                cudaGetErrorString(err));
            failed = true;
            break;
        }
        // Zeroing means a kernel reading before the first copy sees zeros. A memset failure shares
        // the texture failure path.
        err = cudaMemset(memory, 0, bytes);
        cudaTextureObject_t texture = 0;
        if (err == cudaSuccess) err = createLinearTexture(texture, static_cast<float*>(memory), width, height);
        if (err != cudaSuccess) {
            cudaGetLastError();
            logger().logMessage(LOG_ERROR, "Failed to create texture for accumulation buffer '%s': %s", name.c_str(),
                                cudaGetErrorString(err));
            // This memory is not yet in buffers, so release() below would not free it.
            cudaFree(memory);
            failed = true;
            break;
        }
        // The three vectors grow in step, so index i names the same buffer, texture and name in
        // each.
        buffers.push_back(static_cast<float*>(memory));
        textures.push_back(texture);
        names.push_back(name);
        logger().logMessage(LOG_INFO, "Accumulation buffer '%s' allocated: %dx%d (%.2f MB)", name.c_str(), width,
                            height, toMB(bytes));
    }
    if (failed) {
        release();
        // Kernels would sample history that does not exist: the frame fails.
        throw std::runtime_error("Accumulation buffer allocation failed");
    }
    // With historyValid false and lastFrameTime at -1, readableAt() and jumpedBack() both stay
    // false until recordCopy().
    bufferWidth = width;
    bufferHeight = height;
    historyValid = false;
    lastFrameTime = -1.0;
    logger().logMessage(LOG_INFO, "Accumulation buffers ready: %zu buffer(s), %.2f MB total", buffers.size(),
                        toMB(bytes * buffers.size()));
}

// With last=10 and tolerance=0.5, time 9.6 is readable and 9.4 is not. A time of 0 or less is
// never readable.
bool AccumulationHistory::readableAt(double time, double tolerance) const {
    return historyValid && (lastFrameTime < 0.0 || time >= lastFrameTime - tolerance) && time > 0.0;
}

// A negative lastFrameTime means no frame was recorded, which never counts as a jump.
bool AccumulationHistory::jumpedBack(double time, double tolerance) const {
    return lastFrameTime >= 0.0 && time < lastFrameTime - tolerance;
}

void AccumulationHistory::gateCopies(const Defs& defs, double time, double tolerance,
                                     const std::function<int(const std::string&)>& readInterval, const void* owner) {
    // Defaults to refreshing everything, so the forced-copy returns need no further work.
    strobeFlags.assign(defs.size(), true);
    strobeState = true;
    if (defs.empty()) return;
    bool forceCopy = false;
    if (jumpedBack(time, tolerance)) {
        logger().logMessage(LOG_INFO,
                            "ACCUM FORCE COPY [%p]: backwards jump (last=%.1f → current=%.1f), overriding strobe gate",
                            owner, lastFrameTime, time);
        forceCopy = true;
    }
    if (!historyValid) {
        logger().logMessage(LOG_INFO,
                            "ACCUM FORCE COPY [%p]: first frame (buffer not yet valid), overriding strobe gate", owner);
        forceCopy = true;
    }
    if (forceCopy) return;
    const int frameIndex = truncateToInt(time);
    bool any = false;
    for (std::size_t i = 0; i < defs.size(); ++i) {
        if (!defs[i].strobeParam.empty()) {
            // Clamping to at least 1 keeps the modulo away from zero. With interval 3, frames 3
            // and 6 refresh and frame 4 skips.
            const int interval = std::max(1, readInterval(defs[i].strobeParam));
            strobeFlags[i] = interval < 2 || frameIndex % interval == 0;
            if (!strobeFlags[i]) {
                logger().logMessage("ACCUM STROBE SKIP [%p]: buffer '%s', frame=%d, interval=%d", owner,
                                    defs[i].name.c_str(), frameIndex, interval);
            }
        }
        // A buffer without a strobe parameter stays true, so strobeState is false only when every
        // gated buffer skips.
        any = any || strobeFlags[i];
    }
    strobeState = any;
}

// A failed copy still records its time, so jumpedBack() measures from this frame while the invalid
// flag forces a full copy next time.
void AccumulationHistory::recordCopy(double time, bool ok) {
    historyValid = ok;
    lastFrameTime = time;
}
