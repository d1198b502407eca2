#pragma once
// Kernel lookup by file name and the dispatch of one kernel pass.

#include <string>

#include <cuda_runtime.h>

#include "gpu/KernelParameters.h"
#include "gpu/KernelLauncher.h"

class XMLEffectDefinition;

// The launcher registered for a kernel file such as "diagnostic.cu": the
// name is cut at its first ".cu", then at its first ".metal", and compared
// exactly (case included) with the bundle's registered base names. Null when
// none matches.
KernelPassLauncher getKernelPassFunction(const std::string& name);

// The sources of SourceConnections a pass of the named kernel reads (bit i:
// source i), as its file declares them; ALL_SOURCES when it declares
// nothing or the name has no launcher.
uint32_t sourcesReadByPass(const std::string& name, const SystemParameters& system, const AnimatedParameters& animated);

// Runs one pass through the kernel's launcher and waits for it on the
// stream. Every failure is logged and ends only this pass: no launcher, a
// launch error (the launcher's own result or a pending runtime error), an
// execution error reported by the synchronisation, or an exception. Returns
// true only when the pass ran to completion; the caller carries on either
// way. Never throws.
bool RunGenericCudaKernelPass(cudaStream_t stream, const SystemParameters& system, const PipelineParameters& pipeline,
                              const SourceConnections& sources, const AnimatedParameters& animated,
                              const BundledResources& resources, const DeviceBuffers& buffers,
                              const XMLEffectDefinition& definition, const std::string& kernelName,
                              cudaTextureObject_t inputTexture, cudaSurfaceObject_t outputSurface);
