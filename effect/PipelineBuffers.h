#pragma once
// The linear buffers that carry results between pipelines and between
// effect executions: one "effectOutput" buffer (the previous execution's
// result) and one output buffer per pipeline, each with a cached pitch-2D
// texture that kernels sample. Kept across frames while the frame size and
// pipeline count stay the same.
//
// Touched only on the render thread under the render lock, or in
// construction and destruction.

#include <cstddef>
#include <string>
#include <vector>

#include <cuda_runtime.h>

class PipelineBuffers {
  public:
    struct Released {
        bool effectOutput = false;
        std::size_t pipelineOutputs = 0;
    };

    PipelineBuffers() = default;
    ~PipelineBuffers();
    PipelineBuffers(const PipelineBuffers&) = delete;
    PipelineBuffers& operator=(const PipelineBuffers&) = delete;

    // Buffers for pipelineCount pipelines at width x height, each with its
    // texture. Throws std::runtime_error (and keeps nothing) when a buffer or
    // a texture cannot be made, so the next call starts over.
    void ensure(int width, int height, int pipelineCount);
    Released release();
    // Copies pipeline output pipelineIndex into effectOutput on stream and
    // waits for it; false (logged) for a bad index or a failed copy.
    bool copyToEffectOutput(int pipelineIndex, cudaStream_t stream);

    std::size_t pipelineCount() const { return outputBuffers.size(); }
    float* pipelineOutput(std::size_t k) const { return outputBuffers[k]; }
    cudaTextureObject_t effectOutputTexture() const { return effectTexture; }
    // Parallel to the pipeline outputs: entry N is buffer N's texture.
    const std::vector<cudaTextureObject_t>& pipelineOutputTextures() const { return outputTextures; }

  private:
    // Logs the failed texture creation, releases everything and throws.
    [[noreturn]] void failTexture(const std::string& name, cudaError_t err);

    float* effectBuffer = nullptr;
    cudaTextureObject_t effectTexture = 0;
    std::vector<float*> outputBuffers;
    std::vector<cudaTextureObject_t> outputTextures;
    int cachedWidth = 0;
    int cachedHeight = 0;
    int cachedPipelineCount = 0;
};
