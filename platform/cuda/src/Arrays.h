#pragma once
// CUDA arrays of the CPU runtime: rows of elements in one device block.

#include <memory>

#include "Internal.h"

struct cudaArray {
    std::shared_ptr<cuda_cpu::DeviceBlock> memory;
    cudaChannelFormatDesc desc{};
    size_t width = 0;   // elements
    size_t height = 0;  // rows (1 for a 1D array)
    bool oneDimensional = false;
    unsigned int flags = 0;
    size_t elementSize = 0;
    size_t pitch = 0;  // bytes between rows
    int channels = 0;
};

namespace cuda_cpu {
// The live array behind a handle, or null.
cudaArray* findArray(const cudaArray* array);
// Channel count and element size of a descriptor the runtime supports, or an error.
cudaError_t describeChannels(const cudaChannelFormatDesc& desc, int* channels, size_t* elementSize);
}  // namespace cuda_cpu
