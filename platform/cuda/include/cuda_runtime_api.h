/*
 * Declares the runtime's host entry points with C linkage, so every module links against one
 * exported set of plain, unmangled API names. Two macros adapt the declarations to the language:
 * in C++ the trailing stream, height and flags parameters get default values, while in C they have
 * none and callers pass every argument. These function names are the names the call trace counts
 * under and the names fault injection accepts.
 */
#pragma once
// Host functions of the CUDA runtime API offered by the CPU runtime: the
// standard names, signatures and error codes. Every call records a failure
// as the calling thread's last error (see cudaGetLastError).

#include "driver_types.h"
#include "surface_types.h"
#include "texture_types.h"
#include "vector_types.h"

#if defined(__cplusplus)
// C++ needs extern "C" so the exported symbols keep the plain API names that C callers and
// plug-ins link against.
#define CUDA_CPU_EXTERN_C extern "C"
// Expands to a default argument only in C++; in C it expands to nothing because C has no default
// arguments.
#define CUDA_CPU_DEFAULT(v) = v
#else
#define CUDA_CPU_EXTERN_C extern
#define CUDA_CPU_DEFAULT(v)
#endif
// Default visibility keeps these symbols exported from the runtime's shared library even when the
// rest of it is built with hidden visibility.
#define CUDA_CPU_API CUDA_CPU_EXTERN_C __attribute__((visibility("default")))

#define CUDART_VERSION 12000

// Errors
CUDA_CPU_API cudaError_t cudaGetLastError(void);
CUDA_CPU_API cudaError_t cudaPeekAtLastError(void);
CUDA_CPU_API const char* cudaGetErrorString(cudaError_t error);
CUDA_CPU_API const char* cudaGetErrorName(cudaError_t error);

// Device
CUDA_CPU_API cudaError_t cudaGetDeviceCount(int* count);
CUDA_CPU_API cudaError_t cudaGetDevice(int* device);
CUDA_CPU_API cudaError_t cudaSetDevice(int device);
// This call, cudaStreamSynchronize and cudaEventSynchronize are counted separately in the trace,
// as deviceSyncs, streamSyncs and eventSyncs.
CUDA_CPU_API cudaError_t cudaDeviceSynchronize(void);
CUDA_CPU_API cudaError_t cudaRuntimeGetVersion(int* runtimeVersion);
CUDA_CPU_API cudaError_t cudaDriverGetVersion(int* driverVersion);

// Linear memory
CUDA_CPU_API cudaError_t cudaMalloc(void** devPtr, size_t size);
CUDA_CPU_API cudaError_t cudaFree(void* devPtr);
CUDA_CPU_API cudaError_t cudaMemset(void* devPtr, int value, size_t count);
// In C++ the stream parameter defaults to 0, the null handle; the bytes set by both memset forms
// go into the trace's memsetBytes.
CUDA_CPU_API cudaError_t cudaMemsetAsync(void* devPtr, int value, size_t count,
                                         cudaStream_t stream CUDA_CPU_DEFAULT(0));
// kind gives the direction of the copy, and the trace files the copied bytes under their host,
// device or array sides. The Async form takes the same arguments plus a stream.
CUDA_CPU_API cudaError_t cudaMemcpy(void* dst, const void* src, size_t count, enum cudaMemcpyKind kind);
CUDA_CPU_API cudaError_t cudaMemcpyAsync(void* dst, const void* src, size_t count, enum cudaMemcpyKind kind,
                                         cudaStream_t stream CUDA_CPU_DEFAULT(0));
// Copies height rows, each width bytes long; dpitch and spitch are the byte distances between row
// starts. Example: 100 rows of 640 bytes read from a buffer with a 1024-byte row pitch use spitch
// 1024, width 640 and height 100.
CUDA_CPU_API cudaError_t cudaMemcpy2D(void* dst, size_t dpitch, const void* src, size_t spitch, size_t width,
                                      size_t height, enum cudaMemcpyKind kind);
CUDA_CPU_API cudaError_t cudaMemcpy2DAsync(void* dst, size_t dpitch, const void* src, size_t spitch, size_t width,
                                           size_t height, enum cudaMemcpyKind kind,
                                           cudaStream_t stream CUDA_CPU_DEFAULT(0));
CUDA_CPU_API cudaError_t cudaPointerGetAttributes(struct cudaPointerAttributes* attributes, const void* ptr);
// flags takes the cudaHostRegister* bit values from driver_types.h.
CUDA_CPU_API cudaError_t cudaHostRegister(void* ptr, size_t size, unsigned int flags);
CUDA_CPU_API cudaError_t cudaHostUnregister(void* ptr);

// Arrays
CUDA_CPU_API struct cudaChannelFormatDesc cudaCreateChannelDesc(int x, int y, int z, int w,
                                                                enum cudaChannelFormatKind f);
// In C++ height and flags default to 0; flags takes the cudaArray* bit values. The returned handle
// is opaque and is released with cudaFreeArray.
CUDA_CPU_API cudaError_t cudaMallocArray(cudaArray_t* array, const struct cudaChannelFormatDesc* desc, size_t width,
                                         size_t height CUDA_CPU_DEFAULT(0), unsigned int flags CUDA_CPU_DEFAULT(0));
CUDA_CPU_API cudaError_t cudaFreeArray(cudaArray_t array);
CUDA_CPU_API cudaError_t cudaArrayGetInfo(struct cudaChannelFormatDesc* desc, struct cudaExtent* extent,
                                          unsigned int* flags, cudaArray_t array);
// wOffset is a byte offset into the array's rows and hOffset a row index; width is in bytes and
// height in rows, as in the linear 2D copies.
CUDA_CPU_API cudaError_t cudaMemcpy2DToArray(cudaArray_t dst, size_t wOffset, size_t hOffset, const void* src,
                                             size_t spitch, size_t width, size_t height, enum cudaMemcpyKind kind);
CUDA_CPU_API cudaError_t cudaMemcpy2DToArrayAsync(cudaArray_t dst, size_t wOffset, size_t hOffset, const void* src,
                                                  size_t spitch, size_t width, size_t height, enum cudaMemcpyKind kind,
                                                  cudaStream_t stream CUDA_CPU_DEFAULT(0));
// The source is a const handle, because the copy only reads the array.
CUDA_CPU_API cudaError_t cudaMemcpy2DFromArray(void* dst, size_t dpitch, cudaArray_const_t src, size_t wOffset,
                                               size_t hOffset, size_t width, size_t height, enum cudaMemcpyKind kind);
CUDA_CPU_API cudaError_t cudaMemcpy2DFromArrayAsync(void* dst, size_t dpitch, cudaArray_const_t src, size_t wOffset,
                                                    size_t hOffset, size_t width, size_t height,
                                                    enum cudaMemcpyKind kind, cudaStream_t stream CUDA_CPU_DEFAULT(0));

// Texture and surface objects
CUDA_CPU_API cudaError_t cudaCreateTextureObject(cudaTextureObject_t* pTexObject,
                                                 const struct cudaResourceDesc* pResDesc,
                                                 const struct cudaTextureDesc* pTexDesc,
                                                 const struct cudaResourceViewDesc* pResViewDesc);
// Texture and surface objects appear in the live counts from creation until they are destroyed.
CUDA_CPU_API cudaError_t cudaDestroyTextureObject(cudaTextureObject_t texObject);
CUDA_CPU_API cudaError_t cudaCreateSurfaceObject(cudaSurfaceObject_t* pSurfObject,
                                                 const struct cudaResourceDesc* pResDesc);
// After this call the handle names no live surface, so any later surf2Dread or surf2Dwrite through
// it fails its launch with cudaErrorIllegalAddress.
CUDA_CPU_API cudaError_t cudaDestroySurfaceObject(cudaSurfaceObject_t surfObject);

// Streams and events
CUDA_CPU_API cudaError_t cudaStreamCreate(cudaStream_t* pStream);
CUDA_CPU_API cudaError_t cudaStreamCreateWithFlags(cudaStream_t* pStream, unsigned int flags);
CUDA_CPU_API cudaError_t cudaStreamSynchronize(cudaStream_t stream);
CUDA_CPU_API cudaError_t cudaStreamQuery(cudaStream_t stream);
CUDA_CPU_API cudaError_t cudaStreamDestroy(cudaStream_t stream);
CUDA_CPU_API cudaError_t cudaEventCreate(cudaEvent_t* event);
CUDA_CPU_API cudaError_t cudaEventCreateWithFlags(cudaEvent_t* event, unsigned int flags);
CUDA_CPU_API cudaError_t cudaEventRecord(cudaEvent_t event, cudaStream_t stream CUDA_CPU_DEFAULT(0));
CUDA_CPU_API cudaError_t cudaEventQuery(cudaEvent_t event);
CUDA_CPU_API cudaError_t cudaEventSynchronize(cudaEvent_t event);
// ms receives the time between the two recorded events.
CUDA_CPU_API cudaError_t cudaEventElapsedTime(float* ms, cudaEvent_t start, cudaEvent_t end);
CUDA_CPU_API cudaError_t cudaEventDestroy(cudaEvent_t event);
