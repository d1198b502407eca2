#pragma once
// The image processor of one pipeline run. The pipeline runner configures a
// fresh processor with the frame's images, parameter values, textures,
// connection flags, a pooled RenderBufferManager, the kernel list and the
// execution context, then calls process(): the processor packs the six
// kernel parameter blocks, runs every kernel pass on the manager's ping-pong
// arrays and copies the last pass into the output buffer.
//
// Failures are logged and never thrown; succeeded() tells the caller whether
// the output buffer now holds a complete result of this run.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <cuda_runtime.h>

#include "ofxsImageEffect.h"
#include "ofxsProcessing.H"

#include "definition/XMLEffectDefinition.h"
#include "gpu/KernelParameters.h"
#include "core/ParameterValue.h"

class RenderBufferManager;
class GenericEffect;

class GenericProcessor : public OFX::ImageProcessor {
  public:
    using PoolFlushCallback = std::function<void(RenderBufferManager*)>;
    // Makes sure the given textures hold this frame's pixels before a pass
    // reads them; false when one could not be filled.
    using SourceUploadCallback = std::function<bool(const std::vector<cudaTextureObject_t>&)>;

    GenericProcessor(OFX::ImageEffect& effect, const XMLEffectDefinition& definition);

    void setImages(const std::map<std::string, OFX::Image*>& images);
    void setParameters(const std::map<std::string, ParameterValue>& parameters);
    void setTextures(const std::map<std::string, cudaTextureObject_t>& textures);
    void setConnectionStatus(const std::map<std::string, bool>& status);
    void setAuxInput2Feeds(int sourceIndex);
    void setAuxRoutingActive(bool active);
    // Keeps a copy of the arguments and takes the GPU flags and queues from them.
    void setGPURenderArgs(const OFX::RenderArguments& args);
    // CUDA on, OpenCL and Metal off; the stream is unchanged.
    void forceCudaRender();
    void forceCudaRenderWithStream(void* stream);
    void setRenderWindow(const OfxRectI& window);
    void setBufferManager(RenderBufferManager* manager);
    void setPoolFlushCallback(PoolFlushCallback callback);
    // Called before every pass with the textures it reads (those its kernel
    // declares, else every source and its working image).
    void setSourceUploadCallback(SourceUploadCallback callback);
    // A non-null buffer receives the result instead of the destination image.
    void setOutputBuffer(float* buffer, int rowBytes);
    // The pass list; when empty, the definition's CUDA kernels.
    void setKernels(const std::vector<XMLEffectDefinition::KernelDef>& kernels);
    void setPipelineContext(int currentPipeline, int totalPipelines);
    void setExecutionContext(int currentPipelineExecution, int totalPipelineExecutions, int currentProcessExecution,
                             int totalProcessExecutions);
    void setBundledResources(const BundledResources& resources);
    void setDeviceBuffers(const DeviceBuffers& buffers);
    void setAccumulationState(bool valid, double lastTime);
    void setStrobeState(bool active);

    SystemParameters createSystemParameters(int width, int height);
    PipelineParameters createPipelineParameters();
    SourceConnections createSourceConnections();
    AnimatedParameters createAnimatedParameters();

    void processImagesCUDA() override;
    void processImagesOpenCL() override;
    void processImagesMetal() override;
    void multiThreadProcessImages(OfxRectI window) override;

    // True once a run wrote a complete result into the output: every pass
    // ran and the final copy succeeded (or the CPU pass-through finished).
    bool succeeded() const;

  private:
    // The image that stands in for the source of the CPU pass-through.
    OFX::Image* cpuFallbackSource() const;
    // Dispatch count of a kernel dispatched per device-buffer element.
    int dispatchCountFor(const XMLEffectDefinition::KernelDef& kernel) const;

    const XMLEffectDefinition& definition;
    std::map<std::string, OFX::Image*> images;
    std::map<std::string, ParameterValue> parameters;
    std::map<std::string, cudaTextureObject_t> textures;
    std::map<std::string, bool> connectionStatus;
    int auxInput2Feeds = 0;
    bool auxRoutingActive = false;
    std::string effectName;
    OFX::RenderArguments renderArgs{};
    bool hasRenderArgs = false;
    RenderBufferManager* bufferManager = nullptr;
    PoolFlushCallback poolFlushCallback;
    SourceUploadCallback sourceUploadCallback;
    float* outputBuffer = nullptr;
    int outputRowBytes = 0;
    std::vector<XMLEffectDefinition::KernelDef> kernels;
    int currentPipeline = 0;
    int totalPipelines = 0;
    int currentPipelineExecution = 0;
    int totalPipelineExecutions = 0;
    int currentProcessExecution = 0;
    int totalProcessExecutions = 0;
    bool accumulationValid = false;
    double lastAccumulationTime = -1.0;
    bool strobeState = true;
    BundledResources bundledResources{};
    DeviceBuffers deviceBuffers{};
    bool gpuSucceeded = false;
    std::atomic<bool> cpuRan{false};
    std::atomic<bool> cpuFailed{false};
};
