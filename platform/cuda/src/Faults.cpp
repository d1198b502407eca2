// Fault injection and the live-object counters.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "Internal.h"

namespace cuda_cpu {
// This is defined in Errors.cpp. It resolves an error enumerator's spelling to its code for the
// fault list parser.
bool errorFromName(const char* name, cudaError_t* error);
}

namespace {

// Each fault keeps its own calls count, so two faults on the same function count every call
// independently.
struct ArmedFault {
    std::string function;
    long long nth;        // fail from this call on (1 = the next call)
    long long remaining;  // failures left; <0: unlimited
    cudaError_t error;
    long long calls = 0;
};

// This mutex guards g_faults and each fault's calls and remaining counters, which faultPoint
// updates on every matching call.
std::mutex g_faultMutex;
std::vector<ArmedFault> g_faults;
// The flag lets faultPoint skip the mutex entirely when no fault is armed.
std::atomic<bool> g_faultsArmed{false};

// Every runtime call that can be made to fail, by the name it answers to.
// A fault list naming anything else (a typo, a call without a fault point)
// would arm a fault that never fires and a test would pass untested.
constexpr const char* kFaultPoints[] = {
    "cudaArrayGetInfo",
    "cudaCreateSurfaceObject",
    "cudaCreateTextureObject",
    "cudaDestroySurfaceObject",
    "cudaDestroyTextureObject",
    "cudaDeviceSynchronize",
    "cudaEventCreate",
    "cudaEventCreateWithFlags",
    "cudaEventDestroy",
    "cudaEventElapsedTime",
    "cudaEventQuery",
    "cudaEventRecord",
    "cudaEventSynchronize",
    "cudaFree",
    "cudaFreeArray",
    "cudaGetDeviceCount",
    "cudaHostRegister",
    "cudaHostUnregister",
    "cudaLaunchKernel",
    "cudaMalloc",
    "cudaMallocArray",
    "cudaMemcpy",
    "cudaMemcpy2D",
    "cudaMemcpy2DAsync",
    "cudaMemcpy2DFromArray",
    "cudaMemcpy2DFromArrayAsync",
    "cudaMemcpy2DToArray",
    "cudaMemcpy2DToArrayAsync",
    "cudaMemcpyAsync",
    "cudaMemset",
    "cudaMemsetAsync",
    "cudaPointerGetAttributes",
    "cudaSetDevice",
    "cudaStreamCreate",
    "cudaStreamCreateWithFlags",
    "cudaStreamDestroy",
    "cudaStreamQuery",
    "cudaStreamSynchronize",
};

bool knownFaultPoint(const char* function) {
    for (const char* known : kFaultPoints) {
        if (std::strcmp(known, function) == 0) return true;
    }
    return false;
}

// The entry is split on every colon. For example, "cudaMalloc:2:cudaErrorMemoryAllocation:3" gives
// four fields. Only three or four fields with a known function are accepted, and a missing times
// field defaults to 1.
bool parseEntry(const std::string& entry, ArmedFault* out) {
    std::vector<std::string> fields;
    size_t start = 0;
    while (true) {
        const size_t colon = entry.find(':', start);
        // Empty fields are kept. For example, "cudaMalloc::7" gives an empty nth field, which the
        // number check then rejects.
        fields.push_back(entry.substr(start, colon == std::string::npos ? std::string::npos : colon - start));
        if (colon == std::string::npos) break;
        start = colon + 1;
    }
    if (fields.size() < 3 || fields.size() > 4 || !knownFaultPoint(fields[0].c_str())) return false;
    char* end = nullptr;
    const long long nth = std::strtoll(fields[1].c_str(), &end, 10);
    // The whole field must be a decimal number of at least 1, so "2x" or "0" makes the entry
    // invalid.
    if (end == fields[1].c_str() || *end != '\0' || nth < 1) return false;
    cudaError_t error;
    if (!cuda_cpu::errorFromName(fields[2].c_str(), &error)) {
        const long code = std::strtol(fields[2].c_str(), &end, 10);
        // Codes beyond the largest standard one (cudaErrorUnknown) are not
        // values the error type can carry.
        if (end == fields[2].c_str() || *end != '\0' || code <= 0 || code > cudaErrorUnknown) return false;
        error = static_cast<cudaError_t>(code);
    }
    long long times = 1;
    if (fields.size() == 4) {
        times = std::strtoll(fields[3].c_str(), &end, 10);
        if (end == fields[3].c_str() || *end != '\0' || times < 0) return false;
    }
    *out = ArmedFault{fields[0], nth, times == 0 ? -1 : times, error};
    return true;
}

// Entries are separated by ',' or ';', trimmed of spaces and tabs, and empty entries are skipped.
// The list is all-or-nothing: one bad entry returns -1 before any fault is armed. Valid entries
// are added to faults already armed, and the return value is how many were added.
int armFromSpec(const char* faultList) {
    if (faultList == nullptr) return -1;
    std::vector<ArmedFault> parsed;
    std::string all(faultList);
    size_t start = 0;
    // The `<=` test lets the last entry be read. For "a,b", start reaches 2, entry "b" ends at 3,
    // and start becomes 4, which ends the loop.
    while (start <= all.size()) {
        size_t sep = all.find_first_of(",;", start);
        if (sep == std::string::npos) sep = all.size();
        std::string entry = all.substr(start, sep - start);
        const size_t a = entry.find_first_not_of(" \t");
        const size_t b = entry.find_last_not_of(" \t");
        entry = a == std::string::npos ? std::string() : entry.substr(a, b - a + 1);
        if (!entry.empty()) {
            ArmedFault f;
            if (!parseEntry(entry, &f)) return -1;
            parsed.push_back(f);
        }
        start = sep + 1;
    }
    std::lock_guard<std::mutex> lock(g_faultMutex);
    for (ArmedFault& f : parsed) g_faults.push_back(f);
    // The flag stays true if earlier faults exist even when this list added none.
    g_faultsArmed.store(!g_faults.empty(), std::memory_order_release);
    return static_cast<int>(parsed.size());
}

// Faults from the environment are armed when the runtime loads.
struct EnvironmentFaults {
    EnvironmentFaults() {
        const char* faultList = std::getenv("CUDA_CPU_FAULTS");
        if (faultList == nullptr || *faultList == '\0') return;
        // A list that cannot be read must not quietly become a run without
        // faults: the process stops before it does anything.
        if (armFromSpec(faultList) < 0) {
            std::fprintf(stderr,
                         "CUDA_CPU_FAULTS: cannot read the fault list \"%.200s\" (entries function:N:error[:times], "
                         "function the name of a runtime call that can fail)\n",
                         faultList);
            // _Exit ends the process without running static destructors or atexit handlers.
            std::_Exit(2);
        }
    }
} g_environmentFaults;

}  // namespace

namespace cuda_cpu {

// Every matching fault counts the call, but only the first one that fires decides the error. With
// nth 2 and remaining 1, the first call succeeds, the second fails and the third succeeds again.
cudaError_t faultPoint(const char* function) {
    traceCall(function);
    if (!g_faultsArmed.load(std::memory_order_acquire)) return cudaSuccess;
    cudaError_t result = cudaSuccess;
    {
        std::lock_guard<std::mutex> lock(g_faultMutex);
        for (ArmedFault& f : g_faults) {
            if (f.function != function) continue;
            ++f.calls;
            if (result == cudaSuccess && f.calls >= f.nth && f.remaining != 0) {
                result = f.error;
                // Unlimited faults (-1) are never decremented, so they fail every call from nth
                // on.
                if (f.remaining > 0) --f.remaining;
            }
        }
    }
    // record leaves the last error untouched on success and stores the injected error otherwise.
    return record(result);
}

Counters& counters() {
    // The counters are created on first use, so they exist even for calls made during static
    // initialisation of other files.
    static Counters c;
    return c;
}

}  // namespace cuda_cpu

extern "C" {

void cudaCpuGetLiveCounts(struct cudaCpuLiveCounts* out) {
    if (out == nullptr) return;
    cuda_cpu::Counters& c = cuda_cpu::counters();
    out->allocations = c.allocations.load();
    out->arrays = c.arrays.load();
    out->textures = c.textures.load();
    out->surfaces = c.surfaces.load();
    out->streams = c.streams.load();
    out->events = c.events.load();
    out->bytes = c.bytes.load();
    out->residentBytes = cuda_cpu::residentDeviceBytes();
}

int cudaCpuInjectFault(const char* function, int nth, cudaError_t error, int times) {
    // These are the same checks as a list entry, except that the error code is taken as given, not
    // checked against the known codes.
    if (function == nullptr || !knownFaultPoint(function) || nth < 1 || times < 0) return -1;
    std::lock_guard<std::mutex> lock(g_faultMutex);
    g_faults.push_back(ArmedFault{function, nth, times == 0 ? -1 : times, error});
    g_faultsArmed.store(true, std::memory_order_release);
    return 0;
}

int cudaCpuInjectFaults(const char* faultList) { return armFromSpec(faultList); }

// This removes every fault, including those armed from CUDA_CPU_FAULTS at load, and resets their
// call counts.
void cudaCpuClearFaults(void) {
    std::lock_guard<std::mutex> lock(g_faultMutex);
    g_faults.clear();
    g_faultsArmed.store(false, std::memory_order_release);
}

}  // extern "C"
