// Device buffers: count resolution, (re)allocation and the kernels' block.

#include "effect/DeviceBufferSet.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include <cuda_runtime.h>

#include "core/Logger.h"

namespace {

Logger& logger() { return Logger::getInstance(); }

}  // namespace

// Float2 and Uint64 take 8 bytes, Float3 12 and Float4 16; the other listed types, Unknown
// included, leave the switch and get 4, as does any value outside the enum.
int deviceBufferElementSize(DeviceBufferType type) {
    switch (type) {
        case DeviceBufferType::Float2:
        case DeviceBufferType::Uint64:
            return 8;
        case DeviceBufferType::Float3:
            return 12;
        case DeviceBufferType::Float4:
            return 16;
        case DeviceBufferType::Float:
        case DeviceBufferType::Int:
        case DeviceBufferType::Uint32:
        case DeviceBufferType::Unknown:
            break;
    }
    return 4;
}

// def.count is tried in order as exactly "image", then a "param:" prefix, then decimal text. A
// 1920×1080 frame gives 2,073,600 elements for "image"; the product is taken in long long so that
// it cannot overflow before the INT_MAX check.
int resolveDeviceBufferCount(const XMLEffectDefinition::DeviceBufferDef& def, int width, int height,
                             const std::function<int(const std::string&)>& readParam) {
    static const std::string paramPrefix = "param:";
    long long count = 0;
    if (def.count == "image") {
        count = (long long)width * (long long)height;
    } else if (def.count.compare(0, paramPrefix.size(), paramPrefix) == 0) {
        const std::string param = def.count.substr(paramPrefix.size());
        // The parameter's value is used as it stands; below 1, for example 0, it is logged and
        // raised to 1.
        count = readParam(param);
        if (count < 1) {
            logger().logMessage(LOG_ERROR, "Device buffer '%s': param '%s' resolved to %d (must be > 0)",
                                def.name.c_str(), param.c_str(), (int)count);
            count = 1;
        }
    } else {
        char* end = nullptr;
        errno = 0;
        // strtoll stops at the first non-digit, so "64px" reads as 64; only text without a leading
        // number, or a value out of range, throws.
        count = std::strtoll(def.count.c_str(), &end, 10);
        if (end == def.count.c_str() || errno == ERANGE) {
            throw std::runtime_error("Device buffer '" + def.name + "': count '" + def.count + "' is not a number");
        }
        if (count < 1) {
            logger().logMessage(LOG_ERROR, "Device buffer '%s': count %lld must be > 0 - using 1", def.name.c_str(),
                                count);
            count = 1;
        }
    }
    // Only the image product or large decimal text can get here above INT_MAX, since the param
    // branch already yields an int.
    if (count > INT_MAX) throw std::runtime_error("Device buffer '" + def.name + "': element count too large");
    return (int)count;
}

DeviceBufferSet::~DeviceBufferSet() { release(); }

// Empties the four parallel vectors together, so index i in each always describes the same buffer;
// bufferWidth and bufferHeight are kept.
void DeviceBufferSet::freeBuffers() {
    for (void* p : pointers)
        if (p) cudaFree(p);
    pointers.clear();
    counts.clear();
    elementSizes.clear();
    names.clear();
}

// The count is taken before freeBuffers empties pointers; the block is reset so that kernels no
// longer see freed addresses.
std::size_t DeviceBufferSet::release() {
    const std::size_t released =
        (std::size_t)std::count_if(pointers.begin(), pointers.end(), [](void* p) { return p != nullptr; });
    freeBuffers();
    kernelBlock = DeviceBuffers{};
    return released;
}

void DeviceBufferSet::ensure(const Defs& defs, int width, int height,
                             const std::function<int(const std::string&)>& readParam) {
    // An empty definition list returns before touching anything, leaving any earlier buffers and
    // block as they were.
    if (defs.empty()) return;
    std::memset(&kernelBlock, 0, sizeof(kernelBlock));

    std::vector<int> wanted;
    bool dependsOnImage = false;
    for (const XMLEffectDefinition::DeviceBufferDef& def : defs) {
        dependsOnImage = dependsOnImage || def.count == "image";
        // All counts are resolved before any memory changes, so a throw here leaves the current
        // buffers in place, while the block is already zeroed.
        wanted.push_back(resolveDeviceBufferCount(def, width, height, readParam));
    }

    // Reallocates when there are no buffers, the number of definitions changed, any count differs,
    // or an "image" buffer's frame size changed. Going from 1920×1080 to 1280×720 with only fixed
    // counts reallocates nothing.
    bool realloc = pointers.empty() || pointers.size() != defs.size();
    for (std::size_t i = 0; !realloc && i < defs.size(); ++i) realloc = wanted[i] != counts[i];
    if (!realloc && dependsOnImage && (width != bufferWidth || height != bufferHeight)) realloc = true;

    if (realloc) {
        // Every buffer is freed and allocated again, even when only one count changed.
        freeBuffers();
        double totalMB = 0.0;
        for (std::size_t i = 0; i < defs.size(); ++i) {
            const int elementSize = deviceBufferElementSize(defs[i].elementType);
            // For example, 2,073,600 Float4 elements take 33,177,600 bytes, logged as 31.64 MB.
            const std::size_t bytes = (std::size_t)wanted[i] * (std::size_t)elementSize;
            void* memory = nullptr;
            cudaError_t err = cudaMalloc(&memory, bytes);
            if (err != cudaSuccess) {
                // Clears the failed call's error so that a later runtime call does not report it.
                cudaGetLastError();
                logger().logMessage(LOG_ERROR, "Failed to allocate device buffer '%s' (%zu bytes): %s",
                                    defs[i].name.c_str(), bytes, cudaGetErrorString(err));
                // Kernels would find no buffer where the definition declares
                // one: the frame fails, and the next one allocates again.
                freeBuffers();
                kernelBlock = DeviceBuffers{};
                throw std::runtime_error("Failed to allocate device buffer '" + defs[i].name +
                                         "': " + cudaGetErrorString(err));
            }
            pointers.push_back(memory);
            counts.push_back(wanted[i]);
            elementSizes.push_back(elementSize);
            names.push_back(defs[i].name);
            const double mb = (double)bytes / (1024.0 * 1024.0);
            totalMB += mb;
            logger().logMessage(LOG_INFO, "Device buffer '%s': %d elements x %d bytes = %.2f MB (%s)",
                                defs[i].name.c_str(), wanted[i], elementSize, mb, defs[i].type.c_str());
        }
        // The frame size is recorded only after every allocation succeeded.
        bufferWidth = width;
        bufferHeight = height;
        logger().logMessage(LOG_INFO, "Device buffers ready: %zu buffer(s), %.2f MB total", pointers.size(), totalMB);
    }

    // The block has room for eight; kernels never see more than that.
    const std::size_t shown = std::min<std::size_t>(pointers.size(), 8);
    kernelBlock.bufferCount = (int)shown;
    for (std::size_t i = 0; i < shown; ++i) {
        DeviceBufferEntry& entry = kernelBlock.buffers[i];
        entry.data = pointers[i];
        entry.count = counts[i];
        entry.elementSize = elementSizes[i];
        // The name pointers refer to the strings in names and stay valid until the next
        // freeBuffers.
        entry.name = names[i].c_str();
    }
}
