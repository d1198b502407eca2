// Launch geometry and working-image choice shared by every kernel launcher.

#include "gpu/KernelLauncher.h"

#include <cstdint>

#include "gpu/KernelParameters.h"
#include "core/Logger.h"

namespace {

// Threads per block of a count dispatch: dispatchCount 1000 gives 4 blocks, 1024 threads, so 24
// threads run past the count.
constexpr unsigned int COUNT_BLOCK_THREADS = 256;
// Image blocks are 16x16, also 256 threads each.
constexpr unsigned int IMAGE_BLOCK_SIDE = 16;

// ceil(n / d) for n > 0, else 0 (an empty grid). Computed in 64 bits so that
// sizes near INT_MAX do not wrap.
unsigned int blocksFor(int64_t n, unsigned int d) {
    if (n <= 0) return 0;
    // Rounds up: a width of 1920 gives 120 blocks, a height of 1080 gives (1080 + 15) / 16 = 68,
    // covering 1088 rows.
    return static_cast<unsigned int>((n + d - 1) / d);
}

cudaTextureObject_t sourceTexture(const SourceConnections& sources, int64_t index) {
    // Clamping to MAX_SOURCES keeps an oversized sourceCount from indexing past the array; a
    // negative count turns every index into 0.
    const int count = sources.sourceCount < MAX_SOURCES ? sources.sourceCount : MAX_SOURCES;
    if (index < 0 || index >= count) return 0;
    return sources.sources[index].textureObject;
}

}  // namespace

KernelGeometry kernelGeometryFor(const SystemParameters& system) {
    KernelGeometry g;
    // Only a positive dispatchCount picks the count layout; zero or less means an image dispatch.
    if (system.dispatchCount > 0) {
        g.block = dim3(COUNT_BLOCK_THREADS, 1, 1);
        g.grid = dim3(blocksFor(system.dispatchCount, COUNT_BLOCK_THREADS), 1, 1);
    } else {
        g.block = dim3(IMAGE_BLOCK_SIDE, IMAGE_BLOCK_SIDE, 1);
        g.grid = dim3(blocksFor(system.width, IMAGE_BLOCK_SIDE), blocksFor(system.height, IMAGE_BLOCK_SIDE), 1);
    }
    return g;
}

cudaTextureObject_t chooseWorkingImage(const SystemParameters& system, const SourceConnections& sources, int numInputs,
                                       cudaTextureObject_t explicitInput) {
    if (explicitInput != 0) return explicitInput;
    // Widened to 64 bits so pipeline + inputs + 1 cannot overflow.
    const int64_t inputs = numInputs;
    const int64_t pipeline = system.currentPipeline;
    // With 2 inputs and pipeline 1, a process execution reads source 4.
    if (system.currentProcessExecution > 0) return sourceTexture(sources, pipeline + inputs + 1);
    if (system.currentPipelineExecution > 0 && pipeline == 0) return sourceTexture(sources, inputs);
    if (pipeline > 0) {
        const int64_t previous = pipeline + inputs;
        // Unlike the other branches, a previous output outside the block falls back to source 0
        // rather than 0.
        if (previous >= 0 && previous < sources.sourceCount) return sourceTexture(sources, previous);
    }
    return sourceTexture(sources, 0);
}

void logWorkingImageChoice(const SystemParameters& system, const SourceConnections& sources, int numInputs,
                           cudaTextureObject_t workingImage) {
    Logger& log = Logger::getInstance();
    // Returning here skips formatting and the per-source loop below.
    if (log.getDebugLevel() < LOG_DEBUG) return;
    log.logMessage(
        "[SMART DEBUG] pipelineExec=%d processExec=%d currentPipeline=%d: workingImageTex=%p "
        "(numInputs=%d, sourceCount=%d)",
        system.currentPipelineExecution, system.currentProcessExecution, system.currentPipeline,
        reinterpret_cast<void*>(static_cast<uintptr_t>(workingImage)), numInputs, sources.sourceCount);
    const int count = sources.sourceCount < MAX_SOURCES ? sources.sourceCount : MAX_SOURCES;
    for (int i = 0; i < count; ++i) {
        // Handles go through uintptr_t so %p can print them.
        log.logMessage("[SMART DEBUG]   sources[%d].textureObject = %p", i,
                       reinterpret_cast<void*>(static_cast<uintptr_t>(sources.sources[i].textureObject)));
    }
}
