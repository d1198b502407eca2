/*
 * Implements the GPU test helpers. DeviceImage uploads host RGBA floats into a CUDA array and
 * wraps it in a clamped, linearly filtered texture, and its destructor releases both. PassBlocks
 * fills the parameter blocks for one kernel run once in a single pass, with one int slot and four
 * float slots. diagnosticDefinition parses the diagnostic XML once and caches it. runPass drives
 * the generic CUDA launcher through a RenderBufferManager, and renderDiagnostic runs one pass and
 * copies the final image back to host memory.
 */
#include "GpuTestSupport.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "effect/TextureObjects.h"
#include "gpu/KernelRegistry.h"
#include "gpu/RenderBufferManager.h"
#include "core/Logger.h"

// Failures are reported with EXPECT, so construction carries on after a bad step. rowBytes is both
// the host pitch and the copy width because the host data is tightly packed.
DeviceImage::DeviceImage(int width, int height, const std::vector<float>& rgba) {
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 4 * sizeof(float);
    EXPECT_EQ(rgba.size(), static_cast<std::size_t>(width) * height * 4);
    const cudaChannelFormatDesc channels = rgbaFloatChannelDesc();
    EXPECT_EQ(cudaMallocArray(&array, &channels, width, height), cudaSuccess);
    EXPECT_EQ(cudaMemcpy2DToArray(array, 0, 0, rgba.data(), rowBytes, rowBytes, height, cudaMemcpyHostToDevice),
              cudaSuccess);
    EXPECT_EQ(createArrayTextureObject(array, cudaAddressModeClamp, cudaFilterModeLinear, &texture), cudaSuccess);
}

DeviceImage::DeviceImage(int width, int height, float r, float g, float b, float a)
    : DeviceImage(width, height, [&] {
          std::vector<float> v;
          for (int i = 0; i < width * height; ++i) v.insert(v.end(), {r, g, b, a});
          return v;
      }()) {}

// Releases only handles that were actually set, so an image whose construction failed partway is
// destroyed without error.
DeviceImage::~DeviceImage() {
    if (texture) cudaDestroyTextureObject(texture);
    if (array) cudaFreeArray(array);
}

PassBlocks::PassBlocks(int width, int height)
    : system(makeSystemParameters()), pipeline{}, sources{}, animated{}, resources{}, buffers{} {
    system.width = width;
    system.height = height;
    system.totalKernels = 1;
    system.totalExecutions = 1;
    system.totalPasses = 1;
    system.totalPipelines = 1;
    system.totalPipelineExecutions = 1;
    system.strobeActive = 1;
    pipeline.effectName = "gpu tests";
    pipeline.version = "1.0";
    animated.intCount = 1;
    animated.floatCount = 4;
    // The default inject matches the definition's defaults of 0.5, 0, 0 and 0.5.
    setInject(0.5f, 0.0f, 0.0f, 0.5f);
}

void PassBlocks::setInject(float r, float g, float b, float a) {
    animated.floatParams[0] = r;
    animated.floatParams[1] = g;
    animated.floatParams[2] = b;
    animated.floatParams[3] = a;
}

void PassBlocks::addSource(cudaTextureObject_t texture, const char* name, int noInputMode) {
    // The connected flag follows whether a texture was given, so passing 0 marks the input as
    // unconnected.
    sources.addExternalInput(texture, texture != 0, name, 0, noInputMode, 0, 0, 4);
}

const XMLEffectDefinition& diagnosticDefinition() {
    // This function-local static is parsed on the first call and shared by all later ones; a parse
    // failure is reported once, but the incomplete definition is still returned.
    static const XMLEffectDefinition definition = [] {
        std::ifstream in(DIAGNOSTIC_XML_PATH);
        std::ostringstream text;
        text << in.rdbuf();
        XMLEffectDefinition d;
        std::string error;
        EXPECT_TRUE(d.parseFromEmbeddedXML(text.str().c_str(), &error)) << error;
        return d;
    }();
    return definition;
}

bool runPass(RenderBufferManager& manager, PassBlocks& blocks, const std::string& kernel, int pass, int totalPasses) {
    const int width = blocks.system.width;
    const int height = blocks.system.height;
    // The manager is initialised for the image size and pass count before every pass. currentPass
    // selects which input texture and output surface the launcher receives. Returns false if
    // initialisation or the launch fails.
    if (!manager.initializeCUDA(width, height, nullptr, nullptr, totalPasses)) return false;
    blocks.system.currentPass = pass;
    blocks.system.totalPasses = totalPasses;
    return RunGenericCudaKernelPass(nullptr, blocks.system, blocks.pipeline, blocks.sources, blocks.animated,
                                    blocks.resources, blocks.buffers, diagnosticDefinition(), kernel,
                                    manager.getInputTexture(pass), manager.getOutputSurface(pass));
}

std::vector<float> renderDiagnostic(PassBlocks& blocks) {
    const int width = blocks.system.width;
    const int height = blocks.system.height;
    RenderBufferManager manager;
    // Prefilled with -1 so that any pixel the kernel never writes fails the exact comparisons.
    std::vector<float> out(static_cast<std::size_t>(width) * height * 4, -1.0f);
    EXPECT_TRUE(runPass(manager, blocks, "diagnostic.cu"));
    // A pitch of width × 16 bytes reads the result back as tightly packed RGBA float rows.
    EXPECT_TRUE(manager.copyFinalArrayToBuffer(nullptr, 1, out.data(), width, height, width * 16));
    return out;
}
