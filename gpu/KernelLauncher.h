#pragma once
// The one signature every kernel launcher shares, and the table of launchers
// a bundle carries. The table is generated per bundle by add_ofx_effect: a
// kernel file X.cu provides the launcher call_X_kernel_Pass, registered
// under the base name "X".

#include <cstddef>
#include <cstdint>

#include <cuda_runtime.h>

struct SystemParameters;
struct PipelineParameters;
struct SourceConnections;
struct AnimatedParameters;
struct BundledResources;
struct DeviceBuffers;

// Function type of a launcher: stream, the six parameter blocks, kernel name,
// explicit working-image texture (0 when none) and output surface.
using KernelPassLauncherFn = cudaError_t(cudaStream_t stream,
                                         const SystemParameters* system,
                                         const PipelineParameters* pipeline,
                                         const SourceConnections* sources,
                                         const AnimatedParameters* animated,
                                         const BundledResources* resources,
                                         const DeviceBuffers* buffers,
                                         const char* kernelName,
                                         cudaTextureObject_t inputTexture,
                                         cudaSurfaceObject_t outputSurface);
using KernelPassLauncher = KernelPassLauncherFn*;

struct KernelRegistryEntry {
    const char* baseName;
    KernelPassLauncher launcher;
};

// Generated per bundle.
extern const KernelRegistryEntry* const KERNEL_REGISTRY;
extern const std::size_t KERNEL_REGISTRY_SIZE;
