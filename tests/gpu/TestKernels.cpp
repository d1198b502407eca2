// The kernel table of the test executable: the diagnostic launcher plus
// launchers that fail in each way a pass can fail.

#include <cuda_runtime.h>

#include <stdexcept>

#include "gpu/KernelParameters.h"
#include "gpu/KernelLauncher.h"
#include "kernel_launch.h"

KernelPassLauncherFn call_diagnostic_kernel_Pass;
KernelPassLauncherFn call_faulting_kernel_Pass;
KernelPassLauncherFn call_clearing_kernel_Pass;
KernelPassLauncherFn call_throwing_kernel_Pass;

namespace {

// Writes one pixel past the right edge of the surface: the write traps.
__global__ void writePastEdge(cudaSurfaceObject_t output, int width) {
    surf2Dwrite(make_float4(1.0f, 1.0f, 1.0f, 1.0f), output, width * 16, 0);
}

__global__ void doNothing(int) {}

const KernelRegistryEntry kEntries[] = {
    {"diagnostic", &call_diagnostic_kernel_Pass, nullptr},
    {"faulting", &call_faulting_kernel_Pass, nullptr},
    {"clearing", &call_clearing_kernel_Pass, nullptr},
    {"throwing", &call_throwing_kernel_Pass, nullptr},
    {nullptr, nullptr, nullptr},
};

}  // namespace

extern const KernelRegistryEntry* const KERNEL_REGISTRY = kEntries;
extern const std::size_t KERNEL_REGISTRY_SIZE = 4;

cudaError_t call_faulting_kernel_Pass(cudaStream_t stream, const SystemParameters* system, const PipelineParameters*,
                                      const SourceConnections*, const AnimatedParameters*, const BundledResources*,
                                      const DeviceBuffers*, const char*, cudaTextureObject_t,
                                      cudaSurfaceObject_t outputSurface) {
    return launchKernel(writePastEdge, dim3(1), dim3(1), 0, stream, outputSurface, system->width);
}

// An empty grid fails to launch; the launcher reads the error itself (which
// clears it) and only returns it.
cudaError_t call_clearing_kernel_Pass(cudaStream_t stream, const SystemParameters*, const PipelineParameters*,
                                      const SourceConnections*, const AnimatedParameters*, const BundledResources*,
                                      const DeviceBuffers*, const char*, cudaTextureObject_t, cudaSurfaceObject_t) {
    launchKernel(doNothing, dim3(0), dim3(1), 0, stream, 0);
    return cudaGetLastError();
}

cudaError_t call_throwing_kernel_Pass(cudaStream_t, const SystemParameters*, const PipelineParameters*,
                                      const SourceConnections*, const AnimatedParameters*, const BundledResources*,
                                      const DeviceBuffers*, const char*, cudaTextureObject_t, cudaSurfaceObject_t) {
    throw std::runtime_error("launcher gave up");
}
