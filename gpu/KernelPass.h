#pragma once
// What a kernel file builds on. It is included through the effect's generated
// effect_kernel.h, which adds the names of the effect's inputs, parameters
// and device buffers (EFFECT_INPUT_COUNT, INPUT_<name>, EffectParams,
// EffectBuffers, BUFFER_<name>).
//
// A kernel file X.cu defines its kernel with the eight arguments of
// KernelParameters.h and registers it once, at file scope:
//
//     REGISTER_KERNEL(myKernel)
//
// which writes the file's launcher call_X_kernel_Pass: the working image and
// the launch geometry chosen by the conventions of KernelLauncher.h, with the
// effect's own input count, then the launch. The build names the file
// (KERNEL_FILE_BASE, set per kernel source by add_ofx_effect).

#include <cuda_runtime.h>

#include "gpu/KernelLauncher.h"
#include "gpu/KernelParameters.h"
#include "kernel_launch.h"

#define OFXFW_KERNEL_LAUNCHER_NAME_(base) call_##base##_kernel_Pass
#define OFXFW_KERNEL_LAUNCHER_NAME(base) OFXFW_KERNEL_LAUNCHER_NAME_(base)

#define REGISTER_KERNEL(kernel)                                                                                    \
    KernelPassLauncherFn OFXFW_KERNEL_LAUNCHER_NAME(KERNEL_FILE_BASE);                                             \
    cudaError_t OFXFW_KERNEL_LAUNCHER_NAME(KERNEL_FILE_BASE)(                                                      \
        cudaStream_t stream, const SystemParameters* system, const PipelineParameters* pipeline,                   \
        const SourceConnections* sources, const AnimatedParameters* animated, const BundledResources* resources,   \
        const DeviceBuffers* buffers, const char* kernelName, cudaTextureObject_t inputTexture,                    \
        cudaSurfaceObject_t outputSurface) {                                                                       \
        if (!system || !pipeline || !sources || !animated || !resources || !buffers) return cudaErrorInvalidValue; \
        const cudaTextureObject_t workingImage =                                                                   \
            chooseWorkingImage(*system, *sources, EFFECT_INPUT_COUNT, inputTexture);                               \
        logWorkingImageChoice(*system, *sources, EFFECT_INPUT_COUNT, workingImage);                                \
        const KernelGeometry geometry = kernelGeometryFor(*system);                                                \
        return launchKernel(kernel, geometry.grid, geometry.block, 0, stream, *system, *pipeline, workingImage,    \
                            *sources, outputSurface, *animated, *resources, *buffers);                             \
    }                                                                                                              \
    static_assert(true, "REGISTER_KERNEL is used at file scope, followed by a semicolon")

// Optional, once per kernel file at file scope: `fn` (a host function taking
// const SystemParameters& and const AnimatedParameters&, returning a
// uint32_t with bit i set for each source i the pass reads, and
// READS_WORKING_IMAGE when it reads its working-image argument) tells the
// render path which inputs to copy to the device before the pass. A source
// the kernel reads but `fn` leaves out may hold an earlier frame's pixels:
// declare every read.
#define OFXFW_KERNEL_SOURCES_NAME_(base) call_##base##_kernel_Sources
#define OFXFW_KERNEL_SOURCES_NAME(base) OFXFW_KERNEL_SOURCES_NAME_(base)
#define KERNEL_READS_SOURCES(fn)                                                                 \
    KernelSourcesFn OFXFW_KERNEL_SOURCES_NAME(KERNEL_FILE_BASE);                                 \
    uint32_t OFXFW_KERNEL_SOURCES_NAME(KERNEL_FILE_BASE)(const SystemParameters* system,         \
                                                         const AnimatedParameters* animated) {   \
        return system && animated ? static_cast<uint32_t>(fn(*system, *animated)) : ALL_SOURCES; \
    }                                                                                            \
    static_assert(true, "KERNEL_READS_SOURCES is used at file scope, followed by a semicolon")
