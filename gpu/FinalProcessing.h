#pragma once
// The final-processing pass: global blend with the source, the audio monitor
// and the analysis progress banner, run once per render on the finished
// output. The kernel lives in FinalProcessing.cu; the host side (arrays,
// surfaces, copies) in FinalProcessingHost.cpp.

#include <cuda_runtime.h>

#include "audio/AudioVisualizerData.h"
#include "gpu/KernelParameters.h"

// The source image the output is blended with. Its pixel (0, 0) is the
// source's bottom-left; offsetX/offsetY place that pixel relative to the
// output's bottom-left, so a smaller or shifted source is read only where it
// overlaps the output (outside it reads as transparent black).
struct FinalProcessingSource {
    const void* pixels = nullptr;
    int rowBytes = 0;
    int width = 0;
    int height = 0;
    int offsetX = 0;
    int offsetY = 0;
};

// Surface-capable width x height arrays (with their surfaces) the pass may
// use instead of allocating its own, e.g. a buffer manager's ping-pong
// arrays between renders. Their contents are overwritten.
struct FinalProcessingScratch {
    cudaArray_t outputArray = nullptr;
    cudaSurfaceObject_t outputSurface = 0;
    cudaArray_t sourceArray = nullptr;
    cudaSurfaceObject_t sourceSurface = 0;
    // The output array already holds exactly the output buffer's pixels
    // (the last pass wrote it and was copied out), so it is not copied in.
    bool outputArrayHoldsOutput = false;
};

// Launches the kernel over width x height (from params) in 16x16 blocks.
cudaError_t launchFinalProcessingKernel(cudaStream_t stream, cudaSurfaceObject_t output, cudaSurfaceObject_t source,
                                        const SystemParameters& params, const AudioVisualizerData& viz);

namespace RenderBufferManagerCUDA {

// Runs the pass in place on outputBuffer (width x height, outputRowBytes
// apart). The source, when given and params.globalBlend < 1, is taken to
// cover the output exactly with sourceRowBytes between rows. viz may be null
// (the monitor and banner are then off). False, after an ERROR line, when any
// step failed; the output is then left as it was.
bool applyFinalProcessing(cudaStream_t stream, const SystemParameters* params, const void* sourceBuffer,
                          void* outputBuffer, int width, int height, int sourceRowBytes, int outputRowBytes,
                          const AudioVisualizerData* viz);

// The same with an explicit source rectangle, and optionally scratch arrays
// of width x height to work in.
bool applyFinalProcessing(cudaStream_t stream, const SystemParameters* params, const FinalProcessingSource& source,
                          void* outputBuffer, int width, int height, int outputRowBytes, const AudioVisualizerData* viz,
                          const FinalProcessingScratch* scratch = nullptr);

}  // namespace RenderBufferManagerCUDA
