// The instance's bundled textures: EXR images from the bundle's embedded
// table, decoded once per instance and handed to kernels in the
// BundledResources block.

#include "effect/BundledTextures.h"

#include <stdexcept>
#include <utility>

#include "effect/BundledResources.h"
#include "effect/TextureObjects.h"
#include "core/Logger.h"

namespace {

// Every message goes to the process-wide Logger singleton; the helper only shortens the calls.
Logger& logger() { return Logger::getInstance(); }

// Maps the codes wrapModeCode produces (repeat 1, mirror 2) to CUDA address modes; any other code,
// 0 included, falls back to clamp.
cudaTextureAddressMode addressModeFor(int wrapMode) {
    switch (wrapMode) {
        case 1:
            return cudaAddressModeWrap;
        case 2:
            return cudaAddressModeMirror;
        default:
            return cudaAddressModeClamp;
    }
}

}  // namespace

// Destruction frees every texture object and array still held, through the same release a failed
// load uses.
BundledTextures::~BundledTextures() { release(); }

// Each definition's file is reduced to its lookup key, found in the embedded table, decoded to
// float RGBA, copied into a CUDA array and wrapped in a texture object. Records keep definition
// order, minus the entries that were skipped. After a release, resourcesLoaded is false again, so
// the next call decodes everything anew.
void BundledTextures::load(const Defs& definitions, cudaStream_t stream) {
    logger().logMessage("[loadBundledResources] ENTRY");
    // Repeat calls return at once without comparing definitions with those first loaded.
    if (resourcesLoaded) {
        logger().logMessage("[loadBundledResources] Already loaded, returning true");
        return;
    }
    logger().logMessage("[loadBundledResources] Getting resource definitions from XML");
    logger().logMessage("[loadBundledResources] Got %zu resource definitions", definitions.size());
    // An empty list still marks the set loaded, so later frames leave straight away.
    if (definitions.empty()) {
        logger().logMessage("No bundled resources to load");
        resourcesLoaded = true;
        return;
    }

    logger().logMessage(LOG_INFO, "Loading %zu bundled resources...", definitions.size());
    for (const auto& def : definitions) {
        logger().logMessage("[loadBundledResources] Processing resource: name='%s', file='%s'", def.name.c_str(),
                            def.file.c_str());
        // For example, a file "noise.tile.exr" is looked up as "noise.tile", its name up to the
        // last dot.
        const std::string key = resourceLookupKey(def.file);
        logger().logMessage("[loadBundledResources] Lookup key='%s'", key.c_str());
        logger().logMessage("[loadBundledResources] Calling findEmbeddedResource");
        const EmbeddedResource* entry = findEmbeddedResource(key);
        logger().logMessage("[loadBundledResources] findEmbeddedResource returned %p", static_cast<const void*>(entry));
        // A missing or undecodable resource is only logged and skipped, so every later resource
        // sits one index lower in the kernels' block.
        if (!entry) {
            logger().logMessage(LOG_ERROR, "Bundled resource '%s' (file: %s, lookup: %s) not found in embedded data",
                                def.name.c_str(), def.file.c_str(), key.c_str());
            continue;
        }

        logger().logMessage(LOG_INFO, "Loading resource '%s': %dx%d, %d channels, %zu bytes", def.name.c_str(),
                            entry->width, entry->height, entry->channels, entry->size);
        logger().logMessage("[loadBundledResources] About to call LoadEXRFromMemory (size=%zu)", entry->size);
        DecodedImage image;
        std::string error;
        const bool decoded = decodeEXR(entry->data, entry->size, image, error);
        logger().logMessage("[loadBundledResources] LoadEXRFromMemory returned %d, pixels=%p", decoded ? 0 : -1,
                            decoded ? static_cast<const void*>(image.rgba.data()) : nullptr);
        if (!decoded) {
            logger().logMessage(LOG_ERROR, "Failed to decode EXR '%s': %s", def.name.c_str(), error.c_str());
            continue;
        }
        logger().logMessage("Decoded EXR '%s': %dx%d (expected %dx%d from metadata)", def.name.c_str(), image.width,
                            image.height, entry->width, entry->height);

        // The record takes its size from the decoded image, not from the table's width and height,
        // which only reach the log; channels come from the table, while the pixels are uploaded as
        // four floats each (see rowBytes).
        Record record;
        record.width = image.width;
        record.height = image.height;
        record.channels = entry->channels;
        record.name = def.name;
        record.samplerMode = samplerModeCode(def.samplerKind);
        record.wrapMode = wrapModeCode(def.wrapKind);

        logger().logMessage("[loadBundledResources] Creating CUDA texture %dx%d", image.width, image.height);
        logger().logMessage("[loadBundledResources] Calling cudaMallocArray");
        const cudaChannelFormatDesc channels = rgbaFloatChannelDesc();
        cudaError_t err = cudaMallocArray(&record.array, &channels, static_cast<std::size_t>(image.width),
                                          static_cast<std::size_t>(image.height));
        logger().logMessage("[loadBundledResources] cudaMallocArray returned %d", static_cast<int>(err));
        // failResource throws, so no later step runs for a failed resource; no array exists yet,
        // hence null.
        if (err != cudaSuccess) failResource(def.name, "its array could not be allocated", err, nullptr);

        logger().logMessage("[loadBundledResources] Calling cudaMemcpy2DToArray");
        // Row pitch of tightly packed RGBA floats: a 512-wide image gives 512 × 4 × 4 = 8192
        // bytes, used as both the source pitch and the copied width.
        const std::size_t rowBytes = static_cast<std::size_t>(image.width) * 4 * sizeof(float);
        // Copied on the render's stream and waited for, so the first kernel
        // that samples the resource sees it whatever stream it runs on.
        err = cudaMemcpy2DToArrayAsync(record.array, 0, 0, image.rgba.data(), rowBytes, rowBytes,
                                       static_cast<std::size_t>(image.height), cudaMemcpyHostToDevice, stream);
        // Waiting here also keeps image.rgba, a host vector destroyed at the end of this
        // iteration, alive until the asynchronous copy has read it.
        if (err == cudaSuccess) err = cudaStreamSynchronize(stream);
        logger().logMessage("[loadBundledResources] cudaMemcpy2DToArray returned %d", static_cast<int>(err));
        // The array now exists but is not yet in records, so it is passed in to be freed; release
        // would not find it.
        if (err != cudaSuccess) failResource(def.name, "its pixels could not be uploaded", err, record.array);

        logger().logMessage("[loadBundledResources] Calling cudaCreateTextureObject");
        // Sampler code 1 means nearest, so point filtering; any other code filters linearly.
        err = createArrayTextureObject(record.array, addressModeFor(record.wrapMode),
                                       record.samplerMode == 1 ? cudaFilterModePoint : cudaFilterModeLinear,
                                       &record.texture);
        logger().logMessage("[loadBundledResources] cudaCreateTextureObject returned %d, texObj=%llu",
                            static_cast<int>(err), static_cast<unsigned long long>(record.texture));
        if (err != cudaSuccess) failResource(def.name, "its texture could not be created", err, record.array);
        logger().logMessage(LOG_INFO, "Created CUDA texture for resource '%s'", def.name.c_str());
        // Only fully created textures enter records, which own both handles from here until
        // release.
        records.push_back(std::move(record));
    }

    resourcesLoaded = true;
    logger().logMessage(LOG_INFO, "Loaded %zu/%zu bundled resources successfully", records.size(), definitions.size());
}

// Clears the pending CUDA error before and after freeing the partial array, so a later runtime
// call does not report this failure again.
void BundledTextures::failResource(const std::string& name, const char* what, cudaError_t err, cudaArray_t array) {
    cudaGetLastError();
    if (array) cudaFreeArray(array);
    cudaGetLastError();
    const std::string reason =
        "Bundled resource '" + name + "' is not available: " + what + " (" + cudaGetErrorString(err) + ")";
    logger().logMessage(LOG_ERROR, "%s", reason.c_str());
    // Kernels would see the resources after it in the wrong places, or not at
    // all: the frame fails, and the next one loads every resource again.
    release();
    throw std::runtime_error(reason);
}

// resourceCount starts at 0, so a set with no records yields an empty block. Entry names point
// into the records' strings and stay valid only until the next release.
void BundledTextures::populate(BundledResources& block) const {
    block.resourceCount = 0;
    const std::size_t limit = static_cast<std::size_t>(MAX_BUNDLED_RESOURCES);
    // With a limit of, say, 8 and 10 records, entries 0 to 7 are filled, resourceCount becomes 8
    // and the warning below is logged.
    for (std::size_t k = 0; k < records.size() && k < limit; ++k) {
        const Record& record = records[k];
        BundledResourceEntry& entry = block.resources[k];
        entry.textureObject = record.texture;
        entry.name = record.name.c_str();
        entry.width = record.width;
        entry.height = record.height;
        entry.channels = record.channels;
        entry.samplerMode = record.samplerMode;
        entry.wrapMode = record.wrapMode;
        logger().logMessage("Populating bundled resource '%s': samplerMode=%d, wrapMode=%d", record.name.c_str(),
                            record.samplerMode, record.wrapMode);
        ++block.resourceCount;
    }
    if (records.size() > limit) {
        logger().logMessage(LOG_ERROR, "WARNING: %zu bundled resources exceed MAX_BUNDLED_RESOURCES (%d), truncated",
                            records.size(), static_cast<int>(MAX_BUNDLED_RESOURCES));
    }
}

// Returns at once when nothing is held and leaves resourcesLoaded as it was, so a load that kept
// no records stays loaded. Otherwise it destroys each texture before its array, clears any error
// the frees left, and marks the set unloaded so the next load starts over.
void BundledTextures::release() {
    if (records.empty()) return;
    logger().logMessage("Freeing %zu bundled resources", records.size());
    for (Record& record : records) {
        if (record.texture) cudaDestroyTextureObject(record.texture);
        if (record.array) cudaFreeArray(record.array);
    }
    cudaGetLastError();
    records.clear();
    resourcesLoaded = false;
}
