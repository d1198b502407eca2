#pragma once
// The frames an effect carries from one render into the next: one linear
// float RGBA buffer (with its texture) per accumulation buffer of the
// definition, whether they hold a frame kernels may trust, the time of that
// frame, and which buffers this frame's copy refreshes (the strobe gate).
//
// Touched only on the render thread under the render lock, or in
// construction and destruction.

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include <cuda_runtime.h>

#include "definition/XMLEffectDefinition.h"

class AccumulationHistory {
  public:
    using Defs = std::vector<XMLEffectDefinition::AccumulationBufferDef>;

    AccumulationHistory() = default;
    ~AccumulationHistory();
    AccumulationHistory(const AccumulationHistory&) = delete;
    AccumulationHistory& operator=(const AccumulationHistory&) = delete;

    // One zeroed buffer per definition at width x height, holding no frame
    // yet; kept as they are when the size is unchanged. Throws
    // std::runtime_error, with nothing left allocated, when one cannot be made.
    void ensure(const Defs& defs, int width, int height);
    // Frees every buffer; returns how many there were.
    std::size_t release();

    bool empty() const { return buffers.empty(); }
    std::size_t size() const { return buffers.size(); }
    bool sized(int width, int height) const { return width == bufferWidth && height == bufferHeight; }
    float* buffer(std::size_t i) const { return buffers[i]; }
    cudaTextureObject_t texture(std::size_t i) const { return textures[i]; }
    const std::string& name(std::size_t i) const { return names[i]; }

    bool valid() const { return historyValid; }
    double lastTime() const { return lastFrameTime; }
    // Kernels may read the history at time: it holds a frame, time is not
    // before that frame by more than tolerance, and time is past 0.
    bool readableAt(double time, double tolerance) const;
    // time lies before the last kept frame by more than tolerance.
    bool jumpedBack(double time, double tolerance) const;

    // Decides which buffers this frame's copy refreshes. A backward jump or
    // history not yet valid refreshes every buffer; otherwise a buffer with
    // a strobe parameter is refreshed only on frames that are a multiple of
    // that parameter's value (readInterval; values below 2 refresh always).
    // owner only labels the log lines.
    void gateCopies(const Defs& defs, double time, double tolerance,
                    const std::function<int(const std::string&)>& readInterval, const void* owner);
    bool refreshes(std::size_t i) const { return i >= strobeFlags.size() || strobeFlags[i]; }
    // Some buffer is refreshed this frame.
    bool anyRefreshed() const { return strobeState; }

    // The outcome of copying the frame at time into the history.
    void recordCopy(double time, bool ok);

  private:
    std::vector<float*> buffers;
    std::vector<cudaTextureObject_t> textures;
    std::vector<std::string> names;
    bool historyValid = false;
    int bufferWidth = 0;
    int bufferHeight = 0;
    double lastFrameTime = -1.0;
    std::vector<bool> strobeFlags;
    bool strobeState = true;
};
