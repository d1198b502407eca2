// Kernel lookup and the dispatch of one pass: launch and report.

#include "gpu/KernelRegistry.h"

#include <chrono>
#include <exception>

#include "definition/XMLEffectDefinition.h"
#include "core/Logger.h"

namespace {

using Clock = std::chrono::steady_clock;

// Elapsed steady-clock time since start, in whole microseconds (the remainder is dropped); used
// only for the [TIMING] log lines.
long long microsSince(Clock::time_point start) {
    return static_cast<long long>(std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count());
}

// Cuts the name at its first ".cu" and then at its first ".metal", dropping everything after
// either one. For example, "diagnostic.cu" gives "diagnostic", "blur.metal" gives "blur", and
// "a.cu.bak" gives "a". A name holding neither comes back unchanged.
std::string baseNameOf(const std::string& name) {
    std::string base = name;
    const std::string::size_type cu = base.find(".cu");
    if (cu != std::string::npos) base.erase(cu);
    const std::string::size_type metal = base.find(".metal");
    if (metal != std::string::npos) base.erase(metal);
    return base;
}

}  // namespace

namespace {

// Linear scan of the generated registry for an exact, case-sensitive match of the base name.
// Entries missing a base name or a launcher are skipped, and when base names repeat, the first
// entry in the table wins.
const KernelRegistryEntry* findEntry(const std::string& name) {
    const std::string base = baseNameOf(name);
    for (std::size_t i = 0; i < KERNEL_REGISTRY_SIZE; ++i) {
        const KernelRegistryEntry& entry = KERNEL_REGISTRY[i];
        if (entry.baseName && entry.launcher && base == entry.baseName) return &entry;
    }
    return nullptr;
}

}  // namespace

KernelPassLauncher getKernelPassFunction(const std::string& name) {
    const KernelRegistryEntry* entry = findEntry(name);
    return entry ? entry->launcher : nullptr;
}

// An entry that is found but has no sources function also gives ALL_SOURCES, so nothing is left
// out of the copy before such a pass.
uint32_t sourcesReadByPass(const std::string& name, const SystemParameters& system,
                           const AnimatedParameters& animated) {
    const KernelRegistryEntry* entry = findEntry(name);
    if (!entry || !entry->sourcesRead) return ALL_SOURCES;
    return entry->sourcesRead(&system, &animated);
}

bool RunGenericCudaKernelPass(cudaStream_t stream, const SystemParameters& system, const PipelineParameters& pipeline,
                              const SourceConnections& sources, const AnimatedParameters& animated,
                              const BundledResources& resources, const DeviceBuffers& buffers,
                              const XMLEffectDefinition& definition, const std::string& kernelName,
                              cudaTextureObject_t inputTexture, cudaSurfaceObject_t outputSurface) {
    Logger& log = Logger::getInstance();
    const int pass = system.currentPass;
    try {
        log.logMessage("Calling CUDA kernel: %s (pass %d/%d, %d sources)", kernelName.c_str(), pass, system.totalPasses,
                       sources.sourceCount);

        // This first timing covers only the registry lookup; start is reset again just before the
        // launch.
        Clock::time_point start = Clock::now();
        KernelPassLauncher launcher = getKernelPassFunction(kernelName);
        if (!launcher) {
            log.logMessage(LOG_ERROR, "No multi-pass kernel function found for kernel: %s (effect: %s)",
                           kernelName.c_str(), definition.getName().c_str());
            return false;
        }
        log.logMessage("[TIMING] Kernel lookup: %lld μs", microsSince(start));
        log.logMessage("Executing kernel pass: kernel=%s, execution=%d/%d, pass=%d/%d", kernelName.c_str(),
                       system.currentExecution, system.totalExecutions, pass, system.totalPasses);

        // An error left pending by earlier, unrelated work is not this pass's
        // launch error.
        const cudaError_t stale = cudaGetLastError();
        if (stale != cudaSuccess) {
            log.logMessage("Clearing earlier CUDA error before pass %d: %s", pass, cudaGetErrorString(stale));
        }

        start = Clock::now();
        // Nothing here waits for the stream, so the time logged next covers the launcher call, not
        // a finished kernel.
        const cudaError_t launched = launcher(stream, &system, &pipeline, &sources, &animated, &resources, &buffers,
                                              kernelName.c_str(), inputTexture, outputSurface);
        log.logMessage("[TIMING] Kernel launch+exec: %lld μs", microsSince(start));

        // A launcher may have read (and so cleared) the runtime's error
        // itself: its own result counts as much as the pending error.
        const cudaError_t pending = cudaGetLastError();
        // A pending runtime error takes precedence over the launcher's result. If launched is
        // cudaSuccess but an error is pending, the pass still fails. With nothing pending,
        // launched decides, for example cudaErrorInvalidValue from the launcher's null-pointer
        // check.
        const cudaError_t launchError = pending != cudaSuccess ? pending : launched;
        if (launchError != cudaSuccess) {
            log.logMessage(LOG_ERROR, "❌ CUDA kernel LAUNCH error (pass %d): %s", pass,
                           cudaGetErrorString(launchError));
        }

        // The pass is not waited for: the passes, copies and final processing
        // of a frame follow one another on the one stream, and the frame's
        // single synchronisation reports an execution error
        // (waitForFrameWork).
        if (launchError != cudaSuccess) return false;
        log.logMessage("✅ Kernel pass %d launched", pass);
        // True means only that the pass was queued without a launch error.
        return true;
    } catch (const std::exception& e) {
        log.logMessage(LOG_ERROR, "Exception in CUDA kernel pass: %s", e.what());
    } catch (...) {
        log.logMessage(LOG_ERROR, "Unknown exception in CUDA kernel pass");
    }
    // Reached only after an exception was caught and logged; the caller gets the same false as for
    // a missing launcher or a launch error.
    return false;
}
