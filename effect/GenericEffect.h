#pragma once
// GenericEffect: the plug-in's effect instance, one per instance the host
// creates. It owns its own parsed copy of the effect definition, the host
// clips it renders from and to, the parameter-handle cache, every GPU
// resource of the render path (input, default and bundled textures, the
// buffer pool, multi-pipeline, accumulation and device buffers, its own CUDA
// stream), the audio state and the host profile.
//
// The class is implemented across several files, one concern each:
//   GenericEffect.cpp          construction, destruction, clips, clip
//                              preferences, transition progress, streams
//   ParameterCache.cpp         lazy parameter fetch and value reads
//   InputTextures.cpp          input and default textures
//   BundledResources.cpp       textures shipped inside the plug-in
//   BufferPoolAccess.cpp       the pool of render buffer managers
//   IdentityConditions.cpp     the is-identity action
//   RenderOrchestration.cpp    render and setupAndProcess
//   PipelineExecution.cpp      pipelines, executions, accumulation
//   ParameterChangeDispatch.cpp  changedParam
//   PresetParamAccess.cpp      the preset controls' view of the parameters
//
// Locks. Three short-held locks, never nested in one another:
//   instanceMutex  clips, parameter cache, Transition parameter handle
//   textureMutex   input texture records and default textures
//   pool lock      inside bufferPool (RenderBufferPool.cpp)
// and renderMutex, held by setupAndProcess for the whole frame, inside which
// the three are taken. Every member function that takes one of the three
// says so; call it without holding that lock. The monitor record published
// for the viewer has a lock of its own (PublishedMonitorRecord.h) that is
// never held while another is taken.

#include <atomic>
#include <cstddef>
#include <map>
#include <set>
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
#include "effect/EffectOverlayAccess.h"
#include "effect/PublishedMonitorRecord.h"
#include "effect/RenderBufferPool.h"
#include "overlays/OverlayInstanceRegistration.h"
#include "plugin/HostCapabilities.h"

class RenderBufferManager;
struct RenderFrame;
class AudioDataCache;
class AudioToolManager;
struct FrameworkControlHandlers;

class GenericEffect : public OFX::ImageEffect {
  public:
    // One cached texture of an input image or a default colour.
    struct TextureCache {
        cudaArray_t array = nullptr;  // null for a zero-copy texture
        cudaTextureObject_t texture = 0;
        const void* sourcePtr = nullptr;  // host pixels the texture was made from
        int width = 0;
        int height = 0;
        std::string platform = "cuda";
        bool zeroCopy = false;  // pitch-2D view on the host's device memory
    };

    // One texture shipped inside the plug-in, decoded once per instance.
    struct BundledResourceCache {
        cudaTextureObject_t texture = 0;
        cudaArray_t array = nullptr;
        int width = 0;
        int height = 0;
        int channels = 0;
        std::string name;
        int samplerMode = 0;  // 1 nearest, 0 linear
        int wrapMode = 0;     // 0 clamp, 1 repeat, 2 mirror
    };

    using PoolEntry = RenderBufferPool::PoolEntry;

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
    bool isParameterCacheEmpty() const;  // takes instanceMutex
    // A definition parameter's value at time; the double 0.0 with an error
    // line when the name is not cached. Takes instanceMutex for the lookup.
    ParameterValue getParameterValue(const std::string& name, double time);
    // An int or double parameter's value at time, at least 1; 1 when the
    // parameter is missing or of another kind. Takes instanceMutex.
    int getIntParameter(const std::string& name, double time);

    // ---- identity conditions (IdentityConditions.cpp) ----------------------
    bool evaluateIdentityCondition(const XMLEffectDefinition::IdentityConditionDef& condition, double time);

    // ---- textures (InputTextures.cpp) --------------------------------------
    // Each takes textureMutex. createTexture and updateTextureData copy on
    // stream (the render's stream; when null, the instance's own stream for
    // device pixels, else the default stream) and return once the copy is
    // complete, so kernels on any stream see the new pixels.
    bool createTexture(const std::string& name, int width, int height, const void* pixels, int rowBytes,
                       cudaStream_t stream = nullptr);
    bool updateTextureData(const std::string& name, const void* pixels, int rowBytes, cudaStream_t stream = nullptr);
    // A copy of the record cached under name; false when there is none.
    bool getTextureCacheRecord(const std::string& name, TextureCache& record) const;
    void cleanupTextures();
    // The three 1x1 textures black, white and transparent; all or none.
    bool createDefaultTextures(int width, int height);
    bool areDefaultTexturesCreated() const;
    // noinput mode 1 black, 2 white, 3 transparent; 0 (and any other) none.
    cudaTextureObject_t getDefaultTexture(int mode) const;

    // ---- bundled resources (BundledResources.cpp) --------------------------
    // Decodes every resource of the definition once; always true. Copies are
    // ordered on the given stream.
    bool loadBundledResources(cudaStream_t stream = nullptr);
    bool areBundledResourcesLoaded() const { return bundledResourcesLoaded; }
    void populateBundledResources(BundledResources& block) const;
    void freeBundledResources();

    // ---- buffer pool (BufferPoolAccess.cpp) --------------------------------
    std::size_t calculateMaxPoolSize(int width, int height) const;
    // Never null. Takes the pool lock.
    RenderBufferManager* getOrCreateBufferMgr(const void* dstImgBuffer, int width, int height);
    // Frees every pooled manager but keep. Takes the pool lock; the processor
    // calls it after the lookup released it.
    void flushBufferPoolExcept(const RenderBufferManager* keep);
    std::size_t getBufferPoolSize() const { return bufferPool.size(); }

    // ---- render path (RenderOrchestration.cpp, PipelineExecution.cpp) ------
    void setupAndProcess(const OFX::RenderArguments& args);
    // One process execution: configures and runs a GenericProcessor. True
    // when every pass ran.
    bool runSinglePipeline(const std::vector<XMLEffectDefinition::KernelDef>& kernels,
                           const std::map<std::string, OFX::Image*>& images,
                           const std::map<std::string, ParameterValue>& paramValues,
                           const std::map<std::string, cudaTextureObject_t>& textures,
                           const std::map<std::string, bool>& connectionStatus, float* outputBuffer, int outputRowBytes,
                           int width, int height, const OFX::RenderArguments& args, int currentPipeline,
                           int totalPipelines, int currentPipelineExecution, int totalPipelineExecutions,
                           int currentProcessExecution, int totalProcessExecutions);
    bool copyPipelineToEffectOutput(int pipelineIndex, cudaStream_t stream);

    // ---- audio monitor ----------------------------------------------------
    const AudioVisualizerData& getVisualizerData() const { return visualizerData; }
    // The selected slot: set by monitor clicks, read by the render.
    int getVizSelectedRoute() const { return vizSelectedRoute.load(); }
    void setVizSelectedRoute(int slot) { vizSelectedRoute.store(slot); }
    // A copy of the record the last render published (any thread).
    AudioVisualizerData getPublishedMonitor() const { return publishedMonitor.copy(); }

  private:
    // Tells the host why a render failed (persistent message where the host
    // has them, else an error message), once per distinct reason; never throws.
    void reportRenderFailure(const std::string& reason) noexcept;
    // The render action's work, which render() wraps with the reporting.
    void renderFrame(const OFX::RenderArguments& args);
    // Clears the persistent message after a good render.
    void clearRenderFailure() noexcept;
    // Parameter fetch with instanceMutex already held.
    void fetchParametersLocked();
    // Steps 8-12 of construction: context, clips, Transition parameter.
    void fetchClipsForContext();
    // Destructor steps after the texture release, each step exception-free.
    void releaseRenderBuffers();
    void releaseOwnStream();
    // Releases one "cuda" record's texture and (unless zero-copy) array.
    static void releaseTextureRecord(TextureCache& record, const std::string& name);

    // ---- render path steps (RenderOrchestration.cpp, PipelineExecution.cpp)
    // Each runs on the render thread under renderMutex; RenderFrame holds the
    // per-render working state.
    void fetchRenderInputs(RenderFrame& frame);
    void ensureDeviceBuffers(RenderFrame& frame);
    void collectParameterValues(RenderFrame& frame);
    bool applyFinalPass(RenderFrame& frame);
    // Throws std::runtime_error when the buffers cannot be allocated.
    void ensureMultiPipelineBuffers(int width, int height, int pipelineCount);
    void releaseMultiPipelineBuffers();
    void ensureAccumulationBuffers(int width, int height);
    void releaseAccumulationBuffers();
    // Every effect execution with its pipelines; false when a run failed.
    bool runEffectExecutions(RenderFrame& frame);
    void runDeferredAccumulationCopies(const RenderFrame& frame, int pipelineIndex, const std::string& pipelineName,
                                       const float* source, int sourceRowBytes);
    void copyOutputToAccumulation(const RenderFrame& frame);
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

    // ---- messages to the host (messageMutex) -----------------------------
    std::mutex messageMutex;
    std::set<std::string> postedReasons;
    bool persistentMessageShown = false;

    std::map<std::string, OFX::Clip*> clips;
    OFX::DoubleParam* transitionParam = nullptr;
    std::map<std::string, OFX::Param*> paramCache;

    // ---- textures (textureMutex) -------------------------------------------
    mutable std::mutex textureMutex;
    std::map<std::string, TextureCache> inputTextures;
    TextureCache defaultBlack;
    TextureCache defaultWhite;
    TextureCache defaultTransparent;
    bool defaultTexturesCreated = false;

    // ---- bundled resources (render thread only after loading) ---------------
    std::vector<BundledResourceCache> bundledResources;
    bool bundledResourcesLoaded = false;

    // Members below belong to the render path (its own files); they are only
    // touched under renderMutex, or in construction and destruction.

    // ---- own CUDA stream ----------------------------------------------------
    cudaStream_t ownStream = nullptr;
    bool ownStreamCreated = false;

    // ---- buffer pool --------------------------------------------------------
    RenderBufferPool bufferPool;
    RenderBufferManager* currentPoolMgr = nullptr;  // this render's manager

    // ---- multi-pipeline buffers --------------------------------------------
    float* effectOutputBuffer = nullptr;
    cudaTextureObject_t effectOutputTexture = 0;
    std::vector<float*> pipelineOutputBuffers;
    // Parallel to pipelineOutputBuffers: entry N is buffer N's texture, 0
    // when its creation failed.
    std::vector<cudaTextureObject_t> pipelineOutputTextures;
    int cachedWidth = 0;
    int cachedHeight = 0;
    int cachedPipelineCount = 0;

    // ---- accumulation -------------------------------------------------------
    std::vector<float*> accumBuffers;
    std::vector<cudaTextureObject_t> accumTextures;
    std::vector<std::string> accumNames;
    bool accumValid = false;
    int accumWidth = 0;
    int accumHeight = 0;
    double lastAccumTime = -1.0;
    std::vector<bool> strobeFlags;
    bool strobeState = true;

    // ---- device buffers -----------------------------------------------------
    std::vector<void*> deviceBufferPtrs;
    std::vector<int> deviceBufferCounts;
    std::vector<int> deviceBufferElementSizes;
    std::vector<std::string> deviceBufferNames;
    int deviceBufferWidth = 0;
    int deviceBufferHeight = 0;
    DeviceBuffers deviceBuffersBlock{};

    // ---- render bookkeeping -------------------------------------------------
    std::mutex renderMutex;
    std::atomic<int> activeRenders{0};
    bool firstRenderDumpDone = false;

    // ---- aux routing --------------------------------------------------------
    int auxInput2Feeds = 0;
    bool auxRoutingActive = false;

    // ---- framework controls: presets, help pages (FrameworkControlHandlers.h)
    // Made at the end of construction; reaches the parameter cache through
    // PresetParamAccess.
    friend class PresetParamAccess;
    std::unique_ptr<FrameworkControlHandlers> controlHandlers;
    // The help buttons' page: the documentation in the browser.
    void openHelpPage(const std::string& button);

    // ---- audio (analysis, tool and modulation arrive with the audio work) ---
    // Shared ownership lets the instance hold the analysis and the tool
    // manager before their types are complete here; the tool manager is
    // released first on destruction.
    std::shared_ptr<AudioDataCache> audioData;
    std::shared_ptr<AudioToolManager> audioToolManager;
    std::string loadedAudioPath;
    bool stemDropdownRebuildPending = false;
    AudioVisualizerData visualizerData{};
    std::atomic<int> vizSelectedRoute{0};

    // ---- audio reactivity (EffectAudio.cpp) ------------------------------------
    // The analysis in use, the analysis tool's runs, the modulation engine and
    // the Stem choices. Configured from the definition in the constructor;
    // every render's audio step fills visualizerData from it.
  public:
    AudioReactivity& getAudioReactivity() { return audioReactivity; }

  private:
    // The render's audio step, right after the parameter values are read:
    // modulates frame.paramValues and refreshes the monitor record.
    void applyAudioReactivity(RenderFrame& frame);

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
