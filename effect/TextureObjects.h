#pragma once
// Small CUDA helpers shared by the instance's texture families: byte counts
// of float RGBA images checked for overflow, memory-kind detection and the
// two ways a texture object is made (on an array, or as a pitch-2D view of
// linear memory). Every texture reads four 32-bit float channels as stored
// (element-type reads) with normalised coordinates.

#include <cstddef>

#include <cuda_runtime.h>

// Bytes of one packed float RGBA row (width × 16) and of the whole image,
// computed in size_t. False for non-positive sizes or when a count overflows.
bool rgbaImageBytes(int width, int height, std::size_t& rowBytes, std::size_t& totalBytes);

// Four 32-bit float channels.
cudaChannelFormatDesc rgbaFloatChannelDesc();

// The memory kind of ptr (cudaMemoryType), with any error the query raised
// cleared. False when the query failed; *errorText then names the error.
bool queryMemoryType(const void* ptr, cudaMemoryType& type, const char** errorText);

// A pitch-2D texture over width × height float RGBA pixels at pixels with the
// given row pitch: clamp addressing, linear filtering.
cudaError_t createPitch2DTextureObject(const void* pixels, int width, int height, std::size_t pitch,
                                       cudaTextureObject_t* texture);

// A texture on a float RGBA array with the given addressing and filtering.
cudaError_t createArrayTextureObject(cudaArray_t array, cudaTextureAddressMode addressMode,
                                     cudaTextureFilterMode filterMode, cudaTextureObject_t* texture);
