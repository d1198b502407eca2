// Allocation and release of a ping-pong working set.

#include <limits>

#include "gpu/RenderBufferManagerCUDA.h"
#include "core/Logger.h"

namespace RenderBufferManagerCUDA {

namespace {

// Each pixel is four 32-bit float channels, 16 bytes, matching the channel format of the arrays
// below. MEBIBYTE only scales sizes for the logs.
constexpr std::size_t PIXEL_BYTES = 4 * sizeof(float);
constexpr double MEBIBYTE = 1048576.0;

// Logs a failed step, clears the runtime's pending error (it has been
// reported here) and releases what was allocated before it.
bool fail(WorkingSet& set, const char* format, cudaError_t error) {
    Logger::getInstance().logMessage(LOG_ERROR, format, cudaGetErrorString(error));
    cudaGetLastError();
    // Because cleanup leaves the set empty, the caller can retry initialize or call cleanup again
    // without freeing anything twice.
    cleanup(set);
    return false;
}

// A failed release is reported and cleared; the remaining releases go on.
void released(cudaError_t error, const char* what) {
    if (error == cudaSuccess) return;
    Logger::getInstance().logMessage(LOG_ERROR, "RenderBufferManager CUDA: failed to release %s: %s", what,
                                     cudaGetErrorString(error));
    cudaGetLastError();
}

cudaError_t createTexture(cudaTextureObject_t* texture, cudaArray_t array) {
    cudaResourceDesc resource{};
    resource.resType = cudaResourceTypeArray;
    resource.res.array.array = array;
    cudaTextureDesc desc{};
    desc.addressMode[0] = cudaAddressModeClamp;
    desc.addressMode[1] = cudaAddressModeClamp;
    // Linear filtering with normalized coordinates: kernels sample with x and y in [0,1] and get
    // interpolated floats, and reads outside that range clamp to the edge pixels.
    desc.filterMode = cudaFilterModeLinear;
    desc.readMode = cudaReadModeElementType;
    desc.normalizedCoords = 1;
    return cudaCreateTextureObject(texture, &resource, &desc, nullptr);
}

cudaError_t createSurface(cudaSurfaceObject_t* surface, cudaArray_t array) {
    cudaResourceDesc resource{};
    resource.resType = cudaResourceTypeArray;
    resource.res.array.array = array;
    return cudaCreateSurfaceObject(surface, &resource);
}

}  // namespace

bool imageBytes(int width, int height, std::size_t& bytes) {
    bytes = 0;
    // Zero or negative sizes give false, with bytes left at 0.
    if (width <= 0 || height <= 0) return false;
    const std::size_t w = static_cast<std::size_t>(width);
    const std::size_t h = static_cast<std::size_t>(height);
    const std::size_t limit = std::numeric_limits<std::size_t>::max();
    // Overflow guard done by division before any multiplication: first w*16 must fit, then
    // h*(w*16). For example, 1920x1080 passes and gives 1920*1080*16 = 33,177,600 bytes, about
    // 31.64 MiB.
    if (w > limit / PIXEL_BYTES || h > limit / (w * PIXEL_BYTES)) return false;
    bytes = w * h * PIXEL_BYTES;
    return true;
}

bool initialize(int width, int height, int totalPasses, WorkingSet& set) {
    Logger& log = Logger::getInstance();
    // Releases whatever set already holds first, so calling initialize on a live set reallocates
    // instead of leaking. On a size error the set is left empty.
    cleanup(set);
    std::size_t bytes = 0;
    if (!imageBytes(width, height, bytes)) {
        log.logMessage(LOG_ERROR, "RenderBufferManager CUDA: invalid buffer size %dx%d", width, height);
        return false;
    }

    // Steps run in dependency order: buffers, then arrays, then textures, then surfaces. The first
    // failure hands the partly filled set to fail, which frees all of it and returns false.
    cudaError_t err = cudaMalloc(reinterpret_cast<void**>(&set.bufferA), bytes);
    if (err != cudaSuccess) return fail(set, "Failed to allocate bufferA: %s", err);
    err = cudaMalloc(reinterpret_cast<void**>(&set.bufferB), bytes);
    if (err != cudaSuccess) return fail(set, "Failed to allocate bufferB: %s", err);
    const double mb = static_cast<double>(bytes) / MEBIBYTE;
    log.logMessage(LOG_INFO, "RenderBufferManager: Allocated both ping-pong buffers (%.2f MB each, %.2f MB total)", mb,
                   2.0 * mb);

    const cudaChannelFormatDesc channels = cudaCreateChannelDesc(32, 32, 32, 32, cudaChannelFormatKindFloat);
    // These arrays back both the textures and the surfaces; the cudaArraySurfaceLoadStore flag is
    // what allows surface objects to be created on them.
    err = cudaMallocArray(&set.arrayA, &channels, static_cast<std::size_t>(width), static_cast<std::size_t>(height),
                          cudaArraySurfaceLoadStore);
    if (err != cudaSuccess) return fail(set, "Failed to allocate CUDA array A: %s", err);
    err = cudaMallocArray(&set.arrayB, &channels, static_cast<std::size_t>(width), static_cast<std::size_t>(height),
                          cudaArraySurfaceLoadStore);
    if (err != cudaSuccess) return fail(set, "Failed to allocate CUDA array B: %s", err);

    err = createTexture(&set.textureA, set.arrayA);
    if (err != cudaSuccess) return fail(set, "Failed to create texture object A: %s", err);
    err = createTexture(&set.textureB, set.arrayB);
    if (err != cudaSuccess) return fail(set, "Failed to create texture object B: %s", err);

    err = createSurface(&set.surfaceA, set.arrayA);
    if (err != cudaSuccess) return fail(set, "Failed to create surface object A: %s", err);
    err = createSurface(&set.surfaceB, set.arrayB);
    if (err != cudaSuccess) return fail(set, "Failed to create surface object B: %s", err);

    // totalPasses is only logged here and sizes nothing: two arrays and two buffers serve any pass
    // count by alternating.
    log.logMessage(LOG_INFO, "RenderBufferManager CUDA: Initialized %dx%d ping-pong buffers (totalPasses=%d)", width,
                   height, totalPasses);
    return true;
}

void cleanup(WorkingSet& set) {
    // Objects before the arrays they view; every release is attempted even
    // when an earlier one fails.
    if (set.textureA) released(cudaDestroyTextureObject(set.textureA), "texture object A");
    if (set.textureB) released(cudaDestroyTextureObject(set.textureB), "texture object B");
    if (set.surfaceA) released(cudaDestroySurfaceObject(set.surfaceA), "surface object A");
    if (set.surfaceB) released(cudaDestroySurfaceObject(set.surfaceB), "surface object B");
    if (set.arrayA) released(cudaFreeArray(set.arrayA), "CUDA array A");
    if (set.arrayB) released(cudaFreeArray(set.arrayB), "CUDA array B");
    if (set.bufferA) released(cudaFree(set.bufferA), "bufferA");
    if (set.bufferB) released(cudaFree(set.bufferB), "bufferB");
    // Sampled before the reset, so the message is logged only when memory was held. A second
    // cleanup of an already empty set releases nothing and logs nothing.
    const bool held = set.bufferA || set.bufferB || set.arrayA || set.arrayB;
    set = WorkingSet{};
    if (held) Logger::getInstance().logMessage("RenderBufferManager CUDA: Cleaned up");
}

}  // namespace RenderBufferManagerCUDA
