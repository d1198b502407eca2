// Input textures (one cached texture per input, updated in place while the
// host keeps delivering the same buffer at the same size) and the three 1×1
// default textures that stand in for unconnected inputs.

#include <algorithm>
#include <cstddef>
#include <mutex>

#include "effect/InputTextures.h"
#include "effect/TextureObjects.h"
#include "gpu/RowCopies.h"
#include "core/Logger.h"

namespace {

Logger& logger() { return Logger::getInstance(); }

// Names the copy direction for log lines, matching the cudaMemcpyKind that copyIntoArray picks.
const char* copyKindName(bool devicePixels) { return devicePixels ? "DeviceToDevice" : "HostToDevice"; }

// Is ptr device memory? Query failures count as host memory.
bool isDevicePixels(const void* pixels, const char* name, bool logType) {
    cudaMemoryType type = cudaMemoryTypeUnregistered;
    const char* errorText = nullptr;
    // On a failed query the pixels are treated as host memory and take the host-to-device copy
    // path.
    if (!queryMemoryType(pixels, type, &errorText)) {
        logger().logMessage("cudaPointerGetAttributes failed (assuming host memory): %s",
                            errorText ? errorText : "unknown error");
        return false;
    }
    // Only create asks for the type to be logged; update passes false to keep per-frame logs
    // short.
    if (logType) {
        logger().logMessage("Memory detection for '%s': type=%d (0=unregistered, 1=host, 2=device, 3=managed)", name,
                            static_cast<int>(type));
    }
    // Only device memory counts: host, registered and managed pointers all return false and are
    // copied HostToDevice.
    return type == cudaMemoryTypeDevice;
}

// Rejects images a copy could over-read: no pixels, non-positive sizes, or
// rows shorter than width × 16 bytes (in either direction).
bool validImage(const std::string& name, int width, int height, const void* pixels, int rowBytes,
                std::size_t& packedRowBytes) {
    std::size_t totalBytes = 0;
    // packedRowBytes is filled here and is the row width every later copy of this image uses.
    if (!pixels || !rgbaImageBytes(width, height, packedRowBytes, totalBytes) || !rowsHoldPixels(width, rowBytes)) {
        logger().logMessage(LOG_ERROR, "Invalid image for texture '%s': %dx%d, pitch=%d bytes, pixels=%p", name.c_str(),
                            width, height, rowBytes, pixels);
        return false;
    }
    return true;
}

// Copies a width × height float RGBA image into array on stream. Not waited
// for: the frame's passes read the array on the same stream, after the copy,
// and a copy from pageable host memory has read its source when it returns.
cudaError_t copyIntoArray(cudaArray_t array, const void* pixels, int rowBytes, std::size_t packedRowBytes, int height,
                          bool devicePixels, cudaStream_t stream) {
    // Writes at array offset (0, 0); the copy direction follows where the pixels live.
    return copyRowsToArray(array, 0, 0, pixels, rowBytes, packedRowBytes, height,
                           devicePixels ? cudaMemcpyDeviceToDevice : cudaMemcpyHostToDevice, stream);
}

void clearStaleError(const char* context, const std::string& name) {
    // Drains any error left by an earlier CUDA call so the following copy's result reflects only
    // that copy; the stale error is logged, not returned.
    const cudaError_t stale = cudaGetLastError();
    if (stale != cudaSuccess) {
        logger().logMessage("Cleared stale CUDA error before texture %s (%s): %s", context, name.c_str(),
                            cudaGetErrorString(stale));
    }
}

}  // namespace

// Destroys the texture object, then frees the array unless the record is zero-copy, whose texture
// views the caller's pixels and has no array of its own. Failures are only logged, and the record
// is reset to its defaults so it can be reused.
void InputTextures::releaseRecord(Record& record, const std::string& name) {
    if (record.texture) {
        const cudaError_t err = cudaDestroyTextureObject(record.texture);
        if (err != cudaSuccess)
            logger().logMessage(LOG_ERROR, "cudaDestroyTextureObject failed: %s", cudaGetErrorString(err));
    }
    if (record.zeroCopy) {
        logger().logMessage("No cudaArray to free for '%s' (zero-copy linear texture)", name.c_str());
    } else if (record.array) {
        const cudaError_t err = cudaFreeArray(record.array);
        if (err != cudaSuccess) logger().logMessage(LOG_ERROR, "cudaFreeArray failed: %s", cudaGetErrorString(err));
        logger().logMessage("Freed cudaArray for '%s'", name.c_str());
    }
    // Clears any error left by the destroy or free so the next CUDA call is not blamed for it.
    cudaGetLastError();
    record = Record{};
}

// Frees every cached record and the default textures through release.
InputTextures::~InputTextures() { release(); }

// The flag is read only by create, so a change affects textures created afterwards; existing
// zero-copy records stay zero-copy in update.
void InputTextures::setZeroCopyAllowed(bool allowed) {
    std::lock_guard<std::mutex> lock(mutex);
    zeroCopyAllowed = allowed;
}

// Replaces any texture cached under name. It builds either a zero-copy pitch-2D view over device
// pixels or a cudaArray read through a clamped, linearly filtered texture. With Upload::WhenRead
// the array is allocated but the copy is deferred to uploadRead; otherwise the copy is queued now
// on stream. On any failure it returns false and nothing stays cached under name.
bool InputTextures::create(const std::string& name, int width, int height, const void* pixels, int rowBytes,
                           cudaStream_t stream, Upload upload) {
    std::lock_guard<std::mutex> lock(mutex);
    logger().logMessage("createTexture: %s (%dx%d, pitch=%d bytes)", name.c_str(), width, height, rowBytes);

    auto existing = records.find(name);
    if (existing != records.end()) {
        // The old record is released before the new image is validated, so an invalid image leaves
        // name with no texture at all.
        releaseRecord(existing->second, name);
        records.erase(existing);
    }

    std::size_t packedRowBytes = 0;
    if (!validImage(name, width, height, pixels, rowBytes, packedRowBytes)) return false;

    const bool devicePixels = isDevicePixels(pixels, name.c_str(), true);
    Record record;
    record.sourcePtr = pixels;
    record.width = width;
    record.height = height;

    // A pitch-2D view needs rows in ascending order; top-down rows are copied.
    if (devicePixels && zeroCopyAllowed && rowBytes > 0) {
        logger().logMessage("Creating ZERO-COPY pitch2D texture for '%s' (device memory, pitch=%d)", name.c_str(),
                            rowBytes);
        // The view reads the caller's buffer directly, so it is only as valid as that buffer;
        // update recreates it when new pixels arrive.
        const cudaError_t err =
            createPitch2DTextureObject(pixels, width, height, static_cast<std::size_t>(rowBytes), &record.texture);
        if (err == cudaSuccess) {
            record.zeroCopy = true;
            records[name] = record;
            logger().logMessage("Texture cached for '%s' (linear=%d)", name.c_str(), 1);
            return true;
        }
        // Falls through to the array path, with texture reset so a failed handle is never cached.
        logger().logMessage("Zero-copy pitch2D failed (%s), falling back to cudaArray copy", cudaGetErrorString(err));
        cudaGetLastError();
        record.texture = 0;
    }

    logger().logMessage("Creating cudaArray texture for '%s' (%s memory)", name.c_str(),
                        devicePixels ? "device" : "host");
    const cudaChannelFormatDesc channels = rgbaFloatChannelDesc();
    // The array has width × height float4 elements; its pitch is managed by CUDA, and the copy
    // supplies the source pitch.
    cudaError_t err =
        cudaMallocArray(&record.array, &channels, static_cast<std::size_t>(width), static_cast<std::size_t>(height));
    if (err != cudaSuccess) {
        logger().logMessage(LOG_ERROR, "cudaMallocArray failed: %s", cudaGetErrorString(err));
        cudaGetLastError();
        return false;
    }
    // Clears any earlier error so a failure reported for this texture comes from its own copy.
    clearStaleError("copy", name);

    if (upload == Upload::WhenRead) {
        // Only the pointer is kept, so the pixels must stay readable until uploadRead copies them
        // or dropPending forgets them.
        record.pending = PendingUpload{pixels, rowBytes, devicePixels};
        logger().logMessage("cudaArray texture created for '%s' (pixels copied when a pass reads them)", name.c_str());
    } else {
        err = copyIntoArray(record.array, pixels, rowBytes, packedRowBytes, height, devicePixels, stream);
        if (err != cudaSuccess) {
            logger().logMessage(LOG_ERROR, "cudaMemcpy2DToArrayAsync failed (%s): %s", copyKindName(devicePixels),
                                cudaGetErrorString(err));
            // The local record is never cached on failure, so freeing its array here leaves
            // nothing behind.
            cudaFreeArray(record.array);
            cudaGetLastError();
            return false;
        }
        logger().logMessage("✅ cudaArray texture created (copied %zu bytes using %s)", packedRowBytes * height,
                            copyKindName(devicePixels));
    }

    // In the deferred case the texture exists before its array holds any pixels; uploadRead must
    // fill it before a pass samples it.
    err = createArrayTextureObject(record.array, cudaAddressModeClamp, cudaFilterModeLinear, &record.texture);
    if (err != cudaSuccess) {
        logger().logMessage(LOG_ERROR, "cudaCreateTextureObject failed: %s", cudaGetErrorString(err));
        cudaFreeArray(record.array);
        cudaGetLastError();
        return false;
    }

    records[name] = record;
    logger().logMessage("Texture cached for '%s' (linear=%d)", name.c_str(), 0);
    return true;
}

// Refreshes a cached texture with a new buffer. Width and height come from the record, so the new
// buffer is validated against the size fixed at creation; a different size needs create instead.
bool InputTextures::update(const std::string& name, const void* pixels, int rowBytes, cudaStream_t stream,
                           Upload upload) {
    std::lock_guard<std::mutex> lock(mutex);
    auto it = records.find(name);
    if (it == records.end()) {
        logger().logMessage(LOG_ERROR, "No cached texture found for %s", name.c_str());
        return false;
    }
    Record& record = it->second;
    logger().logMessage("updateTextureData: %s (pitch=%d bytes)", name.c_str(), rowBytes);

    std::size_t packedRowBytes = 0;
    if (!validImage(name, record.width, record.height, pixels, rowBytes, packedRowBytes)) return false;

    // A zero-copy record only needs a new view over the new pointer; no pixels are copied.
    if (record.zeroCopy) {
        logger().logMessage("Updating zero-copy pitch2D texture for '%s' (recreating view)", name.c_str());
        // The old view is destroyed before the new one is made, so a failure leaves the record
        // with no view, which is why it is erased below.
        if (record.texture) cudaDestroyTextureObject(record.texture);
        record.texture = 0;
        const cudaError_t err = createPitch2DTextureObject(pixels, record.width, record.height,
                                                           static_cast<std::size_t>(rowBytes), &record.texture);
        if (err != cudaSuccess) {
            logger().logMessage(LOG_ERROR, "cudaCreateTextureObject (pitch2D update) failed: %s",
                                cudaGetErrorString(err));
            cudaGetLastError();
            // The record no longer has a view; drop it so the next frame
            // creates a fresh texture instead of reusing a destroyed one.
            records.erase(it);
            return false;
        }
        record.sourcePtr = pixels;
        logger().logMessage("✅ Zero-copy pitch2D texture view updated (no copy performed!)");
        return true;
    }

    const bool devicePixels = isDevicePixels(pixels, name.c_str(), false);
    // Replaces any pending upload not yet copied, so only the latest pixels reach the array.
    if (upload == Upload::WhenRead) {
        record.pending = PendingUpload{pixels, rowBytes, devicePixels};
        record.sourcePtr = pixels;
        logger().logMessage("cudaArray texture for '%s' gets its %s pixels when a pass reads them", name.c_str(),
                            devicePixels ? "device" : "host");
        return true;
    }
    logger().logMessage("Updating cudaArray texture for '%s' (copying from %s)", name.c_str(),
                        devicePixels ? "device" : "host");
    clearStaleError("update", name);
    const cudaError_t err =
        copyIntoArray(record.array, pixels, rowBytes, packedRowBytes, record.height, devicePixels, stream);
    if (err != cudaSuccess) {
        logger().logMessage(LOG_ERROR, "cudaMemcpy2DToArrayAsync failed (%s): %s", copyKindName(devicePixels),
                            cudaGetErrorString(err));
        cudaGetLastError();
        return false;
    }
    record.sourcePtr = pixels;
    // Clearing pending stops a later uploadRead from overwriting these pixels with an older
    // deferred buffer.
    record.pending = PendingUpload{};
    logger().logMessage("✅ cudaArray texture updated (copied %zu bytes using %s)",
                        packedRowBytes * static_cast<std::size_t>(record.height), copyKindName(devicePixels));
    return true;
}

// Copies deferred pixels, on stream, only for records whose texture handle appears among the count
// handles in read, so a pass uploads just the inputs it samples. Zero-copy records and records
// with nothing pending are skipped. A failing record keeps its pending upload and the loop moves
// on; the result is false if any record failed.
bool InputTextures::uploadRead(const cudaTextureObject_t* read, std::size_t count, cudaStream_t stream) {
    std::lock_guard<std::mutex> lock(mutex);
    bool ok = true;
    for (auto& entry : records) {
        Record& record = entry.second;
        if (!record.pending.pixels || !record.array) continue;
        // A linear search over the handles; a count of 0 uploads nothing.
        if (std::find(read, read + count, record.texture) == read + count) continue;
        std::size_t packedRowBytes = 0;
        if (!validImage(entry.first, record.width, record.height, record.pending.pixels, record.pending.rowBytes,
                        packedRowBytes)) {
            ok = false;
            continue;
        }
        clearStaleError("upload", entry.first);
        const cudaError_t err = copyIntoArray(record.array, record.pending.pixels, record.pending.rowBytes,
                                              packedRowBytes, record.height, record.pending.devicePixels, stream);
        if (err != cudaSuccess) {
            logger().logMessage(LOG_ERROR, "cudaMemcpy2DToArrayAsync failed (%s) for '%s': %s",
                                copyKindName(record.pending.devicePixels), entry.first.c_str(),
                                cudaGetErrorString(err));
            cudaGetLastError();
            ok = false;
            continue;
        }
        logger().logMessage("✅ cudaArray texture '%s' uploaded for the pass that reads it (%zu bytes using %s)",
                            entry.first.c_str(), packedRowBytes * static_cast<std::size_t>(record.height),
                            copyKindName(record.pending.devicePixels));
        // Cleared after the copy, so a later pass that reads the same texture does not copy it
        // again.
        record.pending = PendingUpload{};
    }
    return ok;
}

// Forgets deferred uploads without copying; the arrays keep whatever they last held.
void InputTextures::dropPending() {
    std::lock_guard<std::mutex> lock(mutex);
    for (auto& entry : records) entry.second.pending = PendingUpload{};
}

// Copies the record under the lock; its raw handles become invalid once create, a failed update or
// release destroys them.
bool InputTextures::find(const std::string& name, Record& record) const {
    std::lock_guard<std::mutex> lock(mutex);
    auto it = records.find(name);
    if (it == records.end()) return false;
    record = it->second;
    return true;
}

void InputTextures::release() {
    std::lock_guard<std::mutex> lock(mutex);
    // Returns early with nothing cached, so repeated releases and the destructor do not log.
    if (records.empty() && !defaultTexturesCreated) return;
    logger().logMessage("cleanupTextures: %d cached", static_cast<int>(records.size()));
    for (auto& entry : records) releaseRecord(entry.second, entry.first);
    records.clear();
    if (defaultTexturesCreated) {
        releaseRecord(defaultBlack, "default black");
        releaseRecord(defaultWhite, "default white");
        releaseRecord(defaultTransparent, "default transparent");
        defaultTexturesCreated = false;
    }
}

namespace {

// A named colour for one of the 1×1 default textures; name is used only in log lines.
struct DefaultColour {
    const char* name;
    float rgba[4];
};

// One 1×1 float RGBA texture of the colour; false (with the colour's own
// error line and nothing left allocated) on failure.
bool createDefaultTexture(const DefaultColour& colour, InputTextures::Record& record) {
    const cudaChannelFormatDesc channels = rgbaFloatChannelDesc();
    cudaArray_t array = nullptr;
    cudaError_t err = cudaMallocArray(&array, &channels, 1, 1);
    if (err != cudaSuccess) {
        logger().logMessage(LOG_ERROR, "Failed to allocate %s texture array: %s", colour.name, cudaGetErrorString(err));
        cudaGetLastError();
        return false;
    }
    // One row of sizeof(rgba) = 16 bytes, with the source pitch equal to the row width.
    err = cudaMemcpy2DToArray(array, 0, 0, colour.rgba, sizeof(colour.rgba), sizeof(colour.rgba), 1,
                              cudaMemcpyHostToDevice);
    if (err != cudaSuccess) {
        logger().logMessage(LOG_ERROR, "Failed to copy %s texture data: %s", colour.name, cudaGetErrorString(err));
        cudaFreeArray(array);
        cudaGetLastError();
        return false;
    }
    cudaTextureObject_t texture = 0;
    err = createArrayTextureObject(array, cudaAddressModeClamp, cudaFilterModeLinear, &texture);
    if (err != cudaSuccess) {
        logger().logMessage(LOG_ERROR, "Failed to create %s texture object: %s", colour.name, cudaGetErrorString(err));
        cudaFreeArray(array);
        cudaGetLastError();
        return false;
    }
    // The output record is written only after every step succeeds, so on failure the caller's
    // record is left untouched.
    record = InputTextures::Record{};
    record.array = array;
    record.texture = texture;
    record.width = 1;
    record.height = 1;
    record.zeroCopy = false;
    return true;
}

}  // namespace

// Creates the three defaults at most once while they exist; width and height are only logged,
// since each default is 1×1.
bool InputTextures::createDefaults(int width, int height) {
    std::lock_guard<std::mutex> lock(mutex);
    if (defaultTexturesCreated) return true;
    logger().logMessage("Creating default textures (%dx%d)", width, height);

    static const DefaultColour colours[3] = {
        {"black", {0.0f, 0.0f, 0.0f, 1.0f}},
        {"white", {1.0f, 1.0f, 1.0f, 1.0f}},
        {"transparent", {0.0f, 0.0f, 0.0f, 0.0f}},
    };
    // Indexed in step with colours, so colours[k] fills made[k] and the rollback can name each
    // colour.
    Record* made[3] = {&defaultBlack, &defaultWhite, &defaultTransparent};
    for (int k = 0; k < 3; ++k) {
        if (!createDefaultTexture(colours[k], *made[k])) {
            // All or none: release the colours made before this one.
            for (int j = 0; j < k; ++j) releaseRecord(*made[j], colours[j].name);
            return false;
        }
    }
    // Set only after all three succeed, which keeps release from freeing a partial set.
    defaultTexturesCreated = true;
    logger().logMessage("Created default textures (black, white, transparent)");
    return true;
}

bool InputTextures::defaultsCreated() const {
    std::lock_guard<std::mutex> lock(mutex);
    return defaultTexturesCreated;
}

// Mode 1 is black, 2 white and 3 transparent. Any other mode, like a call before createDefaults,
// returns 0.
cudaTextureObject_t InputTextures::defaultTexture(int mode) const {
    std::lock_guard<std::mutex> lock(mutex);
    if (!defaultTexturesCreated) {
        logger().logMessage(LOG_ERROR, "Default textures not created yet");
        return 0;
    }
    switch (mode) {
        case 1:
            return defaultBlack.texture;
        case 2:
            return defaultWhite.texture;
        case 3:
            return defaultTransparent.texture;
        default:
            return 0;
    }
}
