// The host's render action: one frame, start to finish. setupAndProcess
// fetches the images, makes the frame's GPU resources ready, collects the
// parameter values, runs the effect executions, the final pass and the
// accumulation copy, and writes everything into the host's output image.

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>
#include <stdexcept>
#include <thread>
#include <vector>

#include "effect/ExecutionCount.h"
#include "effect/GenericEffect.h"
#include "effect/FrameworkControlHandlers.h"
#include "effect/GlobalBlend.h"
#include "effect/ImageValidation.h"
#include "effect/InputStaging.h"
#include "effect/RenderFrame.h"
#include "gpu/FinalProcessing.h"
#include "gpu/RenderBufferManager.h"
#include "core/Logger.h"
#include "core/NumericNarrowing.h"

namespace {

// Shorthand for the process-wide logger that every step in this file writes to.
Logger& logger() { return Logger::getInstance(); }

// A frame that failed part-way may still have work on its stream: it is let
// finish, and an execution error it raised is dropped with it, so that the
// next frame's synchronisation reports only that frame's own.
void drainFailedFrame(cudaStream_t stream) {
    // cudaGetLastError resets the runtime's recorded error, so a failure reported by the
    // synchronise is not seen again by a later, unrelated CUDA call.
    if (cudaStreamSynchronize(stream) != cudaSuccess) cudaGetLastError();
}

// Identifies the calling thread in log lines only. It is cast to unsigned long to match the %lx
// format.
unsigned long threadHash() { return (unsigned long)std::hash<std::thread::id>()(std::this_thread::get_id()); }

bool isDevicePointer(const void* pixels) {
    cudaPointerAttributes attrs{};
    // Any failure of the query counts as "not device memory". The cudaGetLastError that follows
    // clears the error the query may have recorded, so it cannot make a later CUDA check fail.
    const bool device = cudaPointerGetAttributes(&attrs, pixels) == cudaSuccess && attrs.type == cudaMemoryTypeDevice;
    cudaGetLastError();
    return device;
}

OFX::Image* fetchImageOrNull(OFX::Clip* clip, double time) {
    try {
        // Exceptions from the host become null, so each caller decides for itself whether a
        // missing image is fatal for its input.
        return clip->fetchImage(time);
    } catch (...) {
        return nullptr;
    }
}

// Logs the reason at ERROR and throws when the image cannot be rendered
// from or into.
void validateImage(const OFX::Image& image, const std::string& what) {
    const OfxRectI b = image.getBounds();
    const std::string problem = describeImageProblem(b.x2 - b.x1, b.y2 - b.y1, image.getRowBytes(),
                                                     image.getPixelDepth() == OFX::eBitDepthFloat,
                                                     image.getPixelComponents() == OFX::ePixelComponentRGBA);
    // An image with acceptable geometry and format must still have a pixel pointer. Failing either
    // check throws with the reason.
    if (problem.empty() && image.getPixelData()) return;
    const std::string message = what + " image cannot be rendered: " + (problem.empty() ? "no pixel data" : problem);
    logger().logMessage(LOG_ERROR, "%s", message.c_str());
    throw std::runtime_error(message);
}

// Ends the render's bookkeeping however setupAndProcess leaves.
struct ActiveRenderScope {
    std::atomic<int>& counter;
    RenderBufferManager*& currentManager;
    // setupAndProcess declares this scope after its lock, so the destructor runs while the render
    // lock is still held. It undoes the increment made before the lock was taken and clears the
    // manager pointer set for this render.
    ~ActiveRenderScope() {
        currentManager = nullptr;
        --counter;
    }
};

// One line of the first render's parameter dump.
void logParameterValue(const XMLEffectDefinition::ParameterDef& def, const ParameterValue& v) {
    const char* name = def.name.c_str();
    const char* type = def.type.c_str();
    // Every ParamType value is listed. Those without a simple printed form break out to the
    // generic "(complex type)" line.
    switch (def.kind) {
        case ParamType::Float:
        case ParamType::Double:
            logger().logMessage(LOG_INFO, "  %s [%s]: %.4f (default=%.4f)", name, type, v.asDouble(), def.defaultValue);
            return;
        case ParamType::Int:
        case ParamType::Choice:
            logger().logMessage(LOG_INFO, "  %s [%s]: %d (default=%d)", name, type, v.asInt(), (int)def.defaultValue);
            return;
        case ParamType::Bool:
            logger().logMessage(LOG_INFO, "  %s [%s]: %s (default=%s)", name, type, v.asBool() ? "true" : "false",
                                def.defaultBool ? "true" : "false");
            return;
        case ParamType::Vec2: {
            float x = 0, y = 0;
            v.asVec2(x, y);
            logger().logMessage(LOG_INFO, "  %s [%s]: (%.4f, %.4f)", name, type, x, y);
            return;
        }
        case ParamType::Vec3:
        case ParamType::Color: {
            float x = 0, y = 0, z = 0;
            v.asVec3(x, y, z);
            logger().logMessage(LOG_INFO, "  %s [%s]: (%.4f, %.4f, %.4f)", name, type, x, y, z);
            return;
        }
        case ParamType::String:
        case ParamType::FilePath:
        case ParamType::PushButton:
        case ParamType::Curve:
        case ParamType::ColorRGBA:
        case ParamType::Unknown:
            break;
    }
    logger().logMessage(LOG_INFO, "  %s [%s]: (complex type)", name, type);
}

}  // namespace

// ---- render ---------------------------------------------------------------------------

void GenericEffect::render(const OFX::RenderArguments& args) {
    // A render the host aborted is the host's decision, not a failure of the
    // effect: it fails without a message.
    std::vector<std::string> warnings;
    try {
        // reportGoodFrame runs only when renderFrame returns. Every failure is reported (unless
        // the host aborted) and then rethrown, so the host still sees the error.
        warnings = renderFrame(args);
    } catch (const std::exception& e) {
        if (!abortedByHost()) reportRenderFailure(e.what());
        throw;
    } catch (...) {
        if (!abortedByHost()) reportRenderFailure("unknown error");
        throw;
    }
    reportGoodFrame(warnings);
}

std::vector<std::string> GenericEffect::renderFrame(const OFX::RenderArguments& args) {
    // Checks and fills the parameter cache under the instance lock in one step.
    ensureParametersFetched();
    // Preset dropdowns: name lists filled once, options healed where the
    // host rebuilds them at run time.
    if (controlHandlers) {
        // Failures here are logged and swallowed. A broken preset list does not stop the frame
        // from rendering.
        try {
            controlHandlers->presets.ensureDynamicDropdownsPopulated();
        } catch (const std::exception& e) {
            logger().logMessage(LOG_ERROR, "Preset dropdown check failed: %s", e.what());
        } catch (...) {
            logger().logMessage(LOG_ERROR, "Preset dropdown check failed: %s", "unknown exception");
        }
    }

    OFX::Clip* output = getClip("output");
    if (!output) {
        logger().logMessage(LOG_ERROR, "No output clip found");
        throw OFX::Exception::Suite(kOfxStatErrValue, "no output clip");
    }
    // The output format is checked before any GPU work. The suite exceptions carry the OFX status
    // the host receives.
    if (output->getPixelDepth() != OFX::eBitDepthFloat || output->getPixelComponents() != OFX::ePixelComponentRGBA) {
        logger().logMessage(LOG_ERROR, "Unsupported pixel format");
        throw OFX::Exception::Suite(kOfxStatErrUnsupported, "unsupported pixel format (float RGBA only)");
    }
    return setupAndProcess(args);
}

// ---- inputs ---------------------------------------------------------------------------

namespace {

// Puts the record's current texture object into the frame's texture map.
void publishTexture(const InputTextures& textures, RenderFrame& frame, const std::string& name) {
    InputTextures::Record record;
    // A record without a texture object is not published, so the frame's texture map simply has no
    // entry for that name.
    if (textures.find(name, record) && record.texture) frame.textures[name] = record.texture;
}

// The pixels an input's texture is made from: the image itself when its
// bounds are the output's, else an output-sized staging of it (held in
// staging) so that kernels read input pixel (x, y) at output pixel (x, y).
struct TextureSource {
    const void* pixels = nullptr;
    int rowBytes = 0;
    int width = 0;
    int height = 0;
};

TextureSource textureSourceFor(const OFX::Image& image, const OfxRectI& window, EdgeRule rule,
                               std::vector<float>& staging, const std::string& name) {
    const OfxRectI bounds = image.getBounds();
    // Matching bounds use the host's pixels directly, with no copy.
    if (sameRect(bounds, window))
        return {image.getPixelData(), image.getRowBytes(), bounds.x2 - bounds.x1, bounds.y2 - bounds.y1};
    logger().logMessage("Input '%s' bounds (%d,%d,%d,%d) differ from the output's (%d,%d,%d,%d): staging it",
                        name.c_str(), bounds.x1, bounds.y1, bounds.x2, bounds.y2, window.x1, window.y1, window.x2,
                        window.y2);
    std::string error;
    if (!stageInputForWindow(image.getPixelData(), image.getRowBytes(), bounds, window, rule, staging, error))
        throw std::runtime_error("Input '" + name + "' could not be placed on the output: " + error);
    const int width = window.x2 - window.x1;
    // The returned pointer points into the caller's staging vector, which must outlive the upload.
    // Rows are tightly packed RGBA floats: for example, a width of 1920 gives 30,720 bytes per
    // row.
    return {staging.data(), width * 16, width, window.y2 - window.y1};
}

}  // namespace

void GenericEffect::fetchRenderInputs(RenderFrame& frame) {
    const double time = frame.args.time;
    const cudaStream_t stream = frame.stream;
    // Uploads an earlier frame left pending point at its images, which are gone.
    textures.dropPending();

    // Transitions always use the two fixed clips with clamped edges. A clip that is missing,
    // unconnected or fails to fetch is skipped rather than failing the frame. The texture is
    // created fresh every frame instead of reusing a cached record.
    if (xmlDef.isTransition()) {
        logger().logMessage("Fetching transition clips images");
        OFX::Image* fetched[2] = {nullptr, nullptr};
        const char* keys[2] = {"SourceFrom", "SourceTo"};
        for (int i = 0; i < 2; ++i) {
            const std::string key = keys[i];
            OFX::Clip* clip = getClip(key);
            if (!clip || !clip->isConnected()) continue;
            frame.connectionStatus[key] = true;
            OFX::Image* image = fetchImageOrNull(clip, time);
            if (!image) continue;
            // Ownership is taken before validation, so an image that fails the check is still
            // released with the frame.
            frame.heldImages[key].reset(image);
            validateImage(*image, "Input '" + key + "'");
            frame.images[key] = image;
            fetched[i] = image;
            if (!frame.sourceImage) frame.sourceImage = image;
            // The staging vector is per clip and must live until create has read the pixels.
            std::vector<float> staging;
            const TextureSource src = textureSourceFor(*image, frame.outputBounds, EdgeRule::Clamp, staging, key);
            if (!textures.create(key, src.width, src.height, src.pixels, src.rowBytes, stream))
                throw std::runtime_error("Failed to prepare the texture of input " + key);
            publishTexture(textures, frame, key);
            logger().logMessage(i == 0 ? "Fetched SourceFrom image" : "Fetched SourceTo image");
        }
        logger().logMessage("Transition inputs: SourceFrom=%p, SourceTo=%p", (void*)fetched[0], (void*)fetched[1]);
        return;
    }

    for (const XMLEffectDefinition::InputDef& input : xmlDef.getInputs()) {
        const std::string& name = input.name;
        logger().logMessage("Processing input: %s", name.c_str());
        OFX::Clip* clip = getClip(name);
        // An input missing from the instance fails the frame only when it is required.
        if (!clip) {
            if (!input.optional) throw std::runtime_error("Required input " + name + " not available");
            continue;
        }
        const bool connected = clip->isConnected();
        frame.connectionStatus[name] = connected;
        // The recorded false connection status lets later steps give this input its no-input
        // default.
        if (input.optional && !connected) {
            logger().logMessage("Optional input %s not connected", name.c_str());
            continue;
        }

        OFX::Image* image = fetchImageOrNull(clip, time);
        if (!image) {
            if (!input.optional) {
                logger().logMessage(LOG_ERROR,
                                    "fetchImage returned NULL for required input '%s' at time %f — aborting render",
                                    name.c_str(), time);
                throw std::runtime_error("Failed to fetch input image: " + name);
            }
            logger().logMessage(
                LOG_ERROR,
                "fetchImage returned NULL for optional input '%s' at time %f — falling back to noinput default texture",
                name.c_str(), time);
            // A failed fetch of an optional input is treated exactly like an unconnected one.
            frame.connectionStatus[name] = false;
            continue;
        }
        frame.heldImages[name].reset(image);
        validateImage(*image, "Input '" + name + "'");
        frame.images[name] = image;
        // sourceImage is the first input fetched, in definition order.
        if (!frame.sourceImage) frame.sourceImage = image;

        std::vector<float> staging;
        const TextureSource src =
            textureSourceFor(*image, frame.outputBounds, edgeRuleFor(input.border), staging, name);
        const int width = src.width;
        const int height = src.height;
        const void* pixels = src.pixels;
        const int rowBytes = src.rowBytes;
        const bool device = isDevicePointer(pixels);
        // The host's image lives until the render ends, so its copy can wait
        // for a pass that reads it; staged pixels go with this loop.
        const InputTextures::Upload upload =
            staging.empty() ? InputTextures::Upload::WhenRead : InputTextures::Upload::Now;

        InputTextures::Record record;
        const bool cached = textures.find(name, record);
        bool ok = false;
        // Device rows stored top-down cannot back a zero-copy view: copy them.
        if (!cached || (device && (!record.zeroCopy || rowBytes < 0))) {
            ok = textures.create(name, width, height, pixels, rowBytes, stream, upload);
            if (ok) {
                logger().logMessage("Created texture for: %s", name.c_str());
            } else {
                logger().logMessage(LOG_ERROR, "Failed to create texture for: %s", name.c_str());
            }
        } else {
            // A changed pointer is only logged here. The next test sends it to create, not update.
            if (record.sourcePtr != pixels) {
                logger().logMessage("⚠️  Source pointer changed for '%s' (Resolve buffer reuse detected!)",
                                    name.c_str());
            }
            // In-place update needs the same pixel pointer and the same size. Any other change
            // rebuilds the texture.
            if (record.sourcePtr == pixels && record.width == width && record.height == height) {
                ok = textures.update(name, pixels, rowBytes, stream, upload);
            } else {
                ok = textures.create(name, width, height, pixels, rowBytes, stream, upload);
                if (ok) logger().logMessage("Recreated texture for dimension change: %s", name.c_str());
            }
        }
        if (ok) {
            publishTexture(textures, frame, name);
        } else {
            // A connected input the kernels cannot read: rendering without it
            // would give wrong pixels reported as a success.
            throw std::runtime_error("Failed to prepare the texture of input " + name);
        }
    }
}

// ---- parameter values --------------------------------------------------------------------

void GenericEffect::collectParameterValues(RenderFrame& frame) {
    const double time = frame.args.time;
    // Every parameter is read at the frame's time into the frame's own map, overwriting nothing
    // from earlier frames.
    for (const XMLEffectDefinition::ParameterDef& def : xmlDef.getParameters())
        frame.paramValues[def.name] = getParameterValue(def.name, time);
    // The dump happens once per instance, on its first render.
    if (firstRenderDumpDone) return;
    firstRenderDumpDone = true;

    logger().logMessage(LOG_INFO, "=== FIRST RENDER PARAMETER DUMP ===");
    for (const XMLEffectDefinition::ParameterDef& def : xmlDef.getParameters()) {
        auto it = frame.paramValues.find(def.name);
        if (it == frame.paramValues.end()) {
            logger().logMessage(LOG_INFO, "  %s [%s]: NOT FOUND", def.name.c_str(), def.type.c_str());
            continue;
        }
        logParameterValue(def, it->second);
    }
    logger().logMessage(LOG_INFO, "=== END PARAMETER DUMP ===");
}

// ---- final pass ----------------------------------------------------------------------------

bool GenericEffect::applyFinalPass(RenderFrame& frame) {
    // Having no manager or no output buffer means there is nothing to process, and that counts as
    // success.
    if (!buffers.current || !frame.outputBuffer) return true;
    const double time = frame.args.time;

    SystemParameters block;
    // Zeroing first leaves every field not set below at zero.
    std::memset(&block, 0, sizeof(block));
    block.width = frame.width;
    block.height = frame.height;
    block.frameNumber = frameNumberAt(time);
    block.globalBlend = toFiniteFloat(readGlobalBlend(*this, time));

    // The image blended with: the first required input present, else the
    // first optional one; for a transition the side the progress is nearer.
    OFX::Image* source = nullptr;
    if (xmlDef.isTransition()) {
        // For example, a progress of 0.3 prefers SourceFrom. If that image is absent, the other
        // side is used.
        const bool from = getTransitionProgress(time) < 0.5;
        auto it = frame.images.find(from ? "SourceFrom" : "SourceTo");
        if (it == frame.images.end()) it = frame.images.find(from ? "SourceTo" : "SourceFrom");
        if (it != frame.images.end()) source = it->second;
    } else {
        // The first pass looks only at required inputs and the second only at optional ones. The
        // search stops at the first image found.
        for (int pass = 0; pass < 2 && !source; ++pass) {
            for (const XMLEffectDefinition::InputDef& input : xmlDef.getInputs()) {
                if (input.optional != (pass == 1)) continue;
                auto it = frame.images.find(input.name);
                if (it != frame.images.end()) {
                    source = it->second;
                    break;
                }
            }
        }
    }
    FinalProcessingSource src;
    if (source) {
        const OfxRectI b = source->getBounds();
        src.pixels = source->getPixelData();
        src.rowBytes = source->getRowBytes();
        src.width = b.x2 - b.x1;
        src.height = b.y2 - b.y1;
        // Offsets place the source relative to the output origin. For example, source x1 = 10 with
        // output x1 = 0 gives offsetX = 10.
        src.offsetX = b.x1 - frame.outputBounds.x1;
        src.offsetY = b.y1 - frame.outputBounds.y1;
    }

    const cudaStream_t stream = frame.stream;
    logger().logMessage("Final processing stream: %p", (void*)stream);
    const AudioVisualizerData& viz = visualizerData;
    // Without blend, monitor or banner the pass changes nothing: the effect's
    // output stands even when the pass cannot run. Otherwise the frame is
    // not what the user asked for.
    const bool needed = (source && block.globalBlend < 1.0f) || viz.showMonitor || viz.analysisRunning;
    // Without initialised buffers or a monitor, the frame counts as good only if the pass would
    // have changed nothing.
    if (!buffers.current->isInitialized() && !viz.showMonitor) {
        // No GPU pass ran into this frame's buffers (the CPU pass-through).
        logger().logMessage(LOG_ERROR, "RenderBufferManager not initialized for final processing");
        return !needed;
    }
    // The manager's ping-pong arrays are free once the passes are done: the
    // final pass works in them rather than allocating two frames anew.
    FinalProcessingScratch scratch;
    // Borrowing needs the manager's arrays to match this frame's size. Otherwise final processing
    // is given no scratch.
    const bool borrow = buffers.current->isInitialized() && buffers.current->getWidth() == frame.width &&
                        buffers.current->getHeight() == frame.height;
    if (borrow) {
        // After the passes the last one's array (A for an odd pass count)
        // still holds what was copied into the output.
        const RenderBufferManagerCUDA::WorkingSet& set = buffers.current->getWorkingSet();
        // An odd pass count ends in A and an even one in B. For example, 3 passes give A and 2
        // give B. When no pass wrote the output, A is used and is flagged as not holding it.
        const bool finalIsB = frame.outputWritten && buffers.current->getTotalPasses() % 2 == 0;
        scratch.outputArray = finalIsB ? set.arrayB : set.arrayA;
        scratch.outputSurface = finalIsB ? set.surfaceB : set.surfaceA;
        scratch.sourceArray = finalIsB ? set.arrayA : set.arrayB;
        scratch.sourceSurface = finalIsB ? set.surfaceA : set.surfaceB;
        scratch.outputArrayHoldsOutput = frame.outputWritten;
    }
    const bool ok = RenderBufferManagerCUDA::applyFinalProcessing(stream, &block, src, frame.outputBuffer, frame.width,
                                                                  frame.height, frame.outputRowBytes, &viz,
                                                                  borrow ? &scratch : nullptr);
    // The array the output was copied from is the one final processing
    // works in and copies back from, so it still holds the output.
    if (ok && borrow && frame.outputWritten) frame.outputArray = scratch.outputArray;
    if (ok) return true;
    logger().logMessage(LOG_ERROR, "Final processing failed%s", needed ? "" : " - delivering the effect output");
    // A failed pass still delivers the effect's output when the pass had nothing to add.
    return !needed;
}

// ---- the frame's steps --------------------------------------------------------------------

namespace {

// Whose kernels run: the GPU the host enabled, else CUDA when the effect
// has CUDA kernels and no OpenCL ones, else OpenCL.
KernelPlatform choosePlatform(const OFX::RenderArguments& args, const XMLEffectDefinition& definition) {
    // Host flags decide first, CUDA before Metal. Without them, only CUDA kernels give CUDA, while
    // OpenCL kernels (or none) give OpenCL.
    if (args.isEnabledCudaRender) return KernelPlatform::Cuda;
    if (args.isEnabledMetalRender) return KernelPlatform::Metal;
    bool hasCuda = false;
    bool hasOpenCL = false;
    auto scan = [&](const std::vector<XMLEffectDefinition::KernelDef>& kernels) {
        for (const auto& k : kernels) {
            hasCuda = hasCuda || k.platformKind == KernelPlatform::Cuda;
            hasOpenCL = hasOpenCL || k.platformKind == KernelPlatform::OpenCL;
        }
    };
    if (definition.hasMultiPipeline()) {
        for (const auto& p : definition.getPipelines()) scan(p.kernels);
    } else {
        scan(definition.getKernels());
    }
    if (hasCuda && !hasOpenCL) {
        logger().logMessage(LOG_INFO,
                            "Host doesn't report CUDA support, but plugin has CUDA kernels - using CUDA fallback");
        return KernelPlatform::Cuda;
    }
    return KernelPlatform::OpenCL;
}

}  // namespace

void GenericEffect::fetchOutputImage(RenderFrame& frame) {
    OFX::Clip* outputClip = getClip("output");
    if (!outputClip) throw std::runtime_error("No output clip found");
    // The frame owns the output image, so it is released when setupAndProcess leaves.
    frame.outputImage.reset(fetchImageOrNull(outputClip, frame.args.time));
    if (!frame.outputImage) throw std::runtime_error("Failed to fetch output image");
    validateImage(*frame.outputImage, "Output");
    // These bounds set the frame's size, and every input is staged onto this window.
    frame.outputBounds = frame.outputImage->getBounds();
    frame.width = frame.outputBounds.x2 - frame.outputBounds.x1;
    frame.height = frame.outputBounds.y2 - frame.outputBounds.y1;
    frame.outputBuffer = static_cast<float*>(frame.outputImage->getPixelData());
    frame.outputRowBytes = frame.outputImage->getRowBytes();
    frame.images["output"] = frame.outputImage.get();
}

void GenericEffect::prepareStaticTextures(const RenderFrame& frame) {
    // A failure here is only logged. requireDefaultTextures decides later whether the frame needs
    // these textures.
    if (!textures.defaultsCreated()) {
        logger().logMessage(LOG_INFO, "Creating default textures for noinput feature");
        if (textures.createDefaults(frame.width, frame.height)) {
            logger().logMessage(LOG_INFO, "Default textures created successfully");
        } else {
            logger().logMessage(LOG_ERROR, "Failed to create default textures");
        }
    }
    // Bundled resources load once per instance, on this frame's stream.
    if (!bundled.loaded()) {
        logger().logMessage("[setupAndProcess] Loading bundled resources");
        bundled.load(xmlDef.getBundledResources(), frame.stream);
    }
}

void GenericEffect::prepareRenderBuffers(RenderFrame& frame) {
    // The pool is keyed by the host's output pointer, so a buffer seen before gets its earlier
    // manager back.
    buffers.current = getOrCreateBufferMgr(frame.outputBuffer, frame.width, frame.height);
    logger().logMessage("Phase B: Using buffer pool for dstImgBuffer=%p (pool size=%zu)", (void*)frame.outputBuffer,
                        getBufferPoolSize());
    const int pipelineCount = xmlDef.hasMultiPipeline() ? (int)xmlDef.getPipelines().size() : 1;
    buffers.pipelines.ensure(frame.width, frame.height, pipelineCount);
    // Accumulation buffers are ensured only at full render scale on both axes. A proxy render
    // leaves them as they are.
    if (!xmlDef.getAccumulationBuffers().empty() && frame.args.renderScale.x >= 1.0 && frame.args.renderScale.y >= 1.0)
        accumulation.ensure(xmlDef.getAccumulationBuffers(), frame.width, frame.height);
    // Device buffer sizes may name integer parameters, which are read at this frame's time.
    buffers.device.ensure(xmlDef.getDeviceBuffers(), frame.width, frame.height,
                          [&](const std::string& name) { return getParameterValue(name, frame.args.time).asInt(); });
}

void GenericEffect::readAuxRouting(const RenderFrame& frame) {
    // The feed choice is reset every frame. It is read only when the host may cap aux inputs, in
    // the general context, with more than two inputs. A failed read falls back to 0.
    auxInput2Feeds = 0;
    auxRoutingActive =
        hostCaps.mayCapAuxInputs && getContext() == OFX::eContextGeneral && xmlDef.getInputs().size() > 2;
    if (auxRoutingActive) {
        try {
            if (OFX::ChoiceParam* feeds = fetchChoiceParam("_aux_input2_feeds"))
                auxInput2Feeds = feeds->getValueAtTime(frame.args.time);
        } catch (...) {
            auxInput2Feeds = 0;
        }
    }
    logger().logMessage("Images: %d, Textures: %d (base inputs only)", (int)frame.images.size(),
                        (int)frame.textures.size());
}

void GenericEffect::requireDefaultTextures(const RenderFrame& frame) {
    // Transitions and already created defaults need no check.
    if (xmlDef.isTransition() || textures.defaultsCreated()) return;
    bool needed = false;
    for (const XMLEffectDefinition::InputDef& input : xmlDef.getInputs()) {
        // Inputs with no-input mode 0 never ask for a default colour.
        if (XMLEffectDefinition::noInputModeToInt(input.noInput) == 0) continue;
        // Aux routing may hand any input but the first a default colour.
        needed = needed || frame.textures.count(input.name) == 0 || auxRoutingActive;
    }
    // An unconnected input would read nothing where the definition promises
    // a colour: the frame fails, and the next one makes them again.
    if (needed) throw std::runtime_error("Failed to create the default textures of unconnected inputs");
}

void GenericEffect::publishInternalTextures(RenderFrame& frame) {
    const std::vector<cudaTextureObject_t>& pipelineTextureList = buffers.pipelines.pipelineOutputTextures();
    int pipelineTextures = 0;
    for (cudaTextureObject_t t : pipelineTextureList)
        if (t) ++pipelineTextures;
    // Pipeline textures are published only together with the effect output texture. Names keep
    // their list index even with gaps: for example, [t0, null, t2] gives pipelineOutput_0 and
    // pipelineOutput_2.
    if (buffers.pipelines.effectOutputTexture() && pipelineTextures > 0) {
        frame.textures["effectOutput"] = buffers.pipelines.effectOutputTexture();
        for (std::size_t n = 0; n < pipelineTextureList.size(); ++n) {
            if (pipelineTextureList[n]) frame.textures["pipelineOutput_" + std::to_string(n)] = pipelineTextureList[n];
        }
        logger().logMessage("Phase 3a.3: Using %d cached CUDA texture objects (effectOutput + %d pipelines)",
                            pipelineTextures + 1, pipelineTextures);
    }
    // Accumulation textures are always published, under the accum_ prefix.
    for (std::size_t i = 0; i < accumulation.size(); ++i) {
        frame.textures["accum_" + accumulation.name(i)] = accumulation.texture(i);
        logger().logMessage("Added accumulation buffer '%s' to texture map", accumulation.name(i).c_str());
    }
    logger().logMessage("Final texture count: %d", (int)frame.textures.size());
}

void GenericEffect::resolveEffectExecutions(RenderFrame& frame) {
    const std::string& executionsText = xmlDef.getEffectExecutions();
    // The user sees the value asked for, so a count that was capped says so.
    std::vector<std::string> texts = {executionsText};
    // The effect's own count text comes first, then each pipeline's in definition order.
    for (const XMLEffectDefinition::PipelineDef& pipeline : xmlDef.getPipelines()) texts.push_back(pipeline.executions);
    frame.warnings = cappedCountWarnings(
        texts, [&](const std::string& name) { return getIntParameter(name, frame.args.time); },
        [&](const std::string& name) {
            for (const XMLEffectDefinition::ParameterDef& def : xmlDef.getParameters())
                if (def.name == name && !def.label.empty()) return def.label;
            return name;
        });
    // Without the param: prefix, the text is a literal count.
    if (executionsText.compare(0, 6, "param:") != 0) {
        frame.effectExecutions = parseExecutionCount(executionsText);
        return;
    }
    frame.effectExecutions = resolveExecutionCount(
        executionsText, [&](const std::string& name) { return getIntParameter(name, frame.args.time); },
        "Effect executions");
    // The pointer arithmetic skips the param: prefix, so only the parameter name is logged.
    logger().logMessage("Dynamic effect executions from parameter '%s': %d", executionsText.c_str() + 6,
                        frame.effectExecutions);
}

void GenericEffect::runEffect(RenderFrame& frame) {
    // A monitor without a dimmed backdrop skips the effect entirely. outputWritten stays false
    // without error, and the final pass draws the monitor.
    if (visualizerData.showMonitor && !visualizerData.showDimmed) {
        logger().logMessage("Audio visualizer active (no dimmed backdrop) — bypassing effect pipeline");
    } else if (!runEffectExecutions(frame)) {
        // An abort is told apart only so that its message differs. Both cases fail the frame.
        if (abortedByHost()) {
            logger().logMessage(LOG_INFO, "Render aborted by the host");
            throw std::runtime_error("Render aborted by the host");
        }
        throw std::runtime_error("Rendering failed: a pipeline run did not complete");
    } else if (!frame.outputWritten) {
        // Every pipeline was skipped: the host's buffer holds nothing of ours.
        throw std::runtime_error("Rendering failed: no pipeline wrote the output");
    }
}

// ---- setupAndProcess --------------------------------------------------------------------------

std::vector<std::string> GenericEffect::setupAndProcess(const OFX::RenderArguments& args) {
    // The count rises before the lock is taken, so a second render arriving while one holds the
    // lock is seen and logged. It still waits its turn.
    const int active = ++activeRenders;
    if (active > 1) {
        logger().logMessage(LOG_ERROR,
                            "⚠️  CONCURRENT RENDER DETECTED on instance %p! active=%d thread=%lx time=%.1f",
                            (void*)this, active, threadHash(), args.time);
    }
    logger().logMessage("[setupAndProcess] ENTRY — CUDA=%d OpenCL=%d Metal=%d stream=%p renders=%d thread=%lx",
                        (int)args.isEnabledCudaRender, (int)args.isEnabledOpenCLRender, (int)args.isEnabledMetalRender,
                        args.pCudaStream, active, threadHash());
    // The render lock serialises this instance's renders. The scope below is destroyed before it
    // is released.
    std::lock_guard<std::mutex> renderLock(renderMutex);
    ActiveRenderScope scope{activeRenders, buffers.current};

    try {
        RenderFrame frame(args);
        // The output image comes first: its size and buffer drive the buffer pool, the staging
        // windows and the final pass.
        fetchOutputImage(frame);
        frame.platform = choosePlatform(args, xmlDef);
        ensureOwnStream(frame);
        frame.stream = renderStream(args);
        prepareStaticTextures(frame);
        prepareRenderBuffers(frame);
        // Inputs are fetched after the buffers, because staging and textures use the output bounds
        // set above.
        fetchRenderInputs(frame);
        readAuxRouting(frame);
        requireDefaultTextures(frame);
        publishInternalTextures(frame);
        collectParameterValues(frame);
        applyAudioReactivity(frame);
        resolveEffectExecutions(frame);
        runEffect(frame);
        // The final pass runs after the effect, because it reads outputWritten and the pass count.
        // It sets the outputArray that the accumulation copy then reads.
        if (!applyFinalPass(frame)) throw std::runtime_error("Final processing failed");
        copyOutputToAccumulation(frame);
        waitForFrameWork(frame);
        return frame.warnings;
    } catch (const std::exception& e) {
        logger().logMessage(LOG_ERROR, "ERROR in setupAndProcess: %s", e.what());
        // The frame is out of scope in the handler, so the stream is asked for again from the
        // arguments.
        drainFailedFrame(renderStream(args));
        throw;
    } catch (...) {
        logger().logMessage(LOG_ERROR, "ERROR in setupAndProcess: %s", "unknown exception");
        drainFailedFrame(renderStream(args));
        throw;
    }
}
