// Streams, events, device synchronisation and device queries. Work runs
// synchronously when it is issued, so every stream is trivially in order;
// what a stream carries is the execution error of a faulted kernel until a
// synchronisation reports it.

#include <chrono>
#include <mutex>
#include <set>

#include "Internal.h"

// Opaque handles of the runtime API; the creation flags are stored and not consulted again in this
// file.
struct CUstream_st {
    unsigned int flags = 0;
};

struct CUevent_st {
    unsigned int flags = 0;
    bool recorded = false;
    std::chrono::steady_clock::time_point time;
};

namespace cuda_cpu {

// handle must stay the first member, because stateOf casts a handle back to its StreamState;
// pendingError holds the first fault since the last synchronisation.
struct StreamState {
    CUstream_st handle;
    std::atomic<int> pendingError{cudaSuccess};
};

namespace {

// Guards both g_streams and g_events.
std::mutex g_streamMutex;
std::set<const CUstream_st*> g_streams;  // handle of each live StreamState
std::set<const CUevent_st*> g_events;
// The null, legacy and per-thread handles all map here; this stream is never in g_streams and is
// never destroyed.
StreamState g_defaultStream;

StreamState* stateOf(CUstream_st* handle) {
    // handle is the first member of its StreamState
    return reinterpret_cast<StreamState*>(handle);
}

CUevent_st* findEvent(cudaEvent_t event) {
    std::lock_guard<std::mutex> lock(g_streamMutex);
    return g_events.count(event) ? event : nullptr;
}

// Reads and clears in one atomic exchange, so each fault is reported exactly once.
cudaError_t takePending(StreamState* s) { return static_cast<cudaError_t>(s->pendingError.exchange(cudaSuccess)); }

}  // namespace

StreamState* resolveStream(cudaStream_t stream) {
    if (stream == nullptr || stream == cudaStreamLegacy || stream == cudaStreamPerThread) return &g_defaultStream;
    std::lock_guard<std::mutex> lock(g_streamMutex);
    // Unknown handles give nullptr, which callers report as cudaErrorInvalidResourceHandle.
    return g_streams.count(stream) ? stateOf(stream) : nullptr;
}

void setStreamFault(StreamState* stream, cudaError_t error) {
    int expected = cudaSuccess;
    // Only the first fault is kept; later ones are dropped until a synchronisation or query clears
    // it.
    stream->pendingError.compare_exchange_strong(expected, error);
}

}  // namespace cuda_cpu

using namespace cuda_cpu;

extern "C" {

cudaError_t cudaStreamCreate(cudaStream_t* pStream) { return cudaStreamCreateWithFlags(pStream, cudaStreamDefault); }

cudaError_t cudaStreamCreateWithFlags(cudaStream_t* pStream, unsigned int flags) {
    if (cudaError_t e = faultPoint(flags == cudaStreamDefault ? "cudaStreamCreate" : "cudaStreamCreateWithFlags"))
        return e;
    // The only flag accepted is cudaStreamNonBlocking.
    if (pStream == nullptr || (flags & ~static_cast<unsigned>(cudaStreamNonBlocking)) != 0)
        return record(cudaErrorInvalidValue);
    auto* s = new StreamState;
    s->handle.flags = flags;
    {
        std::lock_guard<std::mutex> lock(g_streamMutex);
        g_streams.insert(&s->handle);
    }
    counters().streams++;
    *pStream = &s->handle;
    return cudaSuccess;
}

cudaError_t cudaStreamSynchronize(cudaStream_t stream) {
    if (cudaError_t e = faultPoint("cudaStreamSynchronize")) return e;
    StreamState* s = resolveStream(stream);
    if (s == nullptr) return record(cudaErrorInvalidResourceHandle);
    return record(takePending(s));
}

cudaError_t cudaStreamQuery(cudaStream_t stream) {
    if (cudaError_t e = faultPoint("cudaStreamQuery")) return e;
    StreamState* s = resolveStream(stream);
    if (s == nullptr) return record(cudaErrorInvalidResourceHandle);
    // A query reports and clears the pending fault just as synchronisation does, since no work is
    // ever still running.
    return record(takePending(s));
}

cudaError_t cudaStreamDestroy(cudaStream_t stream) {
    if (cudaError_t e = faultPoint("cudaStreamDestroy")) return e;
    {
        std::lock_guard<std::mutex> lock(g_streamMutex);
        // The handle is removed under the lock before deletion, so resolveStream cannot return it
        // afterwards.
        if (stream == nullptr || g_streams.erase(stream) == 0) return record(cudaErrorInvalidResourceHandle);
    }
    delete stateOf(stream);
    counters().streams--;
    return cudaSuccess;
}

cudaError_t cudaDeviceSynchronize(void) {
    if (cudaError_t e = faultPoint("cudaDeviceSynchronize")) return e;
    // Every stream's fault is cleared, but only the first error is returned: the default stream's,
    // then the others in set order.
    cudaError_t first = takePending(&g_defaultStream);
    std::lock_guard<std::mutex> lock(g_streamMutex);
    for (const CUstream_st* h : g_streams) {
        const cudaError_t e = takePending(stateOf(const_cast<CUstream_st*>(h)));
        if (first == cudaSuccess) first = e;
    }
    return record(first);
}

cudaError_t cudaEventCreate(cudaEvent_t* event) { return cudaEventCreateWithFlags(event, cudaEventDefault); }

cudaError_t cudaEventCreateWithFlags(cudaEvent_t* event, unsigned int flags) {
    if (cudaError_t e = faultPoint(flags == cudaEventDefault ? "cudaEventCreate" : "cudaEventCreateWithFlags"))
        return e;
    const unsigned known = cudaEventBlockingSync | cudaEventDisableTiming | cudaEventInterprocess;
    if (event == nullptr || (flags & ~known) != 0) return record(cudaErrorInvalidValue);
    auto* ev = new CUevent_st;
    ev->flags = flags;
    {
        std::lock_guard<std::mutex> lock(g_streamMutex);
        g_events.insert(ev);
    }
    counters().events++;
    *event = ev;
    return cudaSuccess;
}

cudaError_t cudaEventRecord(cudaEvent_t event, cudaStream_t stream) {
    if (cudaError_t e = faultPoint("cudaEventRecord")) return e;
    CUevent_st* ev = findEvent(event);
    if (ev == nullptr || resolveStream(stream) == nullptr) return record(cudaErrorInvalidResourceHandle);
    // The timestamp is taken when the call is made, since no earlier work is still queued.
    ev->time = std::chrono::steady_clock::now();
    ev->recorded = true;
    return cudaSuccess;
}

cudaError_t cudaEventQuery(cudaEvent_t event) {
    if (cudaError_t e = faultPoint("cudaEventQuery")) return e;
    // A live event has always completed, whether or not it has been recorded.
    return findEvent(event) ? cudaSuccess : record(cudaErrorInvalidResourceHandle);
}

cudaError_t cudaEventSynchronize(cudaEvent_t event) {
    if (cudaError_t e = faultPoint("cudaEventSynchronize")) return e;
    return findEvent(event) ? cudaSuccess : record(cudaErrorInvalidResourceHandle);
}

cudaError_t cudaEventElapsedTime(float* ms, cudaEvent_t start, cudaEvent_t end) {
    if (cudaError_t e = faultPoint("cudaEventElapsedTime")) return e;
    if (ms == nullptr) return record(cudaErrorInvalidValue);
    CUevent_st* a = findEvent(start);
    CUevent_st* b = findEvent(end);
    if (a == nullptr || b == nullptr || !a->recorded || !b->recorded ||
        ((a->flags | b->flags) & cudaEventDisableTiming) != 0)
        return record(cudaErrorInvalidResourceHandle);
    *ms = std::chrono::duration<float, std::milli>(b->time - a->time).count();
    return cudaSuccess;
}

cudaError_t cudaEventDestroy(cudaEvent_t event) {
    if (cudaError_t e = faultPoint("cudaEventDestroy")) return e;
    {
        std::lock_guard<std::mutex> lock(g_streamMutex);
        if (event == nullptr || g_events.erase(event) == 0) return record(cudaErrorInvalidResourceHandle);
    }
    delete event;
    counters().events--;
    return cudaSuccess;
}

cudaError_t cudaGetDeviceCount(int* count) {
    if (cudaError_t e = faultPoint("cudaGetDeviceCount")) return e;
    if (count == nullptr) return record(cudaErrorInvalidValue);
    *count = 1;
    return cudaSuccess;
}

cudaError_t cudaGetDevice(int* device) {
    traceCall("cudaGetDevice");
    if (device == nullptr) return record(cudaErrorInvalidValue);
    *device = 0;
    return cudaSuccess;
}

cudaError_t cudaSetDevice(int device) {
    if (cudaError_t e = faultPoint("cudaSetDevice")) return e;
    return device == 0 ? cudaSuccess : record(cudaErrorInvalidDevice);
}

cudaError_t cudaRuntimeGetVersion(int* runtimeVersion) {
    traceCall("cudaRuntimeGetVersion");
    if (runtimeVersion == nullptr) return record(cudaErrorInvalidValue);
    *runtimeVersion = CUDART_VERSION;
    return cudaSuccess;
}

cudaError_t cudaDriverGetVersion(int* driverVersion) {
    traceCall("cudaDriverGetVersion");
    if (driverVersion == nullptr) return record(cudaErrorInvalidValue);
    *driverVersion = CUDART_VERSION;
    return cudaSuccess;
}

}  // extern "C"
