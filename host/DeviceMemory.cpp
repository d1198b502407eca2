/*
 * Wraps the CUDA runtime calls a CUDA render needs (allocation, two-dimensional copies and
 * streams) behind functions that take and return plain pointers. Each CUDA error code is turned
 * into a message. Without OFXHOST_HAS_CUDA, allocation, copies and stream creation fail with one
 * fixed message, while free, destroy and synchronize do nothing and succeed. The trace functions
 * are compiled in only when the trace header is present.
 */
#include "host/DeviceMemory.h"

#ifdef OFXHOST_HAS_CUDA
#include <cuda_runtime.h>
#if __has_include(<cuda_cpu_trace.h>)
#include <cuda_cpu_trace.h>
// This is set only when CUDA is enabled and the trace header exists; otherwise the trace functions
// below take their fallback.
#define OFXHOST_HAS_CUDA_TRACE 1
#endif
#endif

namespace ofxhost {

#ifdef OFXHOST_HAS_CUDA

namespace {
// Returns true for cudaSuccess. Otherwise it names the call and appends the runtime's text for the
// code.
bool check(cudaError_t e, const char* what, std::string& error) {
    if (e == cudaSuccess) return true;
    error = std::string(what) + " failed: " + cudaGetErrorString(e);
    return false;
}
}  // namespace

bool deviceAvailable() { return true; }

void* deviceAlloc(size_t bytes, std::string& error) {
    void* p = nullptr;
    if (!check(cudaMalloc(&p, bytes), "cudaMalloc", error)) return nullptr;
    return p;
}

void deviceFree(void* p) {
    // Null is skipped, so callers can free a pointer whose allocation failed.
    if (p) cudaFree(p);
}

bool copyToDevice(void* dst, size_t dstPitch, const void* src, size_t srcPitch, size_t widthBytes, size_t rows,
                  std::string& error) {
    // cudaMemcpy2D copies the given number of rows, each widthBytes long, stepping each side by
    // its own pitch; widthBytes may not exceed either pitch.
    return check(cudaMemcpy2D(dst, dstPitch, src, srcPitch, widthBytes, rows, cudaMemcpyHostToDevice), "cudaMemcpy2D",
                 error);
}

bool copyFromDevice(void* dst, size_t dstPitch, const void* src, size_t srcPitch, size_t widthBytes, size_t rows,
                    std::string& error) {
    return check(cudaMemcpy2D(dst, dstPitch, src, srcPitch, widthBytes, rows, cudaMemcpyDeviceToHost), "cudaMemcpy2D",
                 error);
}

void* streamCreate(std::string& error) {
    cudaStream_t s = nullptr;
    if (!check(cudaStreamCreate(&s), "cudaStreamCreate", error)) return nullptr;
    return s;
}

bool streamSynchronize(void* stream, std::string& error) {
    return check(cudaStreamSynchronize(static_cast<cudaStream_t>(stream)), "cudaStreamSynchronize", error);
}

void streamDestroy(void* stream) {
    if (stream) cudaStreamDestroy(static_cast<cudaStream_t>(stream));
}

#else

bool deviceAvailable() { return false; }
void* deviceAlloc(size_t, std::string& error) {
    error = "this ofxhost was built without a CUDA runtime";
    return nullptr;
}
void deviceFree(void*) {}
bool copyToDevice(void*, size_t, const void*, size_t, size_t, size_t, std::string& error) {
    error = "this ofxhost was built without a CUDA runtime";
    return false;
}
bool copyFromDevice(void*, size_t, const void*, size_t, size_t, size_t, std::string& error) {
    error = "this ofxhost was built without a CUDA runtime";
    return false;
}
void* streamCreate(std::string& error) {
    error = "this ofxhost was built without a CUDA runtime";
    return nullptr;
}
// With no device nothing is ever in flight, so waiting succeeds.
bool streamSynchronize(void*, std::string&) { return true; }
void streamDestroy(void*) {}

#endif

#ifdef OFXHOST_HAS_CUDA_TRACE

DeviceTraceReading deviceTraceRead() {
    if (!cudaCpuTraceEnabled()) return nullptr;
    // make_shared keeps the deleter of cudaCpuTrace, so the reading can be stored as a
    // shared_ptr<const void> and still be freed correctly.
    auto reading = std::make_shared<cudaCpuTrace>();
    cudaCpuTraceRead(reading.get());
    return reading;
}

std::string deviceTraceSince(const DeviceTraceReading& earlier) {
    if (!earlier) return "";
    // The reading is cast back to the type deviceTraceRead stored in it.
    return cuda_cpu::formatTrace(cuda_cpu::traceSince(*static_cast<const cudaCpuTrace*>(earlier.get())));
}

#else

DeviceTraceReading deviceTraceRead() { return nullptr; }
std::string deviceTraceSince(const DeviceTraceReading&) { return ""; }

#endif

}  // namespace ofxhost
