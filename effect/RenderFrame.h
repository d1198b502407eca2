#pragma once
// The working state of one render: the host's images for this frame, the
// texture objects and parameter values the kernels see, and where the result
// goes. Lives on the render thread's stack for one call of setupAndProcess.
// PipelineRun is one run of a pipeline's kernels within that frame.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <cuda_runtime.h>

#include "ofxsImageEffect.h"

#include "core/ParameterValue.h"
#include "definition/DefinitionKinds.h"
#include "definition/XMLEffectDefinition.h"

struct RenderFrame {
    explicit RenderFrame(const OFX::RenderArguments& renderArgs) : args(renderArgs) {}

    const OFX::RenderArguments& args;
    cudaStream_t stream = nullptr;  // the one stream of this render, chosen once

    std::unique_ptr<OFX::Image> outputImage;
    int width = 0;
    int height = 0;
    float* outputBuffer = nullptr;
    int outputRowBytes = 0;
    OfxRectI outputBounds{0, 0, 0, 0};

    KernelPlatform platform = KernelPlatform::Cuda;  // whose kernels run
    int effectExecutions = 1;

    std::map<std::string, OFX::Image*> images;
    std::map<std::string, std::unique_ptr<OFX::Image>> heldImages;
    std::map<std::string, cudaTextureObject_t> textures;
    std::map<std::string, bool> connectionStatus;
    std::map<std::string, ParameterValue> paramValues;

    // The first input image fetched.
    OFX::Image* sourceImage = nullptr;
    // A pass wrote the host's output buffer this frame (from the final array
    // of the current buffer manager).
    bool outputWritten = false;
    // A device array that holds exactly the output's pixels once final
    // processing is done (null when there is none): the accumulation copy
    // reads it instead of bringing the host's output back to the device.
    cudaArray_t outputArray = nullptr;
    // What the user should know about this frame although it rendered.
    std::vector<std::string> warnings;
};

// Where one pipeline run sits among the frame's repetitions, and where its
// result goes.
struct PipelineRun {
    const std::vector<XMLEffectDefinition::KernelDef>& kernels;
    int pipeline = 0;
    int pipelines = 1;
    int effectExecution = 0;
    int effectExecutions = 1;
    int processExecution = 0;
    int processExecutions = 1;
    float* output = nullptr;
    int outputRowBytes = 0;
};
