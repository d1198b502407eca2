// Checked mode: the switch, and the violations CUDA threads report.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Internal.h"
#include "cuda_cpu_checked.h"

std::atomic<int> g_cudaCpuCheckedMode{0};

namespace {

// The launch running on this host thread, while it runs blocks.
thread_local cuda_cpu::LaunchViolations* tl_launch = nullptr;
// The report of this thread's last launch that failed a check.
thread_local std::string tl_lastViolation;

// The mode from the environment, read when the runtime loads.
struct EnvironmentMode {
    EnvironmentMode() {
        const char* value = std::getenv("CUDA_CPU_CHECKED");
        if (value != nullptr && *value != '\0' && std::strcmp(value, "0") != 0) g_cudaCpuCheckedMode.store(1);
    }
} g_environmentMode;

std::string formatReport(const char* kernelName, const char* what, const unsigned* block, const unsigned* thread) {
    char where[160];
    std::snprintf(where, sizeof where, "block (%u,%u,%u) thread (%u,%u,%u)", block ? block[0] : 0u,
                  block ? block[1] : 0u, block ? block[2] : 0u, thread ? thread[0] : 0u, thread ? thread[1] : 0u,
                  thread ? thread[2] : 0u);
    std::string report = "kernel check: ";
    if (kernelName != nullptr) report += std::string("kernel '") + kernelName + "' ";
    report += where;
    report += ": ";
    report += what != nullptr ? what : "invalid access";
    return report;
}

}  // namespace

namespace cuda_cpu {

LaunchScope::LaunchScope(LaunchViolations* launch) : previous(tl_launch) { tl_launch = launch; }
LaunchScope::~LaunchScope() { tl_launch = previous; }

cudaError_t finishLaunchViolations(LaunchViolations& launch) {
    if (!launch.recorded.load(std::memory_order_acquire)) return cudaSuccess;
    std::lock_guard<std::mutex> lock(launch.mutex);
    std::fprintf(stderr, "%s\n", launch.report.c_str());
    std::fflush(stderr);
    tl_lastViolation = launch.report;
    return record(cudaErrorIllegalAddress);
}

}  // namespace cuda_cpu

extern "C" {

void cudaCpuSetCheckedMode(int on) { g_cudaCpuCheckedMode.store(on ? 1 : 0); }

int cudaCpuCheckedMode(void) { return g_cudaCpuCheckedMode.load(); }

void cudaCpuRecordViolation(const char* what, const unsigned* block, const unsigned* thread) {
    cuda_cpu::LaunchViolations* launch = tl_launch;
    if (launch == nullptr) {
        // Outside a launch (a host calling a device function directly).
        tl_lastViolation = formatReport(nullptr, what, block, thread);
        std::fprintf(stderr, "%s\n", tl_lastViolation.c_str());
        return;
    }
    std::lock_guard<std::mutex> lock(launch->mutex);
    if (launch->recorded.load(std::memory_order_relaxed)) return;
    launch->report = formatReport(launch->kernelName, what, block, thread);
    launch->recorded.store(true, std::memory_order_release);
}

const char* cudaCpuLastViolation(void) { return tl_lastViolation.c_str(); }

}  // extern "C"
