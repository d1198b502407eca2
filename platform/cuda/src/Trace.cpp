// The call trace: counts of runtime calls by name, bytes by direction,
// launches, synchronisations, allocations and frees (cuda_cpu_trace.h).

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "Internal.h"
#include "cuda_cpu_trace.h"

namespace {

// Read without the lock on each trace call, so a disabled trace costs one load; switching it off
// keeps the totals gathered so far.
std::atomic<bool> g_traceOn{false};
// Guards all reads and writes of g_trace, so a snapshot never shows a call in calls but not yet by
// name.
std::mutex g_traceMutex;
// Nothing here resets these totals; measure a window by reading twice and taking cudaCpuTraceDiff.
cudaCpuTrace g_trace{};

// The totals a call name adds to besides its own count.
long long* categoryOf(cudaCpuTrace& t, const char* function) {
    struct Category {
        const char* name;
        long long cudaCpuTrace::*field;
    };
    // Names must match exactly; both allocation calls add to allocations and both free calls add
    // to frees.
    static const Category categories[] = {
        {"cudaLaunchKernel", &cudaCpuTrace::launches},
        {"cudaStreamSynchronize", &cudaCpuTrace::streamSyncs},
        {"cudaDeviceSynchronize", &cudaCpuTrace::deviceSyncs},
        {"cudaEventSynchronize", &cudaCpuTrace::eventSyncs},
        {"cudaMalloc", &cudaCpuTrace::allocations},
        {"cudaMallocArray", &cudaCpuTrace::allocations},
        {"cudaFree", &cudaCpuTrace::frees},
        {"cudaFreeArray", &cudaCpuTrace::frees},
    };
    for (const Category& c : categories)
        if (std::strcmp(c.name, function) == 0) return &(t.*c.field);
    return nullptr;
}

// Finds or appends the name's entry, keeping the caller's pointer rather than the text, so the
// name must outlive the trace.
cudaCpuTraceCall* entryFor(cudaCpuTrace& t, const char* name) {
    for (int i = 0; i < t.names; ++i)
        if (std::strcmp(t.byName[i].name, name) == 0) return &t.byName[i];
    // A full table gives an unseen name no entry, yet traceCall still counts it in calls and its
    // category.
    if (t.names == CUDA_CPU_TRACE_MAX_NAMES) return nullptr;
    cudaCpuTraceCall* e = &t.byName[t.names++];
    e->name = name;
    e->count = 0;
    return e;
}

const char* const kSideNames[3] = {"host", "device", "array"};

// Appends "label value" to a list that starts after `lead` and separates
// its items with ", ".
void addItem(std::string& out, bool& first, const char* lead, const std::string& label, long long value) {
    char number[32];
    std::snprintf(number, sizeof number, "%lld", value);
    // A group's first item takes the group's lead, so copies print as "; bytes host->device 4096,
    // device->host 512".
    out += first ? lead : ", ";
    out += label + " " + number;
    first = false;
}

std::string formatted(const cudaCpuTrace& t) {
    std::string s;
    bool first = true;
    // These seven counts print even when zero.
    addItem(s, first, "", "calls", t.calls);
    addItem(s, first, "", "launches", t.launches);
    addItem(s, first, "", "stream syncs", t.streamSyncs);
    addItem(s, first, "", "device syncs", t.deviceSyncs);
    addItem(s, first, "", "event syncs", t.eventSyncs);
    addItem(s, first, "", "allocations", t.allocations);
    addItem(s, first, "", "frees", t.frees);
    first = true;
    for (int from = 0; from < 3; ++from)
        for (int to = 0; to < 3; ++to)
            if (t.bytes[from][to] != 0)
                addItem(s, first, "; bytes ", std::string(kSideNames[from]) + "->" + kSideNames[to], t.bytes[from][to]);
    if (t.memsetBytes != 0) addItem(s, first, "; bytes ", "set", t.memsetBytes);
    // If first is still true, no byte total was nonzero.
    if (first) s += "; bytes none";
    first = true;
    for (int i = 0; i < t.names; ++i) addItem(s, first, "; by name ", t.byName[i].name, t.byName[i].count);
    return s;
}

// Switched on by the environment when the runtime loads; the totals go out
// when it unloads (at exit for a program, at dlclose for a plug-in's copy).
struct EnvironmentTrace {
    std::string destination;  // "1": stderr; else a file to append to

    EnvironmentTrace() {
        const char* value = std::getenv("CUDA_CPU_TRACE");
        // Unset, empty or "0" leaves tracing off and destination empty, so the destructor writes
        // nothing.
        if (value == nullptr || *value == '\0' || std::strcmp(value, "0") == 0) return;
        destination = value;
        g_traceOn.store(true, std::memory_order_release);
    }

    // Prints the totals even if tracing was switched off later; a file that cannot be opened drops
    // the line silently.
    ~EnvironmentTrace() {
        if (destination.empty()) return;
        cudaCpuTrace t{};
        cudaCpuTraceRead(&t);
        const std::string line = "cuda trace (process): " + formatted(t) + "\n";
        if (destination == "1") {
            std::fputs(line.c_str(), stderr);
            return;
        }
        if (FILE* f = std::fopen(destination.c_str(), "a")) {
            std::fputs(line.c_str(), f);
            std::fclose(f);
        }
    }
} g_environmentTrace;

}  // namespace

namespace cuda_cpu {

void traceCall(const char* function) {
    // A relaxed load may miss an enable racing with this call.
    if (!g_traceOn.load(std::memory_order_relaxed)) return;
    std::lock_guard<std::mutex> lock(g_traceMutex);
    ++g_trace.calls;
    if (long long* total = categoryOf(g_trace, function)) ++*total;
    if (cudaCpuTraceCall* e = entryFor(g_trace, function)) ++e->count;
}

// Zero-byte copies are not counted; from and to index the 3 by 3 bytes table directly.
void traceCopy(cudaCpuTraceSide from, cudaCpuTraceSide to, size_t bytes) {
    if (!g_traceOn.load(std::memory_order_relaxed) || bytes == 0) return;
    std::lock_guard<std::mutex> lock(g_traceMutex);
    g_trace.bytes[from][to] += static_cast<long long>(bytes);
}

void traceMemset(size_t bytes) {
    if (!g_traceOn.load(std::memory_order_relaxed) || bytes == 0) return;
    std::lock_guard<std::mutex> lock(g_traceMutex);
    g_trace.memsetBytes += static_cast<long long>(bytes);
}

}  // namespace cuda_cpu

extern "C" {

int cudaCpuTraceEnabled(void) { return g_traceOn.load(std::memory_order_acquire) ? 1 : 0; }

// Totals survive; re-enabling adds to the earlier counts.
void cudaCpuTraceSetEnabled(int enabled) { g_traceOn.store(enabled != 0, std::memory_order_release); }

void cudaCpuTraceRead(struct cudaCpuTrace* out) {
    if (out == nullptr) return;
    std::lock_guard<std::mutex> lock(g_traceMutex);
    *out = g_trace;
}

// Subtracts field by field and matches names by text: cudaMalloc at 5 later and 3 earlier gives
// cudaMalloc 2. Names that are unchanged, or found only in earlier, are left out. The result is
// stored last, so out may alias an input.
void cudaCpuTraceDiff(const struct cudaCpuTrace* later, const struct cudaCpuTrace* earlier, struct cudaCpuTrace* out) {
    if (later == nullptr || earlier == nullptr || out == nullptr) return;
    cudaCpuTrace d{};
    d.calls = later->calls - earlier->calls;
    d.launches = later->launches - earlier->launches;
    d.streamSyncs = later->streamSyncs - earlier->streamSyncs;
    d.deviceSyncs = later->deviceSyncs - earlier->deviceSyncs;
    d.eventSyncs = later->eventSyncs - earlier->eventSyncs;
    d.allocations = later->allocations - earlier->allocations;
    d.frees = later->frees - earlier->frees;
    for (int from = 0; from < 3; ++from)
        for (int to = 0; to < 3; ++to) d.bytes[from][to] = later->bytes[from][to] - earlier->bytes[from][to];
    d.memsetBytes = later->memsetBytes - earlier->memsetBytes;
    for (int i = 0; i < later->names && i < CUDA_CPU_TRACE_MAX_NAMES; ++i) {
        long long before = 0;
        for (int j = 0; j < earlier->names && j < CUDA_CPU_TRACE_MAX_NAMES; ++j)
            if (std::strcmp(earlier->byName[j].name, later->byName[i].name) == 0) before = earlier->byName[j].count;
        if (later->byName[i].count != before)
            d.byName[d.names++] = {later->byName[i].name, later->byName[i].count - before};
    }
    *out = d;
}

// Works like snprintf: copies at most size-1 characters plus a terminator and returns the full
// length. A 120-character text into 64 bytes keeps 63 and returns 120. A null out or zero size
// only returns the length.
int cudaCpuTraceFormat(const struct cudaCpuTrace* trace, char* out, size_t size) {
    const std::string text = trace ? formatted(*trace) : std::string();
    if (out != nullptr && size > 0) {
        const size_t n = text.size() < size - 1 ? text.size() : size - 1;
        std::memcpy(out, text.data(), n);
        out[n] = '\0';
    }
    return static_cast<int>(text.size());
}

}  // extern "C"
