// The linear buffers between pipelines and effect executions.

#include "effect/PipelineBuffers.h"

#include <stdexcept>

#include "effect/LinearBuffers.h"
#include "core/Logger.h"

namespace {

Logger& logger() { return Logger::getInstance(); }

// Mebibytes for the log lines: 33177600 bytes give about 31.64.
double toMB(std::size_t bytes) { return (double)bytes / (1024.0 * 1024.0); }

}  // namespace

PipelineBuffers::~PipelineBuffers() { release(); }

// Destroys each texture before freeing the buffer it views, then zeroes the cached size and count
// so the next ensure reallocates. The returned counts say how many buffers were actually freed, so
// a second call reports none.
PipelineBuffers::Released PipelineBuffers::release() {
    Released released;
    if (effectTexture) cudaDestroyTextureObject(effectTexture);
    effectTexture = 0;
    for (cudaTextureObject_t texture : outputTextures)
        if (texture) cudaDestroyTextureObject(texture);
    outputTextures.clear();
    if (effectBuffer) {
        cudaFree(effectBuffer);
        released.effectOutput = true;
    }
    effectBuffer = nullptr;
    for (float* buffer : outputBuffers) {
        if (buffer) {
            cudaFree(buffer);
            ++released.pipelineOutputs;
        }
    }
    outputBuffers.clear();
    cachedWidth = 0;
    cachedHeight = 0;
    cachedPipelineCount = 0;
    return released;
}

// Reallocates only on first use or when the width, height or pipeline count changes; otherwise the
// buffers and textures from the last call are kept. Every failure throws after release, leaving
// nothing allocated.
void PipelineBuffers::ensure(int width, int height, int pipelineCount) {
    // For example, width 1920 gives rows of 30720 bytes, already a multiple of 256. Height 1080
    // then gives 33177600 bytes per buffer, and with 2 pipelines the three buffers total about
    // 94.92 MB.
    const std::size_t bytes = linearBufferBytes(width, height);
    if (bytes == 0) throw std::runtime_error("Invalid frame size for pipeline buffers");
    if (!effectBuffer || outputBuffers.empty()) {
        logger().logMessage("Phase 3a.2: First allocation of multi-pipeline buffers (CUDA)");
    } else if (width != cachedWidth || height != cachedHeight || pipelineCount != cachedPipelineCount) {
        logger().logMessage(
            "Phase 3a.2: Dimensions/pipeline count changed (%dx%d→%dx%d, %d→%d pipelines) - reallocating (CUDA)",
            cachedWidth, cachedHeight, width, height, cachedPipelineCount, pipelineCount);
    } else {
        logger().logMessage("Phase 3a.2: Reusing cached multi-pipeline buffers (CUDA, %d pipelines, %.2f MB)",
                            pipelineCount, toMB(bytes * (std::size_t)(pipelineCount + 1)));
        return;
    }

    // Frees the old set first, so the old and new sets are never allocated at the same time.
    release();
    logger().logMessage("Phase 3a.2: Allocating CUDA linear buffers for %d pipelines (%.2f MB total) - Metal parity",
                        pipelineCount, toMB(bytes * (std::size_t)(pipelineCount + 1)));

    void* memory = nullptr;
    cudaError_t err = cudaMalloc(&memory, bytes);
    if (err != cudaSuccess) {
        // Clears the runtime's recorded last error so a later check does not report this failure
        // again.
        cudaGetLastError();
        logger().logMessage(LOG_ERROR, "Phase 3a.2: Failed to allocate effectOutput CUDA buffer: %s",
                            cudaGetErrorString(err));
        throw std::runtime_error("Failed to allocate effectOutput CUDA buffer");
    }
    effectBuffer = static_cast<float*>(memory);
    logger().logMessage("Phase 3a.2: Allocated effectOutput linear buffer (%.2f MB)", toMB(bytes));

    for (int i = 0; i < pipelineCount; ++i) {
        memory = nullptr;
        err = cudaMalloc(&memory, bytes);
        if (err != cudaSuccess) {
            cudaGetLastError();
            logger().logMessage(LOG_ERROR, "Phase 3a.2: Failed to allocate pipelineOutput[%d] CUDA buffer: %s", i,
                                cudaGetErrorString(err));
            // Frees the effect buffer and the pipeline buffers already allocated before throwing.
            release();
            throw std::runtime_error("Failed to allocate pipeline CUDA buffer");
        }
        outputBuffers.push_back(static_cast<float*>(memory));
        logger().logMessage("Phase 3a.2: Allocated pipelineOutput[%d] linear buffer (%.2f MB)", i, toMB(bytes));
    }

    // Kernels find these textures by position: a missing one would leave a
    // pass reading nothing while the frame reports success, for as long as
    // the cache lives. The frame fails instead, and the next one starts over.
    int created = 0;
    err = createLinearTexture(effectTexture, effectBuffer, width, height);
    if (err != cudaSuccess) failTexture("effectOutput", err);
    // Reached only when the texture exists, since failTexture throws.
    ++created;
    // Zero-filled first, so a release during the loop skips textures not yet created.
    outputTextures.assign(outputBuffers.size(), 0);
    for (std::size_t i = 0; i < outputBuffers.size(); ++i) {
        err = createLinearTexture(outputTextures[i], outputBuffers[i], width, height);
        if (err != cudaSuccess) failTexture("pipelineOutput_" + std::to_string(i), err);
        ++created;
    }
    logger().logMessage("Phase 3a.2: Created %d cached pitch2D texture objects (Metal parity, reused across frames)",
                        created);

    // The cache is marked valid only after every texture exists. A failure has already reset it
    // through release.
    cachedWidth = width;
    cachedHeight = height;
    cachedPipelineCount = pipelineCount;
    logger().logMessage("Phase 3a.2: All CUDA arrays allocated successfully (%d pipeline arrays + 1 effectOutput)",
                        pipelineCount);
}

// Never returns normally. It clears the runtime error, frees every buffer and texture, then throws
// with the runtime's reason.
void PipelineBuffers::failTexture(const std::string& name, cudaError_t err) {
    cudaGetLastError();
    const std::string reason =
        "Failed to create the texture of the " + name + " buffer: " + std::string(cudaGetErrorString(err));
    logger().logMessage(LOG_ERROR, "%s", reason.c_str());
    release();
    throw std::runtime_error(reason);
}

// Requires a successful ensure. Copies the whole padded buffer at the cached size, which is valid
// because ensure allocates every buffer at that same size.
bool PipelineBuffers::copyToEffectOutput(int pipelineIndex, cudaStream_t stream) {
    if (pipelineIndex < 0 || pipelineIndex >= (int)outputBuffers.size() || !effectBuffer) {
        logger().logMessage(LOG_ERROR, "Invalid pipeline index %d for feedback copy", pipelineIndex);
        return false;
    }
    const std::size_t bytes = linearBufferBytes(cachedWidth, cachedHeight);
    // Queued on stream without waiting; true means the copy was enqueued, not that it has
    // finished.
    cudaError_t err =
        cudaMemcpyAsync(effectBuffer, outputBuffers[pipelineIndex], bytes, cudaMemcpyDeviceToDevice, stream);
    if (err != cudaSuccess) {
        cudaGetLastError();
        logger().logMessage(LOG_ERROR, "CUDA feedback copy failed (pipeline %d → effectOutput): %s", pipelineIndex,
                            cudaGetErrorString(err));
        return false;
    }
    // The next execution's passes run on the same stream, after the copy:
    // nothing to wait for here.
    logger().logMessage(LOG_ERROR,
                        "✅ Feedback: Copied pipeline %d output to effectOutput (%.2f MB, CUDA, linear buffers)",
                        pipelineIndex, toMB(bytes));
    return true;
}
