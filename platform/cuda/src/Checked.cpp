// Checked mode: the switch, and the violations CUDA threads report.

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Internal.h"
#include "cuda_cpu_checked.h"

// Keeps the checked-mode switch and turns violations that CUDA threads report into error reports.
// The switch is one global flag. It is set from the environment when the runtime loads, and
// cudaCpuSetCheckedMode can change it later. While a launch runs blocks on a host thread, a
// LaunchScope points that thread at the launch's LaunchViolations. The first violation recorded
// there becomes the launch's report, and finishLaunchViolations prints it and fails the launch
// with cudaErrorIllegalAddress. A violation raised outside any launch is printed at once and kept
// as the thread's last violation.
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
        // Any non-empty value other than exactly "0" turns the mode on, so "1", "yes" and "00" all
        // enable it. An unset or empty variable leaves it off.
        if (value != nullptr && *value != '\0' && std::strcmp(value, "0") != 0) g_cudaCpuCheckedMode.store(1);
    }
} g_environmentMode;

std::string printed(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string printed(const char* format, ...) {
    // vsnprintf cuts longer output at 319 characters plus the terminator, so very long kernel or
    // buffer names are truncated rather than overflowing.
    char text[320];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

// What the access was, in words.
std::string describe(const cudaCpuViolation& v) {
    // The meaning of values[] depends on the kind. For a NaN coordinate, values[0] and values[1]
    // are the texture size and values[2] and values[3] are the coordinate.
    const double* n = v.values;
    const char* text = v.text != nullptr ? v.text : "?";
    switch (v.kind) {
        case cudaCpuViolationNullTexture:
            return printed("tex2D of texture object 0 (null: no texture there) at (%g, %g)", n[0], n[1]);
        case cudaCpuViolationStaleTexture:
            return printed("tex2D of texture object 0x%llx, which is destroyed or was never created, at (%g, %g)",
                           v.handle, n[0], n[1]);
        case cudaCpuViolationNanCoordinate:
            return printed("tex2D of texture object 0x%llx (%.0fx%.0f) at a coordinate that is not a number (%g, %g)",
                           v.handle, n[0], n[1], n[2], n[3]);
        case cudaCpuViolationStaleSurface:
            return printed(
                "%s of surface object 0x%llx, which is destroyed or was never created, at byte %.0f, row %.0f", text,
                v.handle, n[0], n[1]);
        case cudaCpuViolationSurfaceOutside:
            return printed(
                "%s of %.0f bytes at byte %.0f, row %.0f of surface object 0x%llx, outside its %.0f bytes x "
                "%.0f rows",
                text, n[0], n[1], n[2], v.handle, n[3], n[4]);
        case cudaCpuViolationSurfaceMisaligned:
            // The access size n[0] is printed again as the required alignment: an access of 4
            // bytes at byte 6 is reported as not a multiple of 4.
            return printed("%s of %.0f bytes at byte %.0f, row %.0f of surface object 0x%llx: not a multiple of %.0f",
                           text, n[0], n[1], n[2], v.handle, n[0]);
        case cudaCpuViolationMissingSource:
            return printed("source %.0f does not exist (this pass has %.0f sources)", n[0], n[1]);
        case cudaCpuViolationBufferOutside:
            return printed("device buffer '%s' element %.0f read or written, outside its %.0f elements", text, n[0],
                           n[1]);
        default:
            return "invalid access";
    }
}

std::string formatReport(const char* kernelName, const cudaCpuViolation& v) {
    std::string report = "kernel check: ";
    // There is no kernel name for violations raised by a host calling a device function directly.
    if (kernelName != nullptr) report += std::string("kernel '") + kernelName + "' ";
    report += printed("block (%u,%u,%u) thread (%u,%u,%u): ", v.block[0], v.block[1], v.block[2], v.thread[0],
                      v.thread[1], v.thread[2]);
    return report + describe(v);
}

}  // namespace

namespace cuda_cpu {

// The previous pointer is saved so that nested scopes restore the outer launch on destruction
// instead of clearing it.
LaunchScope::LaunchScope(LaunchViolations* launch) : previous(tl_launch) { tl_launch = launch; }
LaunchScope::~LaunchScope() { tl_launch = previous; }

cudaError_t finishLaunchViolations(LaunchViolations& launch) {
    // This acquire load pairs with the release store in cudaCpuRecordViolation, so the check costs
    // no lock when nothing was recorded.
    if (!launch.recorded.load(std::memory_order_acquire)) return cudaSuccess;
    std::lock_guard<std::mutex> lock(launch.mutex);
    std::fprintf(stderr, "%s\n", launch.report.c_str());
    std::fflush(stderr);
    // Only the host thread that finishes the launch sees this report through cudaCpuLastViolation.
    // Worker threads that recorded it do not.
    tl_lastViolation = launch.report;
    return record(cudaErrorIllegalAddress);
}

}  // namespace cuda_cpu

extern "C" {

void cudaCpuSetCheckedMode(int on) { g_cudaCpuCheckedMode.store(on ? 1 : 0); }

int cudaCpuCheckedMode(void) { return g_cudaCpuCheckedMode.load(); }

void cudaCpuRecordViolation(const struct cudaCpuViolation* violation) {
    if (violation == nullptr) return;
    cuda_cpu::LaunchViolations* launch = tl_launch;
    if (launch == nullptr) {
        // Outside a launch (a host calling a device function directly).
        tl_lastViolation = formatReport(nullptr, *violation);
        std::fprintf(stderr, "%s\n", tl_lastViolation.c_str());
        return;
    }
    std::lock_guard<std::mutex> lock(launch->mutex);
    // Only the first violation of a launch is kept. Later ones from other blocks or threads are
    // dropped without being printed.
    if (launch->recorded.load(std::memory_order_relaxed)) return;
    launch->report = formatReport(launch->kernelName, *violation);
    launch->recorded.store(true, std::memory_order_release);
}

// The pointer stays valid until this thread stores another report. It is an empty string if no
// violation has been reported on this thread.
const char* cudaCpuLastViolation(void) { return tl_lastViolation.c_str(); }

}  // extern "C"
