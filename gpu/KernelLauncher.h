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
using KernelPassLauncherFn = cudaError_t(cudaStream_t stream, const SystemParameters* system,
                                         const PipelineParameters* pipeline, const SourceConnections* sources,
                                         const AnimatedParameters* animated, const BundledResources* resources,
                                         const DeviceBuffers* buffers, const char* kernelName,
                                         cudaTextureObject_t inputTexture, cudaSurfaceObject_t outputSurface);
using KernelPassLauncher = KernelPassLauncherFn*;

// Which entries of SourceConnections a pass reads (bit i: source i), and
// whether it reads its working-image argument (READS_WORKING_IMAGE), given
// the pass's blocks. A kernel file may declare it (KERNEL_READS_SOURCES in
// KernelPass.h); the render path then copies into the device only the inputs
// a pass reads. Without one, everything counts as read.
using KernelSourcesFn = uint32_t(const SystemParameters* system, const AnimatedParameters* animated);
constexpr uint32_t READS_WORKING_IMAGE = 1u << 31;
constexpr uint32_t ALL_SOURCES = 0xffffffffu;

struct KernelRegistryEntry {
    const char* baseName;
    KernelPassLauncher launcher;
    KernelSourcesFn* sourcesRead;  // null: every source
};

// Generated per bundle.
extern const KernelRegistryEntry* const KERNEL_REGISTRY;
extern const std::size_t KERNEL_REGISTRY_SIZE;

// ---- conventions every launcher follows ------------------------------------

// Launch geometry of a pass: 256x1x1 blocks over dispatchCount elements when
// the kernel is dispatched by count, else 16x16x1 blocks covering
// width x height. A size of zero or less gives an empty grid, which the
// runtime rejects as an invalid configuration without launching.
struct KernelGeometry {
    dim3 grid;
    dim3 block;
};
KernelGeometry kernelGeometryFor(const SystemParameters& system);

// The working image of a pass: the explicit input texture when there is one
// (every pass after the first), else a source chosen by the execution state
// (numInputs = the number of inputs the effect defines):
//   process execution > 0                 source currentPipeline + numInputs + 1
//   pipeline execution > 0, pipeline 0    source numInputs (the previous effect output)
//   pipeline > 0                          source currentPipeline + numInputs (previous
//                                         pipeline's output), else source 0
//   otherwise                             source 0
// 0 when the chosen source does not exist.
cudaTextureObject_t chooseWorkingImage(const SystemParameters& system, const SourceConnections& sources, int numInputs,
                                       cudaTextureObject_t explicitInput);

// Logs the choice (and every source's texture) at debug level.
void logWorkingImageChoice(const SystemParameters& system, const SourceConnections& sources, int numInputs,
                           cudaTextureObject_t workingImage);
