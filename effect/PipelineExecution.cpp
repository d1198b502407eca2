// Pipelines and their repetitions, the linear buffers that carry results
// between pipelines and effect executions, and the accumulation buffers that
// carry a frame's result into the next frame.

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <limits>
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

constexpr std::size_t PIXEL_BYTES = 16;

double toMB(std::size_t bytes) { return (double)bytes / (1024.0 * 1024.0); }

long long millisSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

bool atFullResolution(const OFX::RenderArguments& args) {
    return args.renderScale.x >= 1.0 && args.renderScale.y >= 1.0;
}

bool definitionHasKernelsFor(const XMLEffectDefinition& definition, KernelPlatform platform) {
    const auto onPlatform = [platform](const XMLEffectDefinition::KernelDef& k) { return k.platformKind == platform; };
    if (!definition.hasMultiPipeline()) return !definition.getKernelsForPlatform(platform).empty();
    for (const XMLEffectDefinition::PipelineDef& pipeline : definition.getPipelines())
        if (std::any_of(pipeline.kernels.begin(), pipeline.kernels.end(), onPlatform)) return true;
    return false;
}

}  // namespace

bool GenericEffect::forcesCudaFallback(const OFX::RenderArguments& args) const {
    const bool anyGpu = args.isEnabledCudaRender || args.isEnabledOpenCLRender || args.isEnabledMetalRender;
    return hostCaps.cudaFallback || !anyGpu;
}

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
        cudaGetLastError();
        logger().logMessage(LOG_ERROR, "cudaStreamCreateWithFlags failed (%d) — falling back to default stream",
                            (int)err);
        return;
    }
    ownStream = stream;
    ownStreamCreated = true;
    logger().logMessage(LOG_INFO, "Created plugin-owned CUDA stream %p (non-blocking, avoids default stream deadlock)",
                        (void*)ownStream);
}

cudaStream_t GenericEffect::renderStream(const OFX::RenderArguments& args) const {
    cudaStream_t host = args.isEnabledCudaRender ? static_cast<cudaStream_t>(args.pCudaStream) : nullptr;
    if (host) return selectCudaStream(host);
    if (ownStreamCreated && ownStream) return ownStream;
    return nullptr;
}

// ---- multi-pipeline buffers --------------------------------------------------

void GenericEffect::releaseMultiPipelineBuffers() {
    if (effectOutputTexture) cudaDestroyTextureObject(effectOutputTexture);
    effectOutputTexture = 0;
    for (cudaTextureObject_t texture : pipelineOutputTextures)
        if (texture) cudaDestroyTextureObject(texture);
    pipelineOutputTextures.clear();
    if (effectOutputBuffer) cudaFree(effectOutputBuffer);
    effectOutputBuffer = nullptr;
    for (float* buffer : pipelineOutputBuffers)
        if (buffer) cudaFree(buffer);
    pipelineOutputBuffers.clear();
    cachedWidth = 0;
    cachedHeight = 0;
    cachedPipelineCount = 0;
}

void GenericEffect::ensureMultiPipelineBuffers(int width, int height, int pipelineCount) {
    const std::size_t bytes = linearBufferBytes(width, height);
    if (bytes == 0) throw std::runtime_error("Invalid frame size for pipeline buffers");
    if (!effectOutputBuffer || pipelineOutputBuffers.empty()) {
        logger().logMessage("Phase 3a.2: First allocation of multi-pipeline buffers (CUDA)");
    } else if (width != cachedWidth || height != cachedHeight || pipelineCount != cachedPipelineCount) {
        logger().logMessage(
            "Phase 3a.2: Dimensions/pipeline count changed (%dx%d→%dx%d, %d→%d pipelines) - reallocating (CUDA)",
            cachedWidth, cachedHeight, width, height, cachedPipelineCount, pipelineCount);
    } else {
        logger().logMessage("Phase 3a.2: Reusing cached multi-pipeline buffers (CUDA, %d pipelines, %.2f MB)",
                            pipelineCount, toMB(bytes * (std::size_t)(pipelineCount + 1)));
        return;
    }

    releaseMultiPipelineBuffers();
    logger().logMessage("Phase 3a.2: Allocating CUDA linear buffers for %d pipelines (%.2f MB total) - Metal parity",
                        pipelineCount, toMB(bytes * (std::size_t)(pipelineCount + 1)));

    void* memory = nullptr;
    cudaError_t err = cudaMalloc(&memory, bytes);
    if (err != cudaSuccess) {
        cudaGetLastError();
        logger().logMessage(LOG_ERROR, "Phase 3a.2: Failed to allocate effectOutput CUDA buffer: %s",
                            cudaGetErrorString(err));
        throw std::runtime_error("Failed to allocate effectOutput CUDA buffer");
    }
    effectOutputBuffer = static_cast<float*>(memory);
    logger().logMessage("Phase 3a.2: Allocated effectOutput linear buffer (%.2f MB)", toMB(bytes));

    for (int i = 0; i < pipelineCount; ++i) {
        memory = nullptr;
        err = cudaMalloc(&memory, bytes);
        if (err != cudaSuccess) {
            cudaGetLastError();
            logger().logMessage(LOG_ERROR, "Phase 3a.2: Failed to allocate pipelineOutput[%d] CUDA buffer: %s", i,
                                cudaGetErrorString(err));
            releaseMultiPipelineBuffers();
            throw std::runtime_error("Failed to allocate pipeline CUDA buffer");
        }
        pipelineOutputBuffers.push_back(static_cast<float*>(memory));
        logger().logMessage("Phase 3a.2: Allocated pipelineOutput[%d] linear buffer (%.2f MB)", i, toMB(bytes));
    }

    int created = 0;
    err = createLinearTexture(effectOutputTexture, effectOutputBuffer, width, height);
    if (err != cudaSuccess) {
        cudaGetLastError();
        effectOutputTexture = 0;
        logger().logMessage(LOG_ERROR, "Failed to create cached effectOutput pitch2D texture: %s",
                            cudaGetErrorString(err));
    } else {
        ++created;
    }
    // One entry per buffer, 0 where the texture could not be made, so entry N
    // always belongs to pipeline output N.
    pipelineOutputTextures.assign(pipelineOutputBuffers.size(), 0);
    for (std::size_t i = 0; i < pipelineOutputBuffers.size(); ++i) {
        err = createLinearTexture(pipelineOutputTextures[i], pipelineOutputBuffers[i], width, height);
        if (err != cudaSuccess) {
            cudaGetLastError();
            pipelineOutputTextures[i] = 0;
            logger().logMessage(LOG_ERROR, "Failed to create cached pipelineOutput_%zu pitch2D texture: %s", i,
                                cudaGetErrorString(err));
        } else {
            ++created;
        }
    }
    logger().logMessage("Phase 3a.2: Created %d cached pitch2D texture objects (Metal parity, reused across frames)",
                        created);

    cachedWidth = width;
    cachedHeight = height;
    cachedPipelineCount = pipelineCount;
    logger().logMessage("Phase 3a.2: All CUDA arrays allocated successfully (%d pipeline arrays + 1 effectOutput)",
                        pipelineCount);
}

bool GenericEffect::copyPipelineToEffectOutput(int pipelineIndex, cudaStream_t stream) {
    if (pipelineIndex < 0 || pipelineIndex >= (int)pipelineOutputBuffers.size() || !effectOutputBuffer) {
        logger().logMessage(LOG_ERROR, "Invalid pipeline index %d for feedback copy", pipelineIndex);
        return false;
    }
    const std::size_t bytes = linearBufferBytes(cachedWidth, cachedHeight);
    cudaError_t err = cudaMemcpyAsync(effectOutputBuffer, pipelineOutputBuffers[pipelineIndex], bytes,
                                      cudaMemcpyDeviceToDevice, stream);
    if (err != cudaSuccess) {
        cudaGetLastError();
        logger().logMessage(LOG_ERROR, "CUDA feedback copy failed (pipeline %d → effectOutput): %s", pipelineIndex,
                            cudaGetErrorString(err));
        return false;
    }
    err = cudaStreamSynchronize(stream);
    if (err != cudaSuccess) {
        cudaGetLastError();
        logger().logMessage(LOG_ERROR, "CUDA stream sync after feedback copy failed: %s", cudaGetErrorString(err));
        return false;
    }
    logger().logMessage(LOG_ERROR,
                        "✅ Feedback: Copied pipeline %d output to effectOutput (%.2f MB, CUDA, linear buffers)",
                        pipelineIndex, toMB(bytes));
    return true;
}

// ---- accumulation buffers -------------------------------------------------------

void GenericEffect::releaseAccumulationBuffers() {
    for (cudaTextureObject_t texture : accumTextures)
        if (texture) cudaDestroyTextureObject(texture);
    for (float* buffer : accumBuffers)
        if (buffer) cudaFree(buffer);
    accumTextures.clear();
    accumBuffers.clear();
    accumNames.clear();
    accumWidth = 0;
    accumHeight = 0;
    accumValid = false;
}

void GenericEffect::ensureAccumulationBuffers(int width, int height) {
    const std::vector<XMLEffectDefinition::AccumulationBufferDef>& defs = xmlDef.getAccumulationBuffers();
    if (accumBuffers.empty()) {
        logger().logMessage(LOG_INFO, "Accumulation buffers: First allocation (%zu buffers)", defs.size());
    } else if (width != accumWidth || height != accumHeight) {
        logger().logMessage(LOG_INFO, "Accumulation buffers: Resolution changed (%dx%d → %dx%d) - reallocating",
                            accumWidth, accumHeight, width, height);
    } else {
        return;
    }
    releaseAccumulationBuffers();

    const std::size_t bytes = linearBufferBytes(width, height);
    bool failed = bytes == 0;
    for (std::size_t i = 0; i < defs.size() && !failed; ++i) {
        const std::string& name = defs[i].name;
        void* memory = nullptr;
        cudaError_t err = cudaMalloc(&memory, bytes);
        if (err != cudaSuccess) {
            cudaGetLastError();
            logger().logMessage(LOG_ERROR, "Failed to allocate accumulation buffer '%s': %s", name.c_str(),
                                cudaGetErrorString(err));
            failed = true;
            break;
        }
        err = cudaMemset(memory, 0, bytes);
        cudaTextureObject_t texture = 0;
        if (err == cudaSuccess) err = createLinearTexture(texture, static_cast<float*>(memory), width, height);
        if (err != cudaSuccess) {
            cudaGetLastError();
            logger().logMessage(LOG_ERROR, "Failed to create texture for accumulation buffer '%s': %s", name.c_str(),
                                cudaGetErrorString(err));
            cudaFree(memory);
            failed = true;
            break;
        }
        accumBuffers.push_back(static_cast<float*>(memory));
        accumTextures.push_back(texture);
        accumNames.push_back(name);
        logger().logMessage(LOG_INFO, "Accumulation buffer '%s' allocated: %dx%d (%.2f MB)", name.c_str(), width,
                            height, toMB(bytes));
    }
    if (failed) {
        releaseAccumulationBuffers();
        // Kernels would sample history that does not exist: the frame fails.
        throw std::runtime_error("Accumulation buffer allocation failed");
    }
    accumWidth = width;
    accumHeight = height;
    accumValid = false;
    lastAccumTime = -1.0;
    logger().logMessage(LOG_INFO, "Accumulation buffers ready: %zu buffer(s), %.2f MB total", accumBuffers.size(),
                        toMB(bytes * accumBuffers.size()));
}

void GenericEffect::runDeferredAccumulationCopies(const RenderFrame& frame, int pipelineIndex,
                                                  const std::string& pipelineName, const float* source,
                                                  int sourceRowBytes) {
    if (accumBuffers.empty() || !atFullResolution(frame.args)) return;
    if (accumWidth != frame.width || accumHeight != frame.height) return;
    const std::vector<XMLEffectDefinition::AccumulationBufferDef>& defs = xmlDef.getAccumulationBuffers();
    const double time = frame.args.time;
    for (std::size_t i = 0; i < defs.size() && i < accumBuffers.size(); ++i) {
        if (defs[i].sourceProcess.empty() || defs[i].sourceProcess != pipelineName) continue;
        logger().logMessage(LOG_INFO, "ACCUM DEFERRED COPY: buffer '%s' <- process '%s' (pipeline %d), frame=%.0f",
                            defs[i].name.c_str(), pipelineName.c_str(), pipelineIndex, time);
        const cudaStream_t stream = frame.stream;
        const cudaMemcpyKind kind = RenderBufferManagerCUDA::getMemcpyKindForBuffer(source, false);
        const std::size_t rowBytes = (std::size_t)frame.width * PIXEL_BYTES;
        cudaError_t err = copyRows(accumBuffers[i], (int)linearPitchBytes(frame.width), source, sourceRowBytes,
                                   rowBytes, frame.height, kind, stream);
        if (err == cudaSuccess) err = cudaStreamSynchronize(stream);
        if (err != cudaSuccess) {
            cudaGetLastError();
            logger().logMessage(LOG_ERROR, "ACCUM DEFERRED COPY FAILED: buffer '%s': %s", defs[i].name.c_str(),
                                cudaGetErrorString(err));
            // The buffer no longer holds a frame the kernels can trust, and
            // this frame's history was not kept: the frame fails.
            accumValid = false;
            lastAccumTime = time;
            throw std::runtime_error("Accumulation copy failed for '" + defs[i].name + "'");
        } else {
            accumValid = true;
        }
        lastAccumTime = time;
    }
}

void GenericEffect::copyOutputToAccumulation(const RenderFrame& frame) {
    if (accumBuffers.empty()) return;
    const OFX::RenderArguments& args = frame.args;
    if (!atFullResolution(args)) {
        logger().logMessage(
            LOG_INFO, "ACCUM SKIP [%p]: proxy render frame=%.1f, renderScale=%.2f,%.2f, valid=%d, lastRendered=%.1f",
            (void*)this, args.time, args.renderScale.x, args.renderScale.y, (int)accumValid, lastAccumTime);
        return;
    }
    if (accumWidth != frame.width || accumHeight != frame.height) return;

    cudaPointerAttributes attrs{};
    cudaMemcpyKind kind = cudaMemcpyDeviceToDevice;
    if (cudaPointerGetAttributes(&attrs, frame.outputBuffer) == cudaSuccess) {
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
    bool issued = false;
    bool failed = false;
    for (std::size_t i = 0; i < defs.size() && i < accumBuffers.size(); ++i) {
        if (!defs[i].sourceProcess.empty()) continue;
        if (i < strobeFlags.size() && !strobeFlags[i]) continue;
        cudaError_t err = copyRows(accumBuffers[i], (int)linearPitchBytes(frame.width), frame.outputBuffer,
                                   frame.outputRowBytes, rowBytes, frame.height, kind, stream);
        issued = true;
        if (err != cudaSuccess) {
            cudaGetLastError();
            failed = true;
            logger().logMessage(LOG_ERROR, "Accumulation buffer copy failed for '%s': %s", defs[i].name.c_str(),
                                cudaGetErrorString(err));
        }
    }
    if (issued) {
        cudaError_t err = cudaStreamSynchronize(stream);
        if (err != cudaSuccess) {
            cudaGetLastError();
            failed = true;
            logger().logMessage(LOG_ERROR, "Accumulation buffer copy failed for '%s': %s", "(stream)",
                                cudaGetErrorString(err));
        }
    }
    lastAccumTime = args.time;
    accumValid = !failed;
    if (failed) {
        logger().logMessage(LOG_ERROR, "Accumulation copy failed — buffer remains invalid");
        throw std::runtime_error("Accumulation copy failed");
    }
    logger().logMessage(LOG_INFO, "ACCUM COPY [%p]: frame=%.1f, valid=%d, renderScale=%.2f,%.2f", (void*)this,
                        args.time, (int)!failed, args.renderScale.x, args.renderScale.y);
}

// ---- one process execution -------------------------------------------------------------

bool GenericEffect::runSinglePipeline(const RenderFrame& frame, const PipelineRun& run) {
    const OFX::RenderArguments& args = frame.args;
    logger().logMessage("runSinglePipeline: pipeline %d/%d, output=%p, size=%dx%d, kernels=%zu", run.pipeline,
                        run.pipelines, (void*)run.output, frame.width, frame.height, run.kernels.size());

    GenericProcessor processor(*this, xmlDef);
    processor.setOutputBuffer(run.output, run.outputRowBytes);
    processor.setBufferManager(currentPoolMgr);
    processor.setPoolFlushCallback([this](RenderBufferManager* keep) { flushBufferPoolExcept(keep); });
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
    std::memset(&resources, 0, sizeof(resources));
    populateBundledResources(resources);
    processor.setBundledResources(resources);
    processor.setDeviceBuffers(deviceBuffersBlock);

    const double time = args.time;
    const double tolerance = hostCaps.backwardJumpTolerance;
    const bool valid = accumValid && (lastAccumTime < 0.0 || time >= lastAccumTime - tolerance) && time > 0.0;
    processor.setAccumulationState(valid, lastAccumTime);

    const std::vector<XMLEffectDefinition::AccumulationBufferDef>& accumDefs = xmlDef.getAccumulationBuffers();
    if (!accumDefs.empty()) {
        if (!valid && accumValid) {
            logger().logMessage(LOG_INFO, "ACCUM RESET [%p]: time=%.3f < last=%.3f (delta=%.3f), scale=%.2f,%.2f",
                                (void*)this, time, lastAccumTime, time - lastAccumTime, args.renderScale.x,
                                args.renderScale.y);
        } else {
            logger().logMessage("ACCUM [%p]: valid=%d, bufValid=%d, last=%.1f, time=%.1f, scale=%.2f,%.2f", (void*)this,
                                (int)valid, (int)accumValid, lastAccumTime, time, args.renderScale.x,
                                args.renderScale.y);
        }
    }

    strobeFlags.assign(accumDefs.size(), true);
    strobeState = true;
    if (!accumDefs.empty()) {
        bool forceCopy = false;
        if (lastAccumTime >= 0.0 && time < lastAccumTime - tolerance) {
            logger().logMessage(
                LOG_INFO, "ACCUM FORCE COPY [%p]: backwards jump (last=%.1f → current=%.1f), overriding strobe gate",
                (void*)this, lastAccumTime, time);
            forceCopy = true;
        }
        if (!accumValid) {
            logger().logMessage(LOG_INFO,
                                "ACCUM FORCE COPY [%p]: first frame (buffer not yet valid), overriding strobe gate",
                                (void*)this);
            forceCopy = true;
        }
        if (!forceCopy) {
            const int frameIndex = (int)time;
            bool any = false;
            for (std::size_t i = 0; i < accumDefs.size(); ++i) {
                if (!accumDefs[i].strobeParam.empty()) {
                    const int interval = std::max(1, getParameterValue(accumDefs[i].strobeParam, time).asInt());
                    strobeFlags[i] = interval < 2 || frameIndex % interval == 0;
                    if (!strobeFlags[i]) {
                        logger().logMessage("ACCUM STROBE SKIP [%p]: buffer '%s', frame=%d, interval=%d", (void*)this,
                                            accumDefs[i].name.c_str(), frameIndex, interval);
                    }
                }
                any = any || strobeFlags[i];
            }
            strobeState = any;
        }
    }

    processor.setStrobeState(strobeState);
    logger().logMessage("runSinglePipeline: calling processor->process()");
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
    const OFX::RenderArguments& args = frame.args;
    const int executions = frame.effectExecutions;
    const bool multi = xmlDef.hasMultiPipeline();
    const std::vector<XMLEffectDefinition::PipelineDef>& pipelines = xmlDef.getPipelines();
    const int pipelineCount = multi ? (int)pipelines.size() : 1;
    const int frameRowBytes = (int)linearPitchBytes(frame.width);
    const auto readCount = [&](const std::string& name) { return getIntParameter(name, args.time); };

    // Every count is capped on its own; their product is capped too, so
    // that no definition or parameter value makes one frame run for hours.
    const long long framePasses =
        multi ? countFramePasses(executions, pipelines, frame.platform, readCount)
              : (long long)std::max(executions, 1) * std::max(xmlDef.getTotalPasses(frame.platform), 0);
    if (framePasses > MAX_FRAME_PASSES) {
        logger().logMessage(LOG_ERROR, "Frame needs %lld kernel passes, above the maximum of %lld - not rendered",
                            framePasses, MAX_FRAME_PASSES);
        return false;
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
                if (kernels.empty()) {
                    logger().logMessage(LOG_ERROR, "Phase 3a.4: Pipeline %d '%s' has no kernels for %s - skipping", k,
                                        pipeline.name.c_str(), kernelPlatformName(frame.platform));
                    continue;
                }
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
                    if (j > 0 && abort()) return false;
                    const bool toHost = lastExecution && lastPipeline && j == processExecutions - 1;
                    PipelineRun run{kernels, k, pipelineCount, e, executions, j, processExecutions};
                    run.output = toHost ? frame.outputBuffer : pipelineOutputBuffers[k];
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
                    if (toHost) frame.outputWritten = true;
                }
                const bool hostHoldsResult = lastExecution && lastPipeline;
                runDeferredAccumulationCopies(frame, k, pipeline.name,
                                              hostHoldsResult ? frame.outputBuffer : pipelineOutputBuffers[k],
                                              hostHoldsResult ? frame.outputRowBytes : frameRowBytes);
                logger().logMessage("Phase 3a.4: Pipeline %d '%s' complete (%d executions)", k, pipeline.name.c_str(),
                                    processExecutions);
            }
        } else {
            const std::vector<XMLEffectDefinition::KernelDef> kernels = xmlDef.getKernelsForPlatform(frame.platform);
            logger().logMessage("Phase 3a.4: Single pipeline (old format) - %zu kernels", kernels.size());
            // Earlier executions write pipeline output 0, which the feedback
            // copy hands to the next execution as "effectOutput"; the last
            // one writes the host's output.
            PipelineRun run{kernels, 0, 1, e, executions, 0, 1};
            run.output = lastExecution ? frame.outputBuffer : pipelineOutputBuffers[0];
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
        if (!lastExecution && !copyPipelineToEffectOutput(multi ? pipelineCount - 1 : 0, frame.stream)) return false;
    }
    return true;
}
