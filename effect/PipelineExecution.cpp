// Pipelines and their repetitions, the instance's own stream, and the copies
// that carry a frame's result into its accumulation history.

#include <algorithm>
#include <chrono>
#include <cstring>
#include <stdexcept>

#include "effect/ExecutionCount.h"
#include "effect/GenericEffect.h"
#include "effect/GenericProcessor.h"
#include "effect/LinearBuffers.h"
#include "effect/RenderFrame.h"
#include "gpu/RenderBufferManager.h"
#include "gpu/RowCopies.h"
#include "core/Logger.h"

namespace {

Logger& logger() { return Logger::getInstance(); }

// Bytes copied per pixel in every row copy below: a 1920-pixel row moves 30720 bytes, whatever the
// pitch of either side.
constexpr std::size_t PIXEL_BYTES = 16;

// Uses the steady clock, so the pass timings in the log are not thrown off by changes to the wall
// clock.
long long millisSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

// True only when both scales are at least 1. A proxy render at 0.5,0.5 gives false, so the
// accumulation history only ever holds frames at full size.
bool atFullResolution(const OFX::RenderArguments& args) {
    return args.renderScale.x >= 1.0 && args.renderScale.y >= 1.0;
}

// Old single-pipeline definitions are checked through their flat kernel list. Multi-pipeline
// definitions count as having kernels for the platform as soon as any one pipeline has a single
// kernel on it.
bool definitionHasKernelsFor(const XMLEffectDefinition& definition, KernelPlatform platform) {
    const auto onPlatform = [platform](const XMLEffectDefinition::KernelDef& k) { return k.platformKind == platform; };
    if (!definition.hasMultiPipeline()) return !definition.getKernelsForPlatform(platform).empty();
    for (const XMLEffectDefinition::PipelineDef& pipeline : definition.getPipelines())
        if (std::any_of(pipeline.kernels.begin(), pipeline.kernels.end(), onPlatform)) return true;
    return false;
}

}  // namespace

// True when the host capabilities ask for the fallback, or when the host has enabled none of CUDA,
// OpenCL or Metal rendering, for example on a CPU render.
bool GenericEffect::forcesCudaFallback(const OFX::RenderArguments& args) const {
    const bool anyGpu = args.isEnabledCudaRender || args.isEnabledOpenCLRender || args.isEnabledMetalRender;
    return hostCaps.cudaFallback || !anyGpu;
}

// Creates the instance's own stream at most once, and only for a CUDA frame on the fallback path
// whose definition has CUDA kernels. Every later call returns early through ownStreamCreated. The
// stream is non-blocking, so it does not implicitly wait on the legacy default stream.
void GenericEffect::ensureOwnStream(const RenderFrame& frame) {
    if (ownStreamCreated || frame.platform != KernelPlatform::Cuda || !forcesCudaFallback(frame.args)) return;
    if (!definitionHasKernelsFor(xmlDef, KernelPlatform::Cuda)) return;
    const OFX::RenderArguments& args = frame.args;
    logger().logMessage(LOG_INFO,
                        "CUDA fallback path entered — RAW render args: isEnabledCudaRender=%d, "
                        "isEnabledOpenCLRender=%d, isEnabledMetalRender=%d, pCudaStream=%p",
                        (int)args.isEnabledCudaRender, (int)args.isEnabledOpenCLRender, (int)args.isEnabledMetalRender,
                        args.pCudaStream);
    cudaStream_t stream = nullptr;
    const cudaError_t err = cudaStreamCreateWithFlags(&stream, cudaStreamNonBlocking);
    if (err != cudaSuccess) {
        // Clears the recorded CUDA error, so a later error check does not report this failure a
        // second time.
        cudaGetLastError();
        logger().logMessage(LOG_ERROR, "cudaStreamCreateWithFlags failed (%d) — falling back to default stream",
                            (int)err);
        // ownStreamCreated stays false, so renderStream returns nullptr (the default stream) and
        // the next frame tries again.
        return;
    }
    ownStream = stream;
    ownStreamCreated = true;
    logger().logMessage(LOG_INFO, "Created plugin-owned CUDA stream %p (non-blocking, avoids default stream deadlock)",
                        (void*)ownStream);
}

// Order of choice: the host's stream, when CUDA rendering is enabled and that stream is non-null,
// passed through selectCudaStream; otherwise the instance's own stream; otherwise nullptr, which
// means the default stream.
cudaStream_t GenericEffect::renderStream(const OFX::RenderArguments& args) const {
    cudaStream_t host = args.isEnabledCudaRender ? static_cast<cudaStream_t>(args.pCudaStream) : nullptr;
    if (host) return selectCudaStream(host);
    if (ownStreamCreated && ownStream) return ownStream;
    return nullptr;
}

// ---- accumulation copies -------------------------------------------------------

void GenericEffect::runDeferredAccumulationCopies(const RenderFrame& frame, int pipelineIndex,
                                                  const std::string& pipelineName, const float* source,
                                                  int sourceRowBytes) {
    // Copies are skipped for proxy renders and whenever the accumulation buffers were made for a
    // different frame size.
    if (accumulation.empty() || !atFullResolution(frame.args)) return;
    if (!accumulation.sized(frame.width, frame.height)) return;
    const std::vector<XMLEffectDefinition::AccumulationBufferDef>& defs = xmlDef.getAccumulationBuffers();
    const double time = frame.args.time;
    // Bounded by both counts, so a definition with more buffers than were allocated never indexes
    // past accumulation.
    for (std::size_t i = 0; i < defs.size() && i < accumulation.size(); ++i) {
        // Only buffers that name a source process are copied here, and only the one whose process
        // is this pipeline. Buffers with no source process are filled by copyOutputToAccumulation
        // from the final output.
        if (defs[i].sourceProcess.empty() || defs[i].sourceProcess != pipelineName) continue;
        logger().logMessage(LOG_INFO, "ACCUM DEFERRED COPY: buffer '%s' <- process '%s' (pipeline %d), frame=%.0f",
                            defs[i].name.c_str(), pipelineName.c_str(), pipelineIndex, time);
        const cudaStream_t stream = frame.stream;
        // The source can be the host's output buffer when this pipeline produced the frame's
        // result, so the copy kind is taken from the pointer itself.
        const cudaMemcpyKind kind = RenderBufferManagerCUDA::getMemcpyKindForBuffer(source, false);
        // The source pitch (sourceRowBytes) and the destination pitch (linearPitchBytes) may
        // differ, so the copy goes row by row and moves only the pixel bytes of each row.
        const std::size_t rowBytes = (std::size_t)frame.width * PIXEL_BYTES;
        // On the frame's stream, before the passes that follow it: waited for
        // with the rest of the frame.
        const cudaError_t err = copyRows(accumulation.buffer(i), (int)linearPitchBytes(frame.width), source,
                                         sourceRowBytes, rowBytes, frame.height, kind, stream);
        if (err != cudaSuccess) {
            cudaGetLastError();
            logger().logMessage(LOG_ERROR, "ACCUM DEFERRED COPY FAILED: buffer '%s': %s", defs[i].name.c_str(),
                                cudaGetErrorString(err));
            // The buffer no longer holds a frame the kernels can trust, and
            // this frame's history was not kept: the frame fails.
            accumulation.recordCopy(time, false);
            throw std::runtime_error("Accumulation copy failed for '" + defs[i].name + "'");
        }
        // A successful copy is recorded for this time. With several matching buffers the time is
        // recorded once per buffer.
        accumulation.recordCopy(time, true);
    }
}

// Fills every buffer without a source process that gateCopies marked as refreshing, taking the
// data from the frame's final output. One result is recorded for the whole frame, and the function
// throws if any buffer failed.
void GenericEffect::copyOutputToAccumulation(const RenderFrame& frame) {
    if (accumulation.empty()) return;
    const OFX::RenderArguments& args = frame.args;
    if (!atFullResolution(args)) {
        logger().logMessage(
            LOG_INFO, "ACCUM SKIP [%p]: proxy render frame=%.1f, renderScale=%.2f,%.2f, valid=%d, lastRendered=%.1f",
            (void*)this, args.time, args.renderScale.x, args.renderScale.y, (int)accumulation.valid(),
            accumulation.lastTime());
        return;
    }
    if (!accumulation.sized(frame.width, frame.height)) return;

    cudaPointerAttributes attrs{};
    cudaMemcpyKind kind = cudaMemcpyDeviceToDevice;
    // Choice of copy: when the output lives in a device array, the copy is an array-to-rows device
    // copy. Otherwise the pointer is queried, and memory that is neither device nor managed is
    // copied HostToDevice. If the query fails, the error is cleared and DeviceToDevice is kept.
    if (frame.outputArray) {
        logger().logMessage("Accumulation copy: from the device array that holds the output");
    } else if (cudaPointerGetAttributes(&attrs, frame.outputBuffer) == cudaSuccess) {
        if (attrs.type != cudaMemoryTypeDevice && attrs.type != cudaMemoryTypeManaged) {
            kind = cudaMemcpyHostToDevice;
            logger().logMessage("Accumulation copy: source is host memory (type=%d), using HostToDevice",
                                (int)attrs.type);
        }
    } else {
        cudaGetLastError();
    }
    const cudaStream_t stream = frame.stream;

    const std::vector<XMLEffectDefinition::AccumulationBufferDef>& defs = xmlDef.getAccumulationBuffers();
    const std::size_t rowBytes = (std::size_t)frame.width * PIXEL_BYTES;
    bool failed = false;
    for (std::size_t i = 0; i < defs.size() && i < accumulation.size(); ++i) {
        // Skips buffers fed by a named process, which were handled earlier, and buffers that
        // gateCopies decided should keep their contents this frame.
        if (!defs[i].sourceProcess.empty() || !accumulation.refreshes(i)) continue;
        const int pitch = (int)linearPitchBytes(frame.width);
        const cudaError_t err = frame.outputArray
                                    ? copyArrayToRows(accumulation.buffer(i), pitch, frame.outputArray, 0, 0, rowBytes,
                                                      frame.height, cudaMemcpyDeviceToDevice, stream)
                                    : copyRows(accumulation.buffer(i), pitch, frame.outputBuffer, frame.outputRowBytes,
                                               rowBytes, frame.height, kind, stream);
        if (err != cudaSuccess) {
            cudaGetLastError();
            // The remaining buffers are still copied. The failure is collected, so the frame is
            // marked invalid once and then throws.
            failed = true;
            logger().logMessage(LOG_ERROR, "Accumulation buffer copy failed for '%s': %s", defs[i].name.c_str(),
                                cudaGetErrorString(err));
        }
    }
    // The copies are waited for with the rest of the frame (waitForFrameWork).
    accumulation.recordCopy(args.time, !failed);
    // The time has already been recorded as invalid at this point, so the next frame does not read
    // history from this one.
    if (failed) {
        logger().logMessage(LOG_ERROR, "Accumulation copy failed — buffer remains invalid");
        throw std::runtime_error("Accumulation copy failed");
    }
    logger().logMessage(LOG_INFO, "ACCUM COPY [%p]: frame=%.1f, valid=%d, renderScale=%.2f,%.2f", (void*)this,
                        args.time, (int)!failed, args.renderScale.x, args.renderScale.y);
}

// Blocks until all work queued on the frame's stream has finished; with a null stream this waits
// on the default stream. Kernel faults that CUDA reports asynchronously appear here. They
// invalidate the history at this time and fail the frame.
void GenericEffect::waitForFrameWork(const RenderFrame& frame) {
    const cudaError_t err = cudaStreamSynchronize(frame.stream);
    if (err == cudaSuccess) return;
    cudaGetLastError();
    logger().logMessage(LOG_ERROR, "❌ CUDA kernel EXECUTION error (frame at time %.1f): %s", frame.args.time,
                        cudaGetErrorString(err));
    if (!accumulation.empty()) accumulation.recordCopy(frame.args.time, false);
    throw std::runtime_error(std::string("CUDA work of the frame failed: ") + cudaGetErrorString(err));
}

// ---- one process execution -------------------------------------------------------------

bool GenericEffect::runSinglePipeline(const RenderFrame& frame, const PipelineRun& run) {
    const OFX::RenderArguments& args = frame.args;
    logger().logMessage("runSinglePipeline: pipeline %d/%d, output=%p, size=%dx%d, kernels=%zu", run.pipeline,
                        run.pipelines, (void*)run.output, frame.width, frame.height, run.kernels.size());

    // A new processor is set up for each run and destroyed on return. That makes the frame
    // reference captured by the upload callback valid for as long as the callback can be called.
    GenericProcessor processor(*this, xmlDef);
    processor.setOutputBuffer(run.output, run.outputRowBytes);
    processor.setBufferManager(buffers.current);
    // Lets the processor release pooled buffers, keeping the manager it passes in.
    processor.setPoolFlushCallback([this](RenderBufferManager* keep) { flushBufferPoolExcept(keep); });
    processor.setSourceUploadCallback([this, &frame](const std::vector<cudaTextureObject_t>& read) {
        return textures.uploadRead(read.data(), read.size(), frame.stream);
    });
    processor.setKernels(run.kernels);
    processor.setPipelineContext(run.pipeline, run.pipelines);
    processor.setExecutionContext(run.effectExecution, run.effectExecutions, run.processExecution,
                                  run.processExecutions);
    processor.setImages(frame.images);
    processor.setParameters(frame.paramValues);
    processor.setTextures(frame.textures);
    processor.setConnectionStatus(frame.connectionStatus);
    processor.setAuxInput2Feeds(auxInput2Feeds);
    processor.setAuxRoutingActive(auxRoutingActive);
    processor.setGPURenderArgs(args);
    processor.setRenderWindow(args.renderWindow);

    const bool hasCudaKernel =
        std::any_of(run.kernels.begin(), run.kernels.end(),
                    [](const XMLEffectDefinition::KernelDef& k) { return k.platformKind == KernelPlatform::Cuda; });
    // CUDA is forced only on the fallback path and only when this run has at least one CUDA
    // kernel; otherwise the processor picks its mode from the host arguments.
    if (forcesCudaFallback(args) && hasCudaKernel) {
        logger().logMessage("Forcing CUDA render mode (stream=%p)", (void*)ownStream);
        // The frame's stream is the instance's own whenever that exists.
        if (frame.stream) {
            processor.forceCudaRenderWithStream(frame.stream);
        } else {
            processor.forceCudaRender();
        }
    }

    BundledResources resources;
    // Zeroes the whole struct so that any field populate does not set reads as zero or null.
    std::memset(&resources, 0, sizeof(resources));
    bundled.populate(resources);
    processor.setBundledResources(resources);
    processor.setDeviceBuffers(buffers.device.block());

    const double time = args.time;
    const double tolerance = hostCaps.backwardJumpTolerance;
    // Whether the stored history may be read at this time. The host's tolerance lets a small step
    // backwards in time keep the history; how the test works is up to accumulation.readableAt.
    const bool valid = accumulation.readableAt(time, tolerance);
    processor.setAccumulationState(valid, accumulation.lastTime());

    const std::vector<XMLEffectDefinition::AccumulationBufferDef>& accumDefs = xmlDef.getAccumulationBuffers();
    if (!accumDefs.empty()) {
        const double last = accumulation.lastTime();
        // A reset is logged when the buffers hold a frame but it cannot be read at this time, as
        // after a large jump backwards.
        if (!valid && accumulation.valid()) {
            logger().logMessage(LOG_INFO, "ACCUM RESET [%p]: time=%.3f < last=%.3f (delta=%.3f), scale=%.2f,%.2f",
                                (void*)this, time, last, time - last, args.renderScale.x, args.renderScale.y);
        } else {
            logger().logMessage("ACCUM [%p]: valid=%d, bufValid=%d, last=%.1f, time=%.1f, scale=%.2f,%.2f", (void*)this,
                                (int)valid, (int)accumulation.valid(), last, time, args.renderScale.x,
                                args.renderScale.y);
        }
    }
    // Decides for each buffer whether this frame refreshes it, reading any int parameter the
    // definition names at the current time. refreshes(i) and anyRefreshed() read the results
    // later.
    accumulation.gateCopies(
        accumDefs, time, tolerance, [&](const std::string& name) { return getParameterValue(name, time).asInt(); },
        this);
    processor.setStrobeState(accumulation.anyRefreshed());
    logger().logMessage("runSinglePipeline: calling processor->process()");
    // An exception from the kernels becomes false, and the caller logs and stops the frame.
    // Without one, the result is whatever the processor reports.
    try {
        processor.process();
    } catch (const std::exception& e) {
        logger().logMessage(LOG_ERROR, "Pipeline run failed: %s", e.what());
        return false;
    }
    logger().logMessage("runSinglePipeline: complete");
    return processor.succeeded();
}

// ---- the execution loop ----------------------------------------------------------------

bool GenericEffect::runEffectExecutions(RenderFrame& frame) {
    // Runs the effect executions in order. Each one runs every pipeline in order, each pipeline
    // repeated processExecutions times, or runs the flat kernel list once in the old format.
    // Intermediate runs write the pipeline output buffers; only the very last run of the frame
    // writes the host's output. Returns false on abort or on a failed run, and throws when the
    // pass count is too high.
    const OFX::RenderArguments& args = frame.args;
    const int executions = frame.effectExecutions;
    const bool multi = xmlDef.hasMultiPipeline();
    const std::vector<XMLEffectDefinition::PipelineDef>& pipelines = xmlDef.getPipelines();
    // The old format is treated as one pipeline with index 0, so the indexes used by the feedback
    // copy work for both formats.
    const int pipelineCount = multi ? (int)pipelines.size() : 1;
    const int frameRowBytes = (int)linearPitchBytes(frame.width);
    const auto readCount = [&](const std::string& name) { return getIntParameter(name, args.time); };

    // Every count is capped on its own; their product is capped too, so
    // that no definition or parameter value makes one frame run for hours.
    const long long framePasses =
        multi ? countFramePasses(executions, pipelines, frame.platform, readCount)
              : (long long)std::max(executions, 1) * std::max(xmlDef.getTotalPasses(frame.platform), 0);
    // Example for the old format: 4 executions with 3 passes give 12 passes. Zero executions still
    // count as 1, and a negative pass total counts as 0. For multi-pipeline definitions
    // countFramePasses does the count.
    if (framePasses > MAX_FRAME_PASSES) {
        logger().logMessage(LOG_ERROR, "Frame needs %lld kernel passes, above the maximum of %lld - not rendered",
                            framePasses, MAX_FRAME_PASSES);
        throw std::runtime_error("The frame needs at least " + std::to_string(framePasses) +
                                 " kernel passes; one frame may run " + std::to_string(MAX_FRAME_PASSES) +
                                 " at most: lower the repetition counts");
    }

    for (int e = 0; e < executions; ++e) {
        if (abort()) {
            logger().logMessage(LOG_INFO, "Render aborted by the host before effect execution %d/%d", e + 1,
                                executions);
            return false;
        }
        const bool lastExecution = e == executions - 1;
        if (executions > 1) logger().logMessage("Effect execution %d/%d starting", e + 1, executions);
        const auto start = std::chrono::steady_clock::now();

        if (multi) {
            logger().logMessage("Phase 3a.4: Multi-pipeline loop - %zu pipelines", pipelines.size());
            for (int k = 0; k < pipelineCount; ++k) {
                const XMLEffectDefinition::PipelineDef& pipeline = pipelines[k];
                std::vector<XMLEffectDefinition::KernelDef> kernels;
                for (const auto& kernel : pipeline.kernels)
                    if (kernel.platformKind == frame.platform) kernels.push_back(kernel);
                // A pipeline with no kernels for this platform is logged and skipped, and the
                // other pipelines still run.
                if (kernels.empty()) {
                    logger().logMessage(LOG_ERROR, "Phase 3a.4: Pipeline %d '%s' has no kernels for %s - skipping", k,
                                        pipeline.name.c_str(), kernelPlatformName(frame.platform));
                    continue;
                }
                // The repetition count comes from the pipeline's executions text, which readCount
                // lets name an int parameter read at this time.
                const int processExecutions =
                    resolveExecutionCount(pipeline.executions, readCount, "Pipeline executions");
                logger().logMessage("🚀 Executing pipeline %d/%zu '%s' (%zu kernels, %d pipeline_executions from '%s')",
                                    k + 1, pipelines.size(), pipeline.name.c_str(), kernels.size(), processExecutions,
                                    pipeline.executions.c_str());
                const bool lastPipeline = k == pipelineCount - 1;
                for (int j = 0; j < processExecutions; ++j) {
                    if (processExecutions > 1) {
                        logger().logMessage("🔁 Pipeline '%s' iteration %d/%d (effect iter %d/%d)",
                                            pipeline.name.c_str(), j + 1, processExecutions, e + 1, executions);
                    }
                    // The host's abort is checked before each repetition after the first. The
                    // check before each effect execution covers the start of the first pipeline.
                    if (j > 0 && abort()) return false;
                    // Example: 2 executions, 3 pipelines, 2 repetitions each. Only e=1, k=2, j=1
                    // writes the host's output; every other run writes pipelineOutput(k), and
                    // repetitions of a pipeline overwrite the same buffer.
                    const bool toHost = lastExecution && lastPipeline && j == processExecutions - 1;
                    PipelineRun run{kernels, k, pipelineCount, e, executions, j, processExecutions};
                    run.output = toHost ? frame.outputBuffer : buffers.pipelines.pipelineOutput(k);
                    run.outputRowBytes = toHost ? frame.outputRowBytes : frameRowBytes;
                    if (toHost) {
                        logger().logMessage("CUDA Pipeline %d: Writing to _dstImg (final output)", k);
                    } else {
                        logger().logMessage("CUDA Pipeline %d: Writing to pipelineOutput[%d] array (%p)", k, k,
                                            (void*)run.output);
                    }
                    if (!runSinglePipeline(frame, run)) {
                        logger().logMessage(LOG_ERROR, "Pipeline %d '%s' failed (effect execution %d/%d)", k,
                                            pipeline.name.c_str(), e + 1, executions);
                        return false;
                    }
                    // Tells the caller that the host's output now holds this frame's result.
                    if (toHost) frame.outputWritten = true;
                }
                // After the repetitions, the pipeline's result is wherever its last run wrote: the
                // host's buffer (with the host's pitch) for the final pipeline of the final
                // execution, and otherwise its own output buffer.
                const bool hostHoldsResult = lastExecution && lastPipeline;
                runDeferredAccumulationCopies(
                    frame, k, pipeline.name, hostHoldsResult ? frame.outputBuffer : buffers.pipelines.pipelineOutput(k),
                    hostHoldsResult ? frame.outputRowBytes : frameRowBytes);
                logger().logMessage("Phase 3a.4: Pipeline %d '%s' complete (%d executions)", k, pipeline.name.c_str(),
                                    processExecutions);
            }
        } else {
            // The old format runs every kernel for the platform in one run, once per effect
            // execution.
            const std::vector<XMLEffectDefinition::KernelDef> kernels = xmlDef.getKernelsForPlatform(frame.platform);
            logger().logMessage("Phase 3a.4: Single pipeline (old format) - %zu kernels", kernels.size());
            // Earlier executions write pipeline output 0, which the feedback
            // copy hands to the next execution as "effectOutput"; the last
            // one writes the host's output.
            PipelineRun run{kernels, 0, 1, e, executions, 0, 1};
            run.output = lastExecution ? frame.outputBuffer : buffers.pipelines.pipelineOutput(0);
            run.outputRowBytes = lastExecution ? frame.outputRowBytes : frameRowBytes;
            if (!runSinglePipeline(frame, run)) {
                logger().logMessage(LOG_ERROR, "Kernel passes failed (effect execution %d/%d)", e + 1, executions);
                return false;
            }
            if (lastExecution) frame.outputWritten = true;
        }

        if (executions < 2) {
            logger().logMessage("Total pipeline execution: %lldms", millisSince(start));
        } else {
            logger().logMessage("Effect execution %d/%d: pipeline execution took %lldms", e + 1, executions,
                                millisSince(start));
        }
        // Between executions, the last pipeline's output (output 0 in the old format) is copied
        // into effectOutput so that the next execution can read it. There is nothing to copy after
        // the last execution, which wrote the host's output directly. A failed copy fails the
        // frame.
        if (!lastExecution && !buffers.pipelines.copyToEffectOutput(multi ? pipelineCount - 1 : 0, frame.stream))
            return false;
    }
    return true;
}
