// Construction, destruction, clips, clip preferences, transition progress and
// the choice of CUDA stream.

#include "effect/GenericEffect.h"

#include <exception>
#include <stdexcept>

#include "effect/FrameworkControlHandlers.h"
#include "gpu/RenderBufferManager.h"
#include "presets/PresetChoices.h"
#include "definition/EmbeddedDefinition.h"
#include "core/Logger.h"

namespace {

Logger& logger() { return Logger::getInstance(); }

}  // namespace

// Example: "/fx/Glow.xml" and "C:\fx\Glow.xml" both give "Glow". A bare ".xml" is only 4
// characters long and is kept as it is.
std::string GenericEffect::deriveBundleName(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    static const std::string suffix = ".xml";
    if (name.size() >= 5 && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
        name.erase(name.size() - suffix.size());
    return name;
}

// Only the embedded definition is parsed here; xmlFilePath feeds the bundle name and the log
// lines. The bundle name must exist before the preset directory is derived from it.
GenericEffect::GenericEffect(OfxImageEffectHandle handle, const std::string& path)
    : OFX::ImageEffect(handle), xmlFilePath(path) {
    bundleName = deriveBundleName(xmlFilePath);
    hostCaps = HostCapabilities::detect();

    logger().logMessage("GenericEffect constructor: %s", xmlFilePath.c_str());

    bool parsed = false;
    try {
        parsed = xmlDef.parseFromEmbeddedXML(EMBEDDED_XML);
    } catch (const std::exception& e) {
        logger().logMessage(LOG_ERROR, "Embedded XML parse error: %s", e.what());
    } catch (...) {}
    if (!parsed) throw std::runtime_error("Failed to parse embedded XML");
    logger().logMessage(LOG_INFO, "Loaded XML from embedded binary (release build)");

    const std::string debugLevel = xmlDef.getDebugLevel();
    // The logger's level changes only when the definition sets one; otherwise the level is only
    // reported.
    if (xmlDef.getDebugLevelSetting() != DebugLevelSetting::None) logger().setDebugLevel(debugLevel);
    logger().logMessage("XML debug level: %s", debugLevel.c_str());

    audioReactivity.configure(xmlDef.getAudioReactive());

    try {
        // Clip failures are logged inside and here. The instance is still built without those
        // clips in the map, so getClip returns null for them.
        fetchClipsForContext();
    } catch (const std::exception& e) {
        logger().logMessage(LOG_ERROR, "GenericEffect constructor error: %s", e.what());
    } catch (...) {
        logger().logMessage(LOG_ERROR, "GenericEffect constructor error: %s", "unknown exception");
    }

    // ---- framework controls: presets and help pages ----
    PresetControllerSettings presetSettings;
    presetSettings.factoryDirectory = factoryPresetDirectoryFor(bundleName);
    presetSettings.optionsFixedAtDescribe = hostCaps.presetPrePop;
    // Made last: the handlers take the parsed definition and this instance, whose parameters they
    // reach.
    controlHandlers = std::make_unique<FrameworkControlHandlers>(*this, xmlDef, presetSettings);
}

void GenericEffect::fetchClipsForContext() {
    // The host's context, not the definition, picks the clips. A transition context fetches
    // SourceFrom, SourceTo and the Transition parameter; any other context fetches the
    // definition's inputs.
    const bool hostTransition = getContext() == OFX::eContextTransition;
    logger().logMessage(LOG_INFO, "Effect instantiation context: %s (XML says transition=%s)",
                        hostTransition ? "TRANSITION" : "FILTER/GENERAL", xmlDef.isTransition() ? "yes" : "no");

    int fetched = 0;
    if (hostTransition) {
        try {
            OFX::Clip* from = fetchClip("SourceFrom");
            OFX::Clip* to = fetchClip("SourceTo");
            // The host is asked before the lock is taken; instanceMutex guards only the map
            // update.
            std::lock_guard<std::mutex> lock(instanceMutex);
            clips["SourceFrom"] = from;
            clips["SourceTo"] = to;
            // Both clips are counted whenever neither fetch threw.
            fetched += 2;
            logger().logMessage(LOG_INFO, "Fetched transition clips: SourceFrom, SourceTo");
        } catch (const std::exception& e) {
            logger().logMessage(LOG_ERROR, "Failed to fetch transition clips: %s", e.what());
        } catch (...) {
            logger().logMessage(LOG_ERROR, "Failed to fetch transition clips: %s", "unknown exception");
        }
        try {
            OFX::DoubleParam* param = fetchDoubleParam("Transition");
            std::lock_guard<std::mutex> lock(instanceMutex);
            transitionParam = param;
            logger().logMessage(LOG_INFO, "Fetched host Transition parameter");
        } catch (const std::exception& e) {
            logger().logMessage(LOG_ERROR, "Failed to fetch Transition param: %s", e.what());
        } catch (...) {
            logger().logMessage(LOG_ERROR, "Failed to fetch Transition param: %s", "unknown exception");
        }
    } else {
        if (xmlDef.isTransition()) {
            // A definition marked as a transition but instantiated as a filter still goes on to
            // fetch its inputs by name.
            logger().logMessage(LOG_ERROR,
                                "WARNING: Effect is defined as transition but host instantiated as "
                                "filter! Apply from Transitions bin, not Effects.");
        }
        for (const auto& input : xmlDef.getInputs()) {
            try {
                OFX::Clip* clip = fetchClip(input.name);
                // Counted whenever the fetch did not throw, even when it returned null; only
                // non-null clips enter the map.
                ++fetched;
                if (clip) {
                    std::lock_guard<std::mutex> lock(instanceMutex);
                    clips[input.name] = clip;
                }
            } catch (const std::exception& e) {
                logger().logMessage(LOG_ERROR, "Failed to fetch clip %s: %s", input.name.c_str(), e.what());
            } catch (...) {
                logger().logMessage(LOG_ERROR, "Failed to fetch clip %s: %s", input.name.c_str(), "unknown exception");
            }
        }
    }

    try {
        OFX::Clip* output = fetchClip(kOfxImageEffectOutputClipName);
        std::lock_guard<std::mutex> lock(instanceMutex);
        // Stored under "output", the key that getClip callers use, not under the host's clip name.
        clips["output"] = output;
        ++fetched;
    } catch (const std::exception& e) {
        logger().logMessage(LOG_ERROR, "Failed to fetch output clip: %s", e.what());
    } catch (...) {
        logger().logMessage(LOG_ERROR, "Failed to fetch output clip: %s", "unknown exception");
    }

    logger().logMessage("GenericEffect constructor completed: %d clips fetched", fetched);
}

// Each step runs in its own try, so a failure in one does not skip the others. The audio tool runs
// stop first and the instance's own stream goes last.
GenericEffect::~GenericEffect() {
    logger().logMessage("🔴 GenericEffect destructor START");

    try {
        audioToolManager.reset();
    } catch (...) {}
    try {
        cleanupTextures();
    } catch (...) {}
    try {
        freeBundledResources();
    } catch (...) {}
    try {
        releaseRenderBuffers();
    } catch (...) {}
    try {
        releaseOwnStream();
    } catch (...) {}

    logger().logMessage("🔴 GenericEffect destroyed");
    // The pool's managers, the analysis data and the definition go with the
    // members.
}

void GenericEffect::releaseRenderBuffers() {
    // Texture objects are destroyed before the linear buffers they read from are freed. Handles
    // are zeroed and the vectors cleared, so a second call does nothing.
    if (effectOutputTexture) cudaDestroyTextureObject(effectOutputTexture);
    effectOutputTexture = 0;
    for (cudaTextureObject_t texture : pipelineOutputTextures)
        if (texture) cudaDestroyTextureObject(texture);
    pipelineOutputTextures.clear();

    if (effectOutputBuffer) {
        cudaFree(effectOutputBuffer);
        effectOutputBuffer = nullptr;
        logger().logMessage(LOG_INFO, "Released cached effectOutput CUDA linear buffer");
    }
    std::size_t released = 0;
    for (float* buffer : pipelineOutputBuffers) {
        if (buffer) {
            cudaFree(buffer);
            ++released;
        }
    }
    if (released > 0) logger().logMessage(LOG_INFO, "Released %zu cached pipeline CUDA linear buffers", released);
    pipelineOutputBuffers.clear();

    for (cudaTextureObject_t texture : accumTextures)
        if (texture) cudaDestroyTextureObject(texture);
    released = 0;
    for (float* buffer : accumBuffers) {
        if (buffer) {
            cudaFree(buffer);
            ++released;
        }
    }
    if (released > 0) logger().logMessage(LOG_INFO, "Released %zu accumulation buffer(s)", released);
    accumBuffers.clear();
    accumTextures.clear();
    accumNames.clear();

    released = 0;
    for (void* buffer : deviceBufferPtrs) {
        if (buffer) {
            cudaFree(buffer);
            ++released;
        }
    }
    if (released > 0) logger().logMessage(LOG_INFO, "Released %zu device buffer(s) (CUDA)", released);
    deviceBufferPtrs.clear();
    deviceBufferCounts.clear();
    deviceBufferElementSizes.clear();
    deviceBufferNames.clear();
    // Reset to its default state along with the bookkeeping vectors above.
    deviceBuffersBlock = DeviceBuffers{};

    // Errors of the release calls are of no further use; leave none pending.
    cudaGetLastError();
}

void GenericEffect::releaseOwnStream() {
    // Only the stream this instance created is destroyed.
    if (!ownStreamCreated) return;
    if (ownStream) {
        // Waits for the stream's queued work before destroying it; cudaGetLastError then clears
        // any error these two calls left.
        cudaStreamSynchronize(ownStream);
        cudaStreamDestroy(ownStream);
        cudaGetLastError();
    }
    logger().logMessage(LOG_INFO, "Destroyed plugin-owned CUDA stream");
    ownStream = nullptr;
    // Both are reset, so a second call returns at the first check.
    ownStreamCreated = false;
}

void GenericEffect::getClipPreferences(OFX::ClipPreferencesSetter& clipPreferences) {
    // Tells the host, as the definition says, whether the output changes from frame to frame when
    // the inputs do not.
    clipPreferences.setOutputFrameVarying(xmlDef.isFrameVarying());
}

// Null for keys that were never stored, such as inputs whose fetch failed.
OFX::Clip* GenericEffect::getClip(const std::string& key) const {
    std::lock_guard<std::mutex> lock(instanceMutex);
    auto it = clips.find(key);
    return it == clips.end() ? nullptr : it->second;
}

double GenericEffect::getTransitionProgress(double time) const {
    // The handle is copied under the lock and read after it, so the host is not called while
    // instanceMutex is held. A missing handle or a failed read gives 0.0.
    OFX::DoubleParam* param = nullptr;
    {
        std::lock_guard<std::mutex> lock(instanceMutex);
        param = transitionParam;
    }
    if (!param) return 0.0;
    try {
        return param->getValueAtTime(time);
    } catch (const std::exception& e) {
        logger().logMessage(LOG_ERROR, "Failed to read Transition param: %s", e.what());
    } catch (...) {}
    return 0.0;
}

cudaStream_t GenericEffect::selectCudaStream(cudaStream_t stream) const {
    // The own stream is used only when the host profile asks for the CUDA fallback and the
    // instance's stream has been created. Otherwise the given stream passes through.
    if (hostCaps.cudaFallback && ownStreamCreated && ownStream) return ownStream;
    return stream;
}
