#pragma once
// The device buffers a definition declares: element counts resolved per
// frame, memory reallocated when a count (or, for "image" counts, the frame
// size) changes, and the block kernels see them through.
//
// Touched only on the render thread under the render lock, or in
// construction and destruction.

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "definition/XMLEffectDefinition.h"
#include "gpu/KernelParameters.h"

// Bytes of one element of a device buffer type (4 for a type the reader
// did not recognise).
int deviceBufferElementSize(DeviceBufferType type);

// The element count of a device buffer for a width x height frame: "image"
// is one per pixel; "param:<name>" asks readParam for <name>'s value; other
// text is a decimal count. Counts below 1 become 1 (logged). Throws
// std::runtime_error for text that is not a number and for a count above
// INT_MAX.
int resolveDeviceBufferCount(const XMLEffectDefinition::DeviceBufferDef& def, int width, int height,
                             const std::function<int(const std::string&)>& readParam);

class DeviceBufferSet {
  public:
    using Defs = std::vector<XMLEffectDefinition::DeviceBufferDef>;

    DeviceBufferSet() = default;
    ~DeviceBufferSet();
    DeviceBufferSet(const DeviceBufferSet&) = delete;
    DeviceBufferSet& operator=(const DeviceBufferSet&) = delete;

    // Makes the buffers match defs for this frame. When an allocation fails
    // no buffer is left (the block is empty) and std::runtime_error names the
    // buffer; the next call allocates again. Throws as
    // resolveDeviceBufferCount does.
    void ensure(const Defs& defs, int width, int height, const std::function<int(const std::string&)>& readParam);
    // Frees every buffer; returns how many there were.
    std::size_t release();
    // At most eight buffers, in definition order.
    const DeviceBuffers& block() const { return kernelBlock; }

  private:
    void freeBuffers();

    std::vector<void*> pointers;
    std::vector<int> counts;
    std::vector<int> elementSizes;
    std::vector<std::string> names;
    int bufferWidth = 0;
    int bufferHeight = 0;
    DeviceBuffers kernelBlock{};
};
