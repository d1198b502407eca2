#pragma once
// The GPU working set of one output buffer: two float RGBA arrays used as
// ping-pong targets of the kernel passes (a texture and a surface object on
// each) and two linear device buffers of the same size. Kept across frames
// and reallocated only when the frame size changes.
//
// Pass p writes array A when p is even and array B when p is odd, and reads
// the array the pass before it wrote:
//
//   accessor             p = 0       p odd       p even > 0
//   getInputTexture      0           texture A   texture B
//   getOutputSurface     surface A   surface B   surface A
//   getInputBuffer       null        buffer A    buffer B
//   getOutputBuffer      buffer A    buffer B    buffer A
//
// Used by one render at a time (the effect's buffer pool hands it out).

#include <cstddef>

#include <cuda_runtime.h>

#include "gpu/RenderBufferManagerCUDA.h"

struct SystemParameters;
struct AudioVisualizerData;

class RenderBufferManager {
  public:
    RenderBufferManager() = default;
    ~RenderBufferManager();
    RenderBufferManager(const RenderBufferManager&) = delete;
    RenderBufferManager& operator=(const RenderBufferManager&) = delete;

    // Makes the working set ready for width x height. The same size reuses
    // every allocation (only the pass count is updated); another size
    // releases and reallocates. False, with nothing left allocated, when the
    // allocation fails. dstImgBuffer only feeds the usage metrics.
    bool initializeCUDA(int width, int height, cudaStream_t stream, const void* dstImgBuffer, int totalPasses);

    // Ping-pong accessors (see the table above). On a manager that is not
    // initialised, or for a negative pass, they log an error and return 0 or
    // null.
    cudaTextureObject_t getInputTexture(int pass) const;
    cudaSurfaceObject_t getOutputSurface(int pass) const;
    float* getInputBuffer(int pass) const;
    float* getOutputBuffer(int pass) const;
    // The buffer the last of totalPasses passes writes.
    float* getFinalOutput(int totalPasses) const;

    // Copies the array the last of totalPasses passes wrote (A for an odd
    // count, B for an even one) into destination, width x height pixels,
    // rowBytes apart, with the copy kind the destination's memory needs.
    bool copyFinalArrayToBuffer(cudaStream_t stream, int totalPasses, void* destination, int width, int height,
                                int rowBytes);

    // The final-processing pass on outputBuffer (the manager's own arrays are
    // not used). Refused on a manager that is not initialised unless the
    // audio monitor is to be drawn.
    bool applyFinalProcessing(cudaStream_t stream, const SystemParameters* params, const void* sourceBuffer,
                              void* outputBuffer, int width, int height, int sourceRowBytes, int outputRowBytes,
                              const AudioVisualizerData* viz);

    // Releases the working set; the manager can be initialised again.
    void cleanup();

    bool isInitialized() const { return initialized; }
    int getWidth() const { return width; }
    int getHeight() const { return height; }
    int getTotalPasses() const { return totalPasses; }
    std::size_t getBufferBytes() const { return bufferBytes; }
    // The arrays and surfaces themselves, for a pass that borrows them as
    // scratch space between renders (the final pass).
    const RenderBufferManagerCUDA::WorkingSet& getWorkingSet() const { return set; }

  private:
    bool usable(int pass) const;

    int width = 0;
    int height = 0;
    int totalPasses = 0;
    std::size_t bufferBytes = 0;
    bool initialized = false;
    RenderBufferManagerCUDA::WorkingSet set;
};
