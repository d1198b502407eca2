// One pipeline run: parameter blocks, the pass loop on the buffer manager's
// ping-pong arrays, the copy into the output buffer, and the CPU
// pass-through used when no GPU path is enabled.

#include "effect/GenericProcessor.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <exception>

#include "effect/GenericEffect.h"
#include "effect/GlobalBlend.h"
#include "gpu/KernelRegistry.h"
#include "gpu/RenderBufferManager.h"
#include "core/Logger.h"
#include "core/NumericNarrowing.h"

namespace {

using Clock = std::chrono::steady_clock;

long long microsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count();
}
long long millisSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// The textures a pass reads: the sources (and working image) its kernel
// declares, all of them when it declares nothing.
std::vector<cudaTextureObject_t> texturesReadByPass(const std::string& kernelFile, const SystemParameters& system,
                                                    const SourceConnections& sources,
                                                    const AnimatedParameters& animated,
                                                    cudaTextureObject_t inputTexture, int numInputs) {
    // The kernel file's declared reads come back as a bit mask: bit i selects source i, and the
    // READS_WORKING_IMAGE flag adds the working image. An empty list from here means the pass
    // reads no textures.
    const uint32_t read = sourcesReadByPass(kernelFile, system, animated);
    std::vector<cudaTextureObject_t> textures;
    // Only the first min(sourceCount, MAX_SOURCES) entries are tested, and the loop also stops
    // after bit 30. A set bit past those limits selects nothing.
    const int count = std::min(sources.sourceCount, (int)MAX_SOURCES);
    for (int i = 0; i < count && i < 31; ++i)
        if ((read >> i) & 1u) textures.push_back(sources.sources[i].textureObject);
    // The working image is picked by chooseWorkingImage from the system block, the sources, the
    // declared input count and the previous pass's texture. On pass 0 that texture is 0.
    if (read & READS_WORKING_IMAGE) textures.push_back(chooseWorkingImage(system, sources, numInputs, inputTexture));
    return textures;
}

// The source entry's border code: 0 clamp (also for an unknown mode),
// 1 repeat, 2 mirror, 3 black.
int borderModeToInt(BorderMode mode) {
    switch (mode) {
        case BorderMode::Clamp:
        case BorderMode::Unknown:
            return 0;
        case BorderMode::Repeat:
            return 1;
        case BorderMode::Mirror:
            return 2;
        case BorderMode::Black:
            return 3;
    }
    // Reached only for a value outside the listed enumerators, which is then treated like clamp.
    return 0;
}

// A string literal has static storage, so PipelineParameters.version can point at it for as long
// as the kernels run.
const char* const VERSION_TEXT = "1.0";

// The CPU pass-through copies 16 bytes (four floats) per pixel, so both images must be 32-bit
// float RGBA.
bool isFloatRGBA(const OFX::Image& image) {
    return image.getPixelDepth() == OFX::eBitDepthFloat && image.getPixelComponents() == OFX::ePixelComponentRGBA;
}

}  // namespace

GenericProcessor::GenericProcessor(OFX::ImageEffect& effect, const XMLEffectDefinition& def)
    : OFX::ImageProcessor(effect), definition(def) {
    Logger::getInstance().logMessage("GenericProcessor created for effect: %s", definition.getName().c_str());
}

// A GPU run counts only when every pass ran and the final copy worked. A CPU run counts when at
// least one thread entered the pass-through and none of them marked a failure.
bool GenericProcessor::succeeded() const { return gpuSucceeded || (cpuRan.load() && !cpuFailed.load()); }

// ---- configuration -----------------------------------------------------------

void GenericProcessor::setImages(const std::map<std::string, OFX::Image*>& imgs) {
    // Only the entry keyed "output" becomes the destination image. Without that key, _dstImg keeps
    // whatever it held before.
    images = imgs;
    auto it = images.find("output");
    if (it != images.end()) _dstImg = it->second;
    Logger::getInstance().logMessage("GenericProcessor: Set %d images", (int)images.size());
}

void GenericProcessor::setParameters(const std::map<std::string, ParameterValue>& params) {
    parameters = params;
    Logger::getInstance().logMessage("GenericProcessor: Set %d parameters", (int)parameters.size());
}

void GenericProcessor::setTextures(const std::map<std::string, cudaTextureObject_t>& texs) {
    textures = texs;
    Logger::getInstance().logMessage("GenericProcessor: Set %d texture objects", (int)textures.size());
}

void GenericProcessor::setConnectionStatus(const std::map<std::string, bool>& status) {
    connectionStatus = status;
    Logger::getInstance().logMessage("GenericProcessor: Set connection status for %d inputs",
                                     (int)connectionStatus.size());
}

// The value is compared against declared input indices in createSourceConnections. The input at
// that index receives the texture of the second declared input while aux routing is in effect.
void GenericProcessor::setAuxInput2Feeds(int sourceIndex) {
    auxInput2Feeds = sourceIndex;
    Logger::getInstance().logMessage("GenericProcessor: Input 2 feeds aux source index %d", sourceIndex);
}

// Routing takes effect only when no declared input from index 2 onward is directly connected.
void GenericProcessor::setAuxRoutingActive(bool active) { auxRoutingActive = active; }

void GenericProcessor::setGPURenderArgs(const OFX::RenderArguments& args) {
    renderArgs = args;
    hasRenderArgs = true;
    // The base class call reads the GPU enable flags and queues from the arguments. The copy kept
    // here supplies the time and render scale for the system block.
    OFX::ImageProcessor::setGPURenderArgs(args);
}

void GenericProcessor::forceCudaRender() {
    _isEnabledCudaRender = true;
    _isEnabledOpenCLRender = false;
    _isEnabledMetalRender = false;
}

void GenericProcessor::forceCudaRenderWithStream(void* stream) {
    forceCudaRender();
    // The stream is stored after forceCudaRender, which leaves it alone. processImagesCUDA casts
    // this pointer to cudaStream_t for initialization, every pass and the final copy.
    _pCudaStream = stream;
}

void GenericProcessor::setRenderWindow(const OfxRectI& window) { _renderWindow = window; }
// A null manager makes processImagesCUDA log an error and return before any pass.
void GenericProcessor::setBufferManager(RenderBufferManager* manager) { bufferManager = manager; }
// Invoked at most once per run, after the first initializeCUDA failure and before the single
// retry.
void GenericProcessor::setPoolFlushCallback(PoolFlushCallback callback) { poolFlushCallback = std::move(callback); }
void GenericProcessor::setSourceUploadCallback(SourceUploadCallback callback) {
    sourceUploadCallback = std::move(callback);
}
// The row stride is used for the final copy. Passing a null buffer makes the run fall back to the
// destination image's own pixels and row bytes.
void GenericProcessor::setOutputBuffer(float* buffer, int rowBytes) {
    outputBuffer = buffer;
    outputRowBytes = rowBytes;
}
// Copied. An empty list makes processImagesCUDA use the definition's CUDA kernels instead.
void GenericProcessor::setKernels(const std::vector<XMLEffectDefinition::KernelDef>& list) { kernels = list; }
void GenericProcessor::setPipelineContext(int current, int total) {
    currentPipeline = current;
    totalPipelines = total;
}
void GenericProcessor::setExecutionContext(int pipelineExec, int totalPipelineExecs, int processExec,
                                           int totalProcessExecs) {
    currentPipelineExecution = pipelineExec;
    totalPipelineExecutions = totalPipelineExecs;
    currentProcessExecution = processExec;
    totalProcessExecutions = totalProcessExecs;
}
void GenericProcessor::setBundledResources(const BundledResources& resources) { bundledResources = resources; }
void GenericProcessor::setDeviceBuffers(const DeviceBuffers& buffers) { deviceBuffers = buffers; }
// Forwarded as kernel flags: valid becomes 1 or 0, and the time is made finite as a float.
void GenericProcessor::setAccumulationState(bool valid, double lastTime) {
    accumulationValid = valid;
    lastAccumulationTime = lastTime;
}
// Forwarded as strobeActive; the member starts out true until a caller sets it.
void GenericProcessor::setStrobeState(bool active) { strobeState = active; }

// ---- parameter blocks ----------------------------------------------------------

SystemParameters GenericProcessor::createSystemParameters(int width, int height) {
    // Zero in every byte but the reserved words with a fixed value.
    SystemParameters p = makeSystemParameters();
    p.width = width;
    p.height = height;
    // Without render arguments, time and frameNumber keep the values makeSystemParameters gave
    // them.
    if (hasRenderArgs) {
        p.time = toFiniteFloat(renderArgs.time);
        p.frameNumber = frameNumberAt(renderArgs.time);
    }
    p.frameRate = toFiniteFloat(_effect.getFrameRate());
    p.pixelAspectRatio = _dstImg ? toFiniteFloat(_dstImg->getPixelAspectRatio()) : 1.0f;
    // For example, 1920x1080 with pixel aspect 1.0 gives about 1.7778, and 1440x1080 with aspect
    // 1.333 gives about 1.777. A zero height yields 0 instead of dividing by zero.
    p.imageAspect = height != 0 ? toFiniteFloat(p.pixelAspectRatio * (float)width / (float)height) : 0.0f;
    if (hasRenderArgs) {
        p.renderScaleX = toFiniteFloat(renderArgs.renderScale.x);
        p.renderScaleY = toFiniteFloat(renderArgs.renderScale.y);
        p.isInteractive = renderArgs.interactiveRenderStatus ? 1 : 0;
        p.isSequential = renderArgs.sequentialRenderStatus ? 1 : 0;
    } else {
        // Without render arguments the scale is taken as full resolution, and the interactive and
        // sequential flags stay 0.
        p.renderScaleX = 1.0f;
        p.renderScaleY = 1.0f;
    }
    p.renderWindowX1 = _renderWindow.x1;
    p.renderWindowY1 = _renderWindow.y1;
    p.renderWindowX2 = _renderWindow.x2;
    p.renderWindowY2 = _renderWindow.y2;
    // These are single-pass defaults. processImagesCUDA overwrites the kernel, execution and pass
    // fields for each pass.
    p.currentKernel = 0;
    p.totalKernels = 1;
    p.currentPass = 0;
    p.totalPasses = 1;
    p.currentPipelineExecution = currentPipelineExecution;
    p.totalPipelineExecutions = totalPipelineExecutions;
    p.currentPipeline = currentPipeline;
    p.totalPipelines = totalPipelines;
    p.currentProcessExecution = currentProcessExecution;
    p.totalProcessExecutions = totalProcessExecutions;

    // If the effect is not a GenericEffect, the blend defaults to 1 and no transition fields are
    // set.
    GenericEffect* effect = dynamic_cast<GenericEffect*>(&_effect);
    p.globalBlend = effect ? toFiniteFloat(readGlobalBlend(*effect, (double)p.time)) : 1.0f;
    if (effect && effect->isTransition()) {
        // Only transitions set these two fields; other effects keep the zeroed progress and
        // isTransition of 0.
        p.transitionProgress = toFiniteFloat(effect->getTransitionProgress((double)p.time));
        p.isTransition = 1;
    }
    p.accumulationValid = accumulationValid ? 1 : 0;
    p.lastAccumulationTime = toFiniteFloat(lastAccumulationTime);
    p.strobeActive = strobeState ? 1 : 0;

    Logger& log = Logger::getInstance();
    // The offsets are printed so the host layout can be compared with the kernel-side struct;
    // nothing is logged below debug level.
    if (log.getDebugLevel() >= LOG_DEBUG) {
        log.logMessage("=== SYSTEMPARAMETERS STRUCT LAYOUT ===");
        log.logMessage("Struct size: %zu bytes", sizeof(SystemParameters));
        log.logMessage("Execution state (XML hierarchy: pipeline → process → kernel):");
        log.logMessage("  currentPipeline offset: %zu, value: %d", offsetof(SystemParameters, currentPipeline),
                       p.currentPipeline);
        log.logMessage("  totalPipelines offset: %zu, value: %d", offsetof(SystemParameters, totalPipelines),
                       p.totalPipelines);
        log.logMessage("  currentPipelineExecution offset: %zu, value: %d",
                       offsetof(SystemParameters, currentPipelineExecution), p.currentPipelineExecution);
        log.logMessage("  totalPipelineExecutions offset: %zu, value: %d",
                       offsetof(SystemParameters, totalPipelineExecutions), p.totalPipelineExecutions);
        log.logMessage("  currentProcessExecution offset: %zu, value: %d",
                       offsetof(SystemParameters, currentProcessExecution), p.currentProcessExecution);
        log.logMessage("  totalProcessExecutions offset: %zu, value: %d",
                       offsetof(SystemParameters, totalProcessExecutions), p.totalProcessExecutions);
        log.logMessage("=======================================");
    }
    return p;
}

PipelineParameters GenericProcessor::createPipelineParameters() {
    // The name is copied into a member so that the effectName pointer below refers to this
    // processor's storage rather than a temporary. It is rebuilt on each call.
    effectName = definition.getName();
    Logger::getInstance().logMessage("Created PipelineParameters with effect name: '%s'", effectName.c_str());
    PipelineParameters p;
    // Zeroing first leaves every field other than the two pointers at zero.
    std::memset(&p, 0, sizeof(p));
    p.effectName = effectName.c_str();
    p.version = VERSION_TEXT;
    return p;
}

SourceConnections GenericProcessor::createSourceConnections() {
    Logger& log = Logger::getInstance();
    SourceConnections sources;
    std::memset(&sources, 0, sizeof(sources));
    GenericEffect* effect = dynamic_cast<GenericEffect*>(&_effect);
    // A failed cast returns an empty set (sourceCount 0), so the pass runs with no sources.
    if (!effect) {
        log.logMessage(LOG_ERROR, "Failed to cast to GenericEffect");
        return sources;
    }

    // A transition uses only its two textures, in the fixed order SourceFrom then SourceTo. A
    // missing one is logged and skipped, so the one after it moves down an index.
    if (effect->isTransition()) {
        log.logMessage("Creating SourceConnections for TRANSITION context");
        for (const char* key : {"SourceFrom", "SourceTo"}) {
            auto it = textures.find(key);
            if (it != textures.end()) {
                sources.addExternalInput(it->second, true, key, 0, 0, 0, 0, 4);
                log.logMessage("Added %s texture to SourceConnections", key);
            } else {
                log.logMessage(LOG_ERROR, "%s texture not found for transition", key);
            }
        }
        return sources;
    }

    const std::vector<XMLEffectDefinition::InputDef>& inputs = definition.getInputs();
    cudaTextureObject_t extraTexture = 0;
    // The extra texture is the one bound to the second declared input, if that input has a texture
    // at all.
    if (inputs.size() >= 2) {
        auto it = textures.find(inputs[1].name);
        if (it != textures.end()) extraTexture = it->second;
    }
    bool directWiring = false;
    // Any connected declared input from index 2 onward counts as direct wiring, and that disables
    // aux routing for this run.
    for (std::size_t j = 2; j < inputs.size(); ++j) {
        auto it = connectionStatus.find(inputs[j].name);
        if (it != connectionStatus.end() && it->second) directWiring = true;
    }
    const bool routing = auxRoutingActive && !directWiring;

    // Each declared input adds exactly one entry in declaration order, so a kernel can address a
    // declared input by its position in the definition.
    for (std::size_t j = 0; j < inputs.size(); ++j) {
        const XMLEffectDefinition::InputDef& input = inputs[j];
        const char* name = input.name.c_str();
        const int border = borderModeToInt(input.border);
        const int noInput = XMLEffectDefinition::noInputModeToInt(input.noInput);

        // While routing, every input after the first is replaced. The one at auxInput2Feeds is
        // bound to the second input's texture and marked connected; every other one gets its
        // no-input default and is marked disconnected. For example, with inputs Source, Input2 and
        // Matte and auxInput2Feeds 2, Matte reads Input2's pixels and Input2 itself is off.
        if (routing && j > 0) {
            if ((int)j == auxInput2Feeds && extraTexture) {
                sources.addExternalInput(extraTexture, true, name, border, noInput, 0, 0, 4);
                log.logMessage("Aux routing: '%s' (index %d) rebound from extra input (Input 2 feeds it)", name,
                               (int)j);
            } else {
                // A no-input mode of 0 has no default texture, so the entry gets texture 0.
                cudaTextureObject_t fallback = noInput != 0 ? effect->getDefaultTexture(noInput) : 0;
                sources.addExternalInput(fallback, false, name, border, noInput, 0, 0, 4);
                log.logMessage("Aux routing: '%s' (index %d) off (Input 2 feeds source %d)", name, (int)j,
                               auxInput2Feeds);
            }
            continue;
        }

        auto tex = textures.find(input.name);
        if (tex != textures.end()) {
            auto status = connectionStatus.find(input.name);
            // A texture with no connection flag is treated as connected.
            const bool connected = status == connectionStatus.end() ? true : status->second;
            sources.addExternalInput(tex->second, connected, name, border, noInput, 0, 0, 4);
            continue;
        }

        // With no texture bound, the entry still takes its slot, marked disconnected, so the later
        // inputs keep their indices. It holds the mode's default texture, or 0 when the mode is 0
        // or no default could be made.
        cudaTextureObject_t fallback = 0;
        if (noInput != 0) {
            fallback = effect->getDefaultTexture(noInput);
            if (fallback) {
                log.logMessage("Using default texture for '%s' (mode=%d, isConnected=false)", name, noInput);
            } else {
                log.logMessage(LOG_ERROR, "Failed to get default texture for '%s'", name);
            }
        } else {
            log.logMessage(LOG_ERROR, "Required input '%s' not connected", name);
        }
        sources.addExternalInput(fallback, false, name, border, noInput, 0, 0, 4);
    }

    // Extra sources are appended after the declared inputs in a fixed order: effectOutput, then
    // pipeline outputs, then accumulation buffers. Each one's index therefore depends on which of
    // the earlier ones exist.
    auto effectOutput = textures.find("effectOutput");
    if (effectOutput != textures.end()) {
        sources.addExternalInput(effectOutput->second, true, "effectOutput", 0, 0, 0, 0, 4);
        log.logMessage("Phase 3a.5: Added effectOutput to SourceConnections at index %d", sources.sourceCount - 1);
    }
    // Pipeline outputs are looked up as pipelineOutput_0, _1 and so on, stopping at the first
    // missing number. If _0 and _2 exist but _1 does not, only _0 is added.
    for (int n = 0;; ++n) {
        auto it = textures.find("pipelineOutput_" + std::to_string(n));
        if (it == textures.end()) break;
        // The map's key outlives the launch, so its text can back the name.
        sources.addExternalInput(it->second, true, it->first.c_str(), 0, 0, 0, 0, 4);
        log.logMessage("Phase 3a.5: Added %s to SourceConnections at index %d", it->first.c_str(),
                       sources.sourceCount - 1);
    }
    for (const XMLEffectDefinition::AccumulationBufferDef& accum : definition.getAccumulationBuffers()) {
        // A buffer without a bound "accum_" texture is skipped, so the indices of the following
        // buffers close the gap.
        auto it = textures.find("accum_" + accum.name);
        if (it == textures.end()) continue;
        sources.addExternalInput(it->second, true, it->first.c_str(), 0, 0, 0, 0, 4);
        log.logMessage("Added %s to SourceConnections at index %d", it->first.c_str(), sources.sourceCount - 1);
    }
    log.logMessage("SourceConnections complete - %d total sources (base inputs + pipeline outputs + accum buffers)",
                   sources.sourceCount);
    return sources;
}

AnimatedParameters GenericProcessor::createAnimatedParameters() {
    AnimatedParameters a;
    std::memset(&a, 0, sizeof(a));
    // Vector and color values are read from the effect at the render time, or at time 0 without
    // render arguments. Scalars come from the values map given to setParameters.
    const double t = hasRenderArgs ? renderArgs.time : 0.0;
    Logger& log = Logger::getInstance();

    // Each kind fills its own array in definition order. A parameter that is missing, fails to
    // fetch or exceeds its array's cap takes no slot, so later ones of the same kind move down.
    // For example, if the first of two float parameters is absent, the second lands in
    // floatParams[0].
    for (const XMLEffectDefinition::ParameterDef& def : definition.getParameters()) {
        const char* name = def.name.c_str();
        switch (def.kind) {
            case ParamType::Double:
            case ParamType::Float: {
                auto it = parameters.find(def.name);
                // At most 64 floats are packed; float and double parameters share this array.
                if (it != parameters.end() && a.floatCount < 64) a.floatParams[a.floatCount++] = it->second.asFloat();
                break;
            }
            case ParamType::Int:
            case ParamType::Choice: {
                auto it = parameters.find(def.name);
                // Int and choice parameters share the 32 int slots; a choice is passed as its
                // integer value.
                if (it != parameters.end() && a.intCount < 32) a.intParams[a.intCount++] = it->second.asInt();
                break;
            }
            case ParamType::Bool: {
                auto it = parameters.find(def.name);
                if (it != parameters.end() && a.boolCount < 32)
                    a.boolParams[a.boolCount++] = it->second.asBool() ? 1 : 0;
                break;
            }
            case ParamType::Vec2: {
                // Inside the switch, continue moves on to the next parameter, exactly as break
                // would, once all 16 slots are full.
                if (a.vec2Count >= 16) continue;
                try {
                    double x = 0, y = 0;
                    _effect.fetchDouble2DParam(def.name)->getValueAtTime(t, x, y);
                    // toFiniteFloat is applied to each component; the count rises only after every
                    // component is written, so a throw leaves the slot free.
                    a.vec2Params[a.vec2Count][0] = toFiniteFloat(x);
                    a.vec2Params[a.vec2Count][1] = toFiniteFloat(y);
                    ++a.vec2Count;
                } catch (const std::exception& e) {
                    log.logMessage(LOG_ERROR, "Failed to fetch vec2 param %s: %s", name, e.what());
                } catch (...) {
                    log.logMessage(LOG_ERROR, "Failed to fetch vec2 param %s: %s", name, "unknown error");
                }
                break;
            }
            case ParamType::Vec3: {
                if (a.vec3Count >= 16) continue;
                try {
                    double x = 0, y = 0, z = 0;
                    _effect.fetchDouble3DParam(def.name)->getValueAtTime(t, x, y, z);
                    a.vec3Params[a.vec3Count][0] = toFiniteFloat(x);
                    a.vec3Params[a.vec3Count][1] = toFiniteFloat(y);
                    a.vec3Params[a.vec3Count][2] = toFiniteFloat(z);
                    ++a.vec3Count;
                } catch (const std::exception& e) {
                    log.logMessage(LOG_ERROR, "Failed to fetch vec3 param %s: %s", name, e.what());
                } catch (...) {
                    log.logMessage(LOG_ERROR, "Failed to fetch vec3 param %s: %s", name, "unknown error");
                }
                break;
            }
            case ParamType::Color: {
                if (a.colorCount >= 16) continue;
                try {
                    double r = 0, g = 0, b = 0;
                    _effect.fetchRGBParam(def.name)->getValueAtTime(t, r, g, b);
                    a.colorParams[a.colorCount][0] = toFiniteFloat(r);
                    a.colorParams[a.colorCount][1] = toFiniteFloat(g);
                    a.colorParams[a.colorCount][2] = toFiniteFloat(b);
                    ++a.colorCount;
                } catch (const std::exception& e) {
                    log.logMessage(LOG_ERROR, "Failed to fetch color param %s: %s", name, e.what());
                } catch (...) {
                    log.logMessage(LOG_ERROR, "Failed to fetch color param %s: %s", name, "unknown error");
                }
                break;
            }
            case ParamType::ColorRGBA: {
                if (a.colorRGBACount >= 16) continue;
                try {
                    double r = 0, g = 0, b = 0, al = 0;
                    _effect.fetchRGBAParam(def.name)->getValueAtTime(t, r, g, b, al);
                    a.colorRGBAParams[a.colorRGBACount][0] = toFiniteFloat(r);
                    a.colorRGBAParams[a.colorRGBACount][1] = toFiniteFloat(g);
                    a.colorRGBAParams[a.colorRGBACount][2] = toFiniteFloat(b);
                    a.colorRGBAParams[a.colorRGBACount][3] = toFiniteFloat(al);
                    ++a.colorRGBACount;
                } catch (const std::exception& e) {
                    log.logMessage(LOG_ERROR, "Failed to fetch color_rgba param %s: %s", name, e.what());
                } catch (...) {
                    log.logMessage(LOG_ERROR, "Failed to fetch color_rgba param %s: %s", name, "unknown error");
                }
                break;
            }
            // These kinds have no slot in the animated block and are left out.
            case ParamType::String:
            case ParamType::FilePath:
            case ParamType::PushButton:
            case ParamType::Curve:
            case ParamType::Unknown:
                break;
        }
    }
    return a;
}

// ---- GPU paths -------------------------------------------------------------------

int GenericProcessor::dispatchCountFor(const XMLEffectDefinition::KernelDef& kernel) const {
    // Only a kernel with dispatch mode Count and a named buffer gets a count; every other kernel
    // returns 0.
    if (kernel.dispatchMode != DispatchMode::Count || kernel.buffer.empty()) return 0;
    // At most the first 8 device buffers are searched. The first entry whose name matches and
    // whose count is positive gives the count.
    const int count = std::min(deviceBuffers.bufferCount, 8);
    for (int i = 0; i < count; ++i) {
        const DeviceBufferEntry& entry = deviceBuffers.buffers[i];
        if (entry.name && kernel.buffer == entry.name && entry.count > 0) return entry.count;
    }
    Logger::getInstance().logMessage(LOG_ERROR, "dispatch=\"count\" buffer=\"%s\" not found in device buffers",
                                     kernel.buffer.c_str());
    return 0;
}

void GenericProcessor::processImagesCUDA() {
    Logger& log = Logger::getInstance();
    log.logMessage("GenericProcessor::processImagesCUDA called");
    // The flag is cleared first, so every early return below leaves the run reported as failed.
    gpuSucceeded = false;

    std::vector<XMLEffectDefinition::KernelDef> passList =
        kernels.empty() ? definition.getKernelsForPlatform(KernelPlatform::Cuda) : kernels;
    if (passList.empty()) {
        log.logMessage(LOG_ERROR, "No CUDA kernels defined");
        return;
    }
    int totalPasses = 0;
    // A kernel with zero or negative executions adds no passes. For example, executions of 2 and 3
    // give 5 passes, numbered 0 to 4 across both kernels.
    for (const auto& k : passList) totalPasses += std::max(k.executions, 0);
    log.logMessage("CUDA multi-pass rendering: %d kernels, %d total passes", (int)passList.size(), totalPasses);
    if (!_dstImg) {
        log.logMessage(LOG_ERROR, "Missing destination image for CUDA processing");
        return;
    }
    // The size always comes from the destination image's bounds, even when a separate output
    // buffer receives the result.
    const OfxRectI bounds = _dstImg->getBounds();
    const int width = bounds.x2 - bounds.x1;
    const int height = bounds.y2 - bounds.y1;

    float* output = outputBuffer;
    int rowBytes = outputRowBytes;
    if (output) {
        log.logMessage("✓ Custom output buffer: %p (multipipeline path)", (void*)output);
    } else {
        output = static_cast<float*>(_dstImg->getPixelData());
        rowBytes = _dstImg->getRowBytes();
        log.logMessage("⚠ Using _dstImg fallback: %p (old path, will be deprecated)", (void*)output);
    }
    if (!output || width <= 0 || height <= 0 || totalPasses <= 0) {
        log.logMessage(LOG_ERROR, "Nothing to render into: output %p, %dx%d, %d passes", (void*)output, width, height,
                       totalPasses);
        return;
    }

    // A tightly packed float RGBA row is 16 bytes per pixel, so a width of 1920 expects 30720
    // bytes.
    const int expectedRowBytes = width * 16;
    if (log.getDebugLevel() >= LOG_DEBUG) {
        log.logMessage("=== OUTPUT BUFFER INFO ===");
        log.logMessage("📤 Output buffer: Pointer=%p", (void*)output);
        log.logMessage("Image dimensions: %dx%d", width, height);
        log.logMessage("Row bytes (actual): %d", rowBytes);
        log.logMessage("Row bytes (expected): %d", expectedRowBytes);
        log.logMessage("Padding per row: %d bytes", rowBytes - expectedRowBytes);
        cudaPointerAttributes attrs{};
        if (cudaPointerGetAttributes(&attrs, output) == cudaSuccess) {
            log.logMessage("Memory type: %d (0=unregistered, 1=host, 2=device, 3=managed)", (int)attrs.type);
            log.logMessage("==========================");
        } else {
            log.logMessage(LOG_ERROR, "cudaPointerGetAttributes failed: %s", cudaGetErrorString(cudaGetLastError()));
        }
    }
    // The framework's own linear buffers pad their rows on purpose; only a
    // host image with padded rows is worth the warning.
    if (rowBytes != expectedRowBytes && output == _dstImg->getPixelData()) {
        log.logMessage(LOG_ERROR, "⚠️  ROW STRIDE MISMATCH DETECTED!");
        log.logMessage(LOG_ERROR,
                       "⚠️  Kernels assume tightly packed rows, but Resolve uses %d bytes padding per row",
                       rowBytes - expectedRowBytes);
        log.logMessage(LOG_ERROR, "⚠️  This WILL cause illegal memory access! Need to fix kernel indexing.");
    }

    if (!bufferManager) {
        log.logMessage(LOG_ERROR, "No buffer manager provided to GenericProcessor!");
        return;
    }
    cudaStream_t stream = static_cast<cudaStream_t>(_pCudaStream);
    // The manager is sized for all passes up front. If it fails, the pool flush callback may
    // release memory, and initialization is tried exactly once more.
    if (!bufferManager->initializeCUDA(width, height, stream, output, totalPasses)) {
        if (!poolFlushCallback) {
            log.logMessage(LOG_ERROR, "Failed to initialize CUDA render buffers - aborting");
            return;
        }
        log.logMessage(LOG_ERROR, "CUDA buffer initialization failed (likely OOM) — attempting pool flush recovery");
        poolFlushCallback(bufferManager);
        if (!bufferManager->initializeCUDA(width, height, stream, output, totalPasses)) {
            log.logMessage(
                LOG_ERROR,
                "CUDA buffer initialization failed; pool flush recovery also failed — truly OOM, aborting render");
            return;
        }
        log.logMessage(LOG_INFO, "Pool flush recovery succeeded — render proceeding");
    }

    bool allPassesOk = true;
    int pass = 0;
    const int kernelCount = (int)passList.size();
    for (int k = 0; k < kernelCount; ++k) {
        const XMLEffectDefinition::KernelDef& kernel = passList[k];
        log.logMessage("CUDA Kernel %d/%d (%s): %d executions", k + 1, kernelCount, kernel.file.c_str(),
                       kernel.executions);
        for (int e = 0; e < kernel.executions; ++e) {
            // Returning here skips the final copy, so the run stays reported as failed.
            if (_effect.abort()) {
                log.logMessage(LOG_INFO, "Render aborted by the host before pass %d/%d", pass + 1, totalPasses);
                return;
            }
            // Pass 0 has no earlier pass and gets texture 0 as its input. Each later pass reads
            // the texture the manager gives for its pass number, and writes to that pass's output
            // surface.
            cudaTextureObject_t inputTexture = pass == 0 ? 0 : bufferManager->getInputTexture(pass);
            cudaSurfaceObject_t outputSurface = bufferManager->getOutputSurface(pass);

            // The system block is rebuilt for every pass, then its per-pass fields are
            // overwritten. createSystemParameters always sets them to a single-pass default.
            SystemParameters sys = createSystemParameters(width, height);
            sys.currentKernel = k;
            sys.currentExecution = e;
            sys.totalExecutions = kernel.executions;
            sys.totalKernels = kernelCount;
            sys.currentPass = pass;
            sys.totalPasses = totalPasses;
            sys.dispatchCount = dispatchCountFor(kernel);

            log.logMessage("Pass %d/%d: Kernel %d, Execution %d", pass + 1, totalPasses, k, e);
            Clock::time_point start = Clock::now();
            PipelineParameters pipeline = createPipelineParameters();
            const long long pipelineMicros = microsSince(start);
            start = Clock::now();
            // Sources and animated values are rebuilt for every pass from the same stored maps.
            SourceConnections sources = createSourceConnections();
            const long long sourceMicros = microsSince(start);
            AnimatedParameters animated = createAnimatedParameters();
            log.logMessage("[TIMING] Setup: params=%lld μs, sources=%lld μs", pipelineMicros, sourceMicros);

            // The upload callback sees only the textures this pass reads. If it fails, the pass is
            // skipped but the pass counter still advances, so later passes keep their own input
            // textures and output surfaces.
            if (sourceUploadCallback &&
                !sourceUploadCallback(texturesReadByPass(kernel.file, sys, sources, animated, inputTexture,
                                                         (int)definition.getInputs().size()))) {
                log.logMessage(LOG_ERROR, "Pass %d: the inputs it reads could not be copied to the device", pass);
                allPassesOk = false;
                ++pass;
                continue;
            }
            start = Clock::now();
            // A failed kernel pass does not stop the loop. The remaining passes still run and the
            // result is still copied, but the run is reported as failed.
            const bool passOk =
                RunGenericCudaKernelPass(stream, sys, pipeline, sources, animated, bundledResources, deviceBuffers,
                                         definition, kernel.file, inputTexture, outputSurface);
            if (!passOk) allPassesOk = false;
            log.logMessage("⏱️  %s (exec %d/%d) took: %lldms", kernel.file.c_str(), e + 1, kernel.executions,
                           millisSince(start));
            ++pass;
        }
    }

    const Clock::time_point copyStart = Clock::now();
    // The copy takes the array for pass count totalPasses and writes it using the output's row
    // stride, so padded rows are supported here.
    if (!bufferManager->copyFinalArrayToBuffer(stream, totalPasses, output, width, height, rowBytes)) {
        log.logMessage(LOG_ERROR, "Failed to copy final cudaArray to output buffer");
        return;
    }
    log.logMessage("⏱️  Final copy took: %lldms", millisSince(copyStart));
    // Success needs both a good copy and every pass having succeeded.
    gpuSucceeded = allPassesOk;
}

void GenericProcessor::processImagesOpenCL() {
    // Logs only; the success flag keeps whatever value it already had.
    Logger::getInstance().logMessage(LOG_ERROR, "OpenCL no longer supported - use CUDA or Metal");
}

// Renders nothing and changes no state.
void GenericProcessor::processImagesMetal() {}

// ---- CPU pass-through ---------------------------------------------------------------

OFX::Image* GenericProcessor::cpuFallbackSource() const {
    // The first required declared input that has a non-null image is used. Optional inputs are
    // never used as the CPU source.
    for (const XMLEffectDefinition::InputDef& input : definition.getInputs()) {
        if (input.optional) continue;
        auto it = images.find(input.name);
        if (it != images.end() && it->second) return it->second;
    }
    return nullptr;
}

void GenericProcessor::multiThreadProcessImages(OfxRectI window) {
    Logger& log = Logger::getInstance();
    // This is set before any check so that succeeded() can see the CPU path was taken. The atomic
    // flags let concurrent calls for different windows write them.
    cpuRan = true;
    log.logMessage(LOG_ERROR, "🔴 GenericProcessor: CPU fallback called! (GPU unavailable)");
    OFX::Image* source = cpuFallbackSource();
    if (!source || !_dstImg) {
        log.logMessage(LOG_ERROR, "Missing source or destination image for CPU processing");
        cpuFailed = true;
        return;
    }
    if (!isFloatRGBA(*source) || !isFloatRGBA(*_dstImg)) {
        log.logMessage(LOG_ERROR, "CPU processing needs float RGBA source and destination images");
        cpuFailed = true;
        return;
    }
    // Copy only where the source has pixels; the rest of the window reads as
    // transparent black.
    const OfxRectI srcBounds = source->getBounds();
    const OfxRectI dstBounds = _dstImg->getBounds();
    // The window is clipped to the destination bounds. An empty result returns without marking a
    // failure.
    const int x1 = std::max(window.x1, dstBounds.x1);
    const int x2 = std::min(window.x2, dstBounds.x2);
    const int y1 = std::max(window.y1, dstBounds.y1);
    const int y2 = std::min(window.y2, dstBounds.y2);
    if (x2 <= x1 || y2 <= y1) return;
    // These are the columns of the clipped window that also lie inside the source. If they do not
    // overlap, every row is zeroed.
    const int sx1 = std::max(x1, srcBounds.x1);
    const int sx2 = std::min(x2, srcBounds.x2);
    for (int y = y1; y < y2; ++y) {
        if (_effect.abort()) {
            cpuFailed = true;
            return;
        }
        float* dst = static_cast<float*>(_dstImg->getPixelAddress(x1, y));
        if (!dst) continue;
        // A row outside the source's vertical range, or one with no column overlap, is cleared to
        // zero for its whole width.
        const bool rowInSource = y >= srcBounds.y1 && y < srcBounds.y2 && sx2 > sx1;
        const float* src = rowInSource ? static_cast<const float*>(source->getPixelAddress(sx1, y)) : nullptr;
        if (!src) {
            std::memset(dst, 0, (std::size_t)(x2 - x1) * 16);
            continue;
        }
        // Each row is split into a zeroed left margin, a copied middle and a zeroed right margin.
        // For example, a window from x 0 to 100 over a source spanning 20 to 80 zeroes 20 pixels
        // (320 bytes), copies 60 pixels (960 bytes), then zeroes 20 more.
        std::memset(dst, 0, (std::size_t)(sx1 - x1) * 16);
        // The destination pointer is in floats, so the pixel offset is multiplied by 4 components,
        // while the byte counts use 16 bytes per pixel.
        std::memcpy(dst + (std::size_t)(sx1 - x1) * 4, src, (std::size_t)(sx2 - sx1) * 16);
        std::memset(dst + (std::size_t)(sx2 - x1) * 4, 0, (std::size_t)(x2 - sx2) * 16);
    }
}
