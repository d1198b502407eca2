#pragma once
// Fixtures shared by the GPU tests: a private log file per test, float RGBA
// images on the device with a texture over them, and the blocks of one
// diagnostic pass.

#include <cuda_runtime.h>

#include <string>
#include <vector>

#include "TestLog.h"

#include "definition/XMLEffectDefinition.h"
#include "gpu/KernelParameters.h"

class RenderBufferManager;

// width x height float RGBA pixels (row 0 first) in a device array with a
// clamp / linear-filter texture on it, as the render path makes for its
// inputs.
class DeviceImage {
  public:
    DeviceImage(int width, int height, const std::vector<float>& rgba);
    DeviceImage(int width, int height, float r, float g, float b, float a);
    ~DeviceImage();
    DeviceImage(const DeviceImage&) = delete;
    DeviceImage& operator=(const DeviceImage&) = delete;

    cudaTextureObject_t texture = 0;

  private:
    cudaArray_t array = nullptr;
};

// The six blocks of one pass of the diagnostic kernel over width x height,
// parameters at their defaults (mode 0, inject 0.5, 0, 0, 0.5).
struct PassBlocks {
    PassBlocks(int width, int height);

    void setMode(int mode) { animated.intParams[0] = mode; }
    void setInject(float r, float g, float b, float a);
    // Appends a source (noinput "white" unless stated).
    void addSource(cudaTextureObject_t texture, const char* name, int noInputMode = 2);

    SystemParameters system;
    PipelineParameters pipeline;
    SourceConnections sources;
    AnimatedParameters animated;
    BundledResources resources;
    DeviceBuffers buffers;
};

// The diagnostic definition, read exactly as the bundle embeds it.
const XMLEffectDefinition& diagnosticDefinition();

// Runs `kernel` as pass `pass` of `totalPasses` on the manager's ping-pong
// arrays (initialised for the blocks' size). False when the pass failed.
bool runPass(RenderBufferManager& manager, PassBlocks& blocks, const std::string& kernel, int pass = 0,
             int totalPasses = 1);

// Runs one diagnostic pass and returns the resulting pixels (row 0 first).
std::vector<float> renderDiagnostic(PassBlocks& blocks);
