#pragma once
// GenericEffect: the plug-in's effect instance, one per instance the host
// creates. It owns its own parsed copy of the effect definition, the host
// clips it renders from and to, the parameter-handle cache, its own CUDA
// stream and the host profile, and composes the parts of its render state:
//   RenderFailureNotices  failures told to the host, once per reason
//   InputTextures         input texture records and the default textures
//   BundledTextures       textures shipped inside the plug-in
//   RenderBuffers         buffer pool, pipeline buffers, device buffers
//   AccumulationHistory   the frames carried into the next render
//   AudioReactivity       analysis, tool runs, modulation, Stem choices
//
// The class is implemented across several files, one concern each:
//   GenericEffect.cpp          construction, destruction, clips, clip
//                              preferences, transition progress, streams
//   ParameterCache.cpp         lazy parameter fetch and value reads
//   InputTextures.cpp          input and default textures
//   BufferPoolAccess.cpp       the pool of render buffer managers
//   IdentityConditions.cpp     the is-identity action
//   HostMessages.cpp           render failures told to the host
//   RenderOrchestration.cpp    render, setupAndProcess and its steps
//   PipelineExecution.cpp      pipelines, executions, accumulation copies
//   ParameterChangeDispatch.cpp  changedParam
//   PresetParamAccess.cpp      the preset controls' view of the parameters
//
// Locks. Four short-held locks, never nested in one another:
//   instanceMutex  clips, parameter cache, Transition parameter handle
//   textures lock  inside textures (InputTextures.cpp)
//   pool lock      inside buffers.pool (RenderBufferPool.cpp)
//   notices lock   inside failureNotices, held while the host is told
// and renderMutex, held by setupAndProcess for the whole frame, inside which
// the first three are taken. Every member function that takes one of them
// says so; call it without holding that lock. The monitor record published
// for the viewer has a lock of its own (PublishedMonitorRecord.h) that is
// never held while another is taken.

#include <atomic>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <cuda_runtime.h>

#include "ofxsImageEffect.h"

#include "audio/AudioReactivity.h"
#include "audio/AudioVisualizerData.h"
#include "definition/XMLEffectDefinition.h"
#include "gpu/KernelParameters.h"
#include "core/ParameterValue.h"
#include "effect/AccumulationHistory.h"
#include "effect/BundledTextures.h"
#include "effect/InputTextures.h"
#include "effect/RenderBuffers.h"
#include "effect/RenderFailureNotices.h"
#include "effect/EffectOverlayAccess.h"
#include "effect/PublishedMonitorRecord.h"
#include "overlays/OverlayInstanceRegistration.h"
#include "plugin/HostCapabilities.h"

class RenderBufferManager;
struct RenderFrame;
struct PipelineRun;
struct FrameworkControlHandlers;

class GenericEffect : public OFX::ImageEffect {
  public:
    // Parses the embedded definition (throws std::runtime_error "Failed to
    // parse embedded XML" when it cannot), detects the host profile and
    // fetches the clips of the host's context. Every other failure is logged
    // and construction completes.
    GenericEffect(OfxImageEffectHandle handle, const std::string& xmlFilePath);
    ~GenericEffect() override;

    GenericEffect(const GenericEffect&) = delete;
    GenericEffect& operator=(const GenericEffect&) = delete;

    // ---- host actions --------------------------------------------------
    void render(const OFX::RenderArguments& args) override;
    bool isIdentity(const OFX::IsIdentityArguments& args, OFX::Clip*& identityClip, double& identityTime) override;
    void getClipPreferences(OFX::ClipPreferencesSetter& clipPreferences) override;
    void changedParam(const OFX::InstanceChangedArgs& args, const std::string& paramName) override;

    // ---- identity and context ------------------------------------------
    // The definition's answer, not the host context's.
    bool isTransition() const { return xmlDef.isTransition(); }
    // The host "Transition" parameter at time, 0 when it was not fetched.
    double getTransitionProgress(double time) const;
    // The instance's own stream when the host profile asks for the CUDA
    // fallback and that stream exists, else the given one.
    cudaStream_t selectCudaStream(cudaStream_t stream) const;

    const XMLEffectDefinition& getDefinition() const { return xmlDef; }
    const HostCapabilities& getHostCapabilities() const { return hostCaps; }
    const std::string& getBundleName() const { return bundleName; }
    const std::string& getXmlFilePath() const { return xmlFilePath; }

    // Text after the last "/" or "\", minus a trailing ".xml" when that text
    // is at least 5 characters long.
    static std::string deriveBundleName(const std::string& path);

    // The clip stored under key ("output", an input name, "SourceFrom",
    // "SourceTo"), or null. Takes instanceMutex.
    OFX::Clip* getClip(const std::string& key) const;

    // ---- parameters (ParameterCache.cpp) ----------------------------------
    // Fills the parameter-handle cache: every definition parameter, the preset
    // controls and, for an audio-reactive definition, the audio controls.
    // Takes instanceMutex.
    void fetchParametersLazily();
    // Fetches the cache when it is still empty (one check-and-fill under the
    // lock, so it never runs twice at once). Takes instanceMutex.
    void ensureParametersFetched();
    // A definition parameter's value at time; the double 0.0 with an error
    // line when the name is not cached. Takes instanceMutex for the lookup.
    ParameterValue getParameterValue(const std::string& name, double time);
    // An int or double parameter's value at time, at least 1; 1 when the
    // parameter is missing or of another kind. Takes instanceMutex.
    int getIntParameter(const std::string& name, double time);

    // ---- identity conditions (IdentityConditions.cpp) ----------------------
    bool evaluateIdentityCondition(const XMLEffectDefinition::IdentityConditionDef& condition, double time);

    // ---- textures ---------------------------------------------------------------
    // noinput mode 1 black, 2 white, 3 transparent; 0 (and any other) none.
    cudaTextureObject_t getDefaultTexture(int mode) const { return textures.defaultTexture(mode); }

    // ---- buffer pool (BufferPoolAccess.cpp) --------------------------------
    // Never null. Takes the pool lock.
    RenderBufferManager* getOrCreateBufferMgr(const void* dstImgBuffer, int width, int height);
    // Frees every pooled manager but keep. Takes the pool lock; the processor
    // calls it after the lookup released it.
    void flushBufferPoolExcept(const RenderBufferManager* keep);
    std::size_t getBufferPoolSize() const { return buffers.pool.size(); }

    // ---- render path (RenderOrchestration.cpp, PipelineExecution.cpp) ------
    // Renders one frame; throws when it cannot. Returns the frame's warnings
    // for the user (counts that were capped), empty for most frames.
    std::vector<std::string> setupAndProcess(const OFX::RenderArguments& args);

    // ---- audio ----------------------------------------------------------
    const AudioVisualizerData& getVisualizerData() const { return visualizerData; }
    AudioReactivity& getAudioReactivity() { return audioReactivity; }
    // The selected slot: set by monitor clicks, read by the render.
    int getVizSelectedRoute() const { return vizSelectedRoute.load(); }
    void setVizSelectedRoute(int slot) { vizSelectedRoute.store(slot); }
    // A copy of the record the last render published (any thread).
    AudioVisualizerData getPublishedMonitor() const { return publishedMonitor.copy(); }

  private:
    // Tells the host why a render failed (persistent message where the host
    // has them, else an error message), once per distinct reason; never throws.
    void reportRenderFailure(const std::string& reason) noexcept;
    // The render action's work, which render() wraps with the reporting;
    // returns the frame's warnings (what it rendered less than asked).
    std::vector<std::string> renderFrame(const OFX::RenderArguments& args);
    // After a good render: tells the host the frame's warnings, or clears the
    // persistent message when there are none; never throws.
    void reportGoodFrame(const std::vector<std::string>& warnings) noexcept;
    // The host's abort check; false when it cannot be asked.
    bool abortedByHost() noexcept;
    // Parameter fetch with instanceMutex already held.
    void fetchParametersLocked();
    // Steps 8-12 of construction: context, clips, Transition parameter.
    void fetchClipsForContext();
    // Destructor steps after the texture release, each step exception-free.
    void releaseRenderBuffers();
    void releaseOwnStream();

    // ---- render path steps (RenderOrchestration.cpp, PipelineExecution.cpp)
    // Each runs on the render thread under renderMutex; RenderFrame holds the
    // per-render working state. setupAndProcess calls them in this order.
    void fetchOutputImage(RenderFrame& frame);
    // Creates the instance's own stream when this frame is the first to run
    // CUDA kernels without a CUDA-enabled host.
    void ensureOwnStream(const RenderFrame& frame);
    // Default textures and bundled resources, once per instance.
    void prepareStaticTextures(const RenderFrame& frame);
    // This frame's buffer manager, pipeline, accumulation and device buffers.
    void prepareRenderBuffers(RenderFrame& frame);
    void fetchRenderInputs(RenderFrame& frame);
    void readAuxRouting(const RenderFrame& frame);
    // Throws when an input that may stand in with a default colour has no
    // texture of its own and this frame could not make the default textures.
    void requireDefaultTextures(const RenderFrame& frame);
    // The effect output, pipeline outputs and accumulation history as textures.
    void publishInternalTextures(RenderFrame& frame);
    void collectParameterValues(RenderFrame& frame);
    // Modulates frame.paramValues and refreshes the monitor record.
    void applyAudioReactivity(RenderFrame& frame);
    // The effect's repetition count, and the frame's warnings for counts
    // above the cap.
    void resolveEffectExecutions(RenderFrame& frame);
    // Every execution and pipeline, unless the monitor replaces the effect;
    // throws when the output was not written.
    void runEffect(RenderFrame& frame);
    bool applyFinalPass(RenderFrame& frame);
    // Every effect execution with its pipelines; false when a run failed.
    // Throws when the frame needs more passes than a frame may run.
    bool runEffectExecutions(RenderFrame& frame);
    // One process execution: configures and runs a GenericProcessor. True
    // when every pass ran.
    bool runSinglePipeline(const RenderFrame& frame, const PipelineRun& run);
    // The host gives no usable GPU path: CUDA kernels run on their own.
    bool forcesCudaFallback(const OFX::RenderArguments& args) const;
    void runDeferredAccumulationCopies(const RenderFrame& frame, int pipelineIndex, const std::string& pipelineName,
                                       const float* source, int sourceRowBytes);
    void copyOutputToAccumulation(const RenderFrame& frame);
    // The frame's one synchronisation: waits for everything the frame queued
    // on its stream. An execution error fails the frame (and the history it
    // wrote is not trusted).
    void waitForFrameWork(const RenderFrame& frame);
    // The one stream all work of a render goes to: the host's (through
    // selectCudaStream), else the instance's own once it exists, else the
    // default stream.
    cudaStream_t renderStream(const OFX::RenderArguments& args) const;

    // ---- identity ----------------------------------------------------------
    std::string xmlFilePath;
    std::string bundleName;
    XMLEffectDefinition xmlDef;
    HostCapabilities hostCaps;

    // ---- clips and parameters (instanceMutex) -------------------------------
    mutable std::mutex instanceMutex;

    std::map<std::string, OFX::Clip*> clips;
    OFX::DoubleParam* transitionParam = nullptr;
    std::map<std::string, OFX::Param*> paramCache;

    // ---- input and default textures (their own lock) -----------------------------
    InputTextures textures;

    // ---- bundled resources (render thread only after loading) ---------------
    BundledTextures bundled;

    // Members below belong to the render path (its own files); they are only
    // touched under renderMutex, or in construction and destruction.

    // ---- own CUDA stream ----------------------------------------------------
    cudaStream_t ownStream = nullptr;
    bool ownStreamCreated = false;

    RenderBuffers buffers;
    AccumulationHistory accumulation;

    // ---- render bookkeeping -------------------------------------------------
    std::mutex renderMutex;
    std::atomic<int> activeRenders{0};
    bool firstRenderDumpDone = false;

    // ---- aux routing --------------------------------------------------------
    int auxInput2Feeds = 0;
    bool auxRoutingActive = false;

    // ---- messages to the host (own lock) --------------------------------------
    RenderFailureNotices failureNotices;

    // ---- framework controls: presets, help pages (FrameworkControlHandlers.h)
    // Made at the end of construction; reaches the parameter cache through
    // PresetParamAccess.
    friend class PresetParamAccess;
    std::unique_ptr<FrameworkControlHandlers> controlHandlers;
    // The help buttons' page: the documentation in the browser.
    void openHelpPage(const std::string& button);

    // ---- audio monitor ------------------------------------------------------
    AudioVisualizerData visualizerData{};
    std::atomic<int> vizSelectedRoute{0};  // the monitor's route: set by monitor clicks, read by the render

    // ---- audio reactivity (EffectAudio.cpp) ------------------------------------
    // The analysis in use, the analysis tool's runs, the modulation engine and
    // the Stem choices. Configured from the definition in the constructor;
    // every render's audio step fills visualizerData from it.
    AudioReactivity audioReactivity;

    // ---- overlay interacts (EffectOverlayAccess.cpp) --------------------------
    // The monitor record as the viewer's clicks see it: the render's audio
    // step publishes visualizerData here (its own lock).
    PublishedMonitorRecord publishedMonitor;
    // Registers the instance for the viewer's overlay interacts while it
    // lives, with an access that also answers the audio monitor and the tap
    // keys. Declared last: built once every other member exists, and gone
    // (open drags closed, no overlay called again) before any other member
    // is destroyed.
    OFX::OverlayInstanceRegistration overlayRegistration{this, std::make_shared<EffectOverlayAccess>(*this)};
};
