#pragma once
// The CUDA routines behind RenderBufferManager: allocation and release of a
// ping-pong working set, copy kinds from pointer attributes, and the copy of
// a finished array into an output buffer (timed when that buffer is in host
// memory). Free functions; every failure is logged and returned as false.

#include <cstddef>
#include <cstdint>
#include <functional>

#include <cuda_runtime.h>

namespace RenderBufferManagerCUDA {

// Two float RGBA arrays (surface load/store) with a texture object (clamp,
// linear filtering, element-type reads, normalised coordinates) and a
// surface object on each, plus two linear device buffers of the same size.
struct WorkingSet {
    float* bufferA = nullptr;
    float* bufferB = nullptr;
    cudaTextureObject_t textureA = 0;
    cudaTextureObject_t textureB = 0;
    cudaSurfaceObject_t surfaceA = 0;
    cudaSurfaceObject_t surfaceB = 0;
    cudaArray_t arrayA = nullptr;
    cudaArray_t arrayB = nullptr;
};

// Bytes of one float RGBA image of width x height (16 bytes a pixel). False
// when a side is not positive or the size does not fit in size_t.
bool imageBytes(int width, int height, std::size_t& bytes);

// Allocates buffer A, buffer B, array A, array B, texture A, texture B,
// surface A, surface B, in that order. On any failure everything allocated
// so far is released, `set` is left empty and the result is false.
// totalPasses only appears in the log.
bool initialize(int width, int height, int totalPasses, WorkingSet& set);

// Releases whatever `set` holds and clears it.
void cleanup(WorkingSet& set);

// The copy kind between `buffer` and device memory: device-to-device for
// device or managed memory (and when the runtime cannot tell), otherwise
// device-to-host when copying toward the buffer, host-to-device from it.
cudaMemcpyKind getMemcpyKindForBuffer(const void* buffer, bool towardHost);

// Copies a width x height float RGBA array into `destination` (rowBytes
// apart) on the stream, after the work queued on it, without waiting for it
// beyond what the copy itself does (the frame's one synchronisation follows).
// Into host memory the copy is complete when it returns: it is timed, counted
// as one output frame and logged with its timing.
bool copyArrayToBuffer(cudaStream_t stream, cudaArray_t array, void* destination, int width, int height, int rowBytes);

// Timed copies into host memory made so far by this process.
uint64_t frameCounter();

}  // namespace RenderBufferManagerCUDA
