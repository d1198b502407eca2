// One 1920x1080 frame of the diagnostic pass as the render path runs it:
// lookup, launcher, kernel on three input textures into the ping-pong
// array, synchronisation; and the copy of the result into host memory.

#include <benchmark/benchmark.h>

#include <cuda_runtime.h>

#include <vector>

#include "definition/XMLEffectDefinition.h"
#include "gpu/KernelParameters.h"
#include "gpu/KernelRegistry.h"
#include "gpu/RenderBufferManager.h"

// The launcher that the registry entry below refers to; this file only declares it.
KernelPassLauncherFn call_diagnostic_kernel_Pass;

namespace {
// One real entry followed by an all-null row; KERNEL_REGISTRY_SIZE below counts only the real one.
const KernelRegistryEntry kEntries[] = {{"diagnostic", &call_diagnostic_kernel_Pass, nullptr},
                                        {nullptr, nullptr, nullptr}};
}  // namespace

extern const KernelRegistryEntry* const KERNEL_REGISTRY = kEntries;
extern const std::size_t KERNEL_REGISTRY_SIZE = 1;

namespace {

constexpr int WIDTH = 1920;
constexpr int HEIGHT = 1080;
// 16 bytes per pixel, four 32-bit floats as in the channel format below: 1920 * 16 = 30 720 bytes
// a row, and 30 720 * 1080 = 33 177 600 bytes a frame.
constexpr std::size_t ROW_BYTES = WIDTH * 16;
constexpr std::size_t FRAME_BYTES = ROW_BYTES * HEIGHT;

struct Inputs {
    cudaArray_t arrays[3] = {};
    cudaTextureObject_t textures[3] = {};

    // Fills three float RGBA arrays with the same pattern, i mod 251 over 250 so every value lies
    // between 0 and 1, and wraps each in a texture read with normalised coordinates, linear
    // filtering and clamping at the edges.
    Inputs() {
        std::vector<float> pixels(static_cast<std::size_t>(WIDTH) * HEIGHT * 4);
        for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<float>(i % 251) / 250.0f;
        const cudaChannelFormatDesc desc = cudaCreateChannelDesc(32, 32, 32, 32, cudaChannelFormatKindFloat);
        cudaTextureDesc tex{};
        tex.addressMode[0] = tex.addressMode[1] = cudaAddressModeClamp;
        tex.filterMode = cudaFilterModeLinear;
        tex.readMode = cudaReadModeElementType;
        tex.normalizedCoords = 1;
        for (int i = 0; i < 3; ++i) {
            cudaMallocArray(&arrays[i], &desc, WIDTH, HEIGHT);
            cudaMemcpy2DToArray(arrays[i], 0, 0, pixels.data(), ROW_BYTES, ROW_BYTES, HEIGHT, cudaMemcpyHostToDevice);
            cudaResourceDesc res{};
            res.resType = cudaResourceTypeArray;
            res.res.array.array = arrays[i];
            cudaCreateTextureObject(&textures[i], &res, &tex, nullptr);
        }
    }
    // Each texture object is destroyed before the array it reads from.
    ~Inputs() {
        for (int i = 0; i < 3; ++i) {
            cudaDestroyTextureObject(textures[i]);
            cudaFreeArray(arrays[i]);
        }
    }
};

void BM_DiagnosticPass(benchmark::State& state) {
    XMLEffectDefinition definition;
    Inputs inputs;
    RenderBufferManager manager;
    // Skips the whole benchmark when the output surfaces cannot be set up, rather than timing a
    // pass without them.
    if (!manager.initializeCUDA(WIDTH, HEIGHT, nullptr, nullptr, 1)) {
        state.SkipWithError("buffer manager failed to initialise");
        return;
    }
    SystemParameters system = makeSystemParameters();
    system.width = WIDTH;
    system.height = HEIGHT;
    system.totalPasses = 1;
    const PipelineParameters pipeline{"bench", "1.0"};
    SourceConnections sources{};
    const char* names[3] = {"Source", "Matte", "Aux2"};
    for (int i = 0; i < 3; ++i)
        sources.addExternalInput(inputs.textures[i], true, names[i], 0, i == 0 ? 0 : 2, 0, 0, 4);
    AnimatedParameters animated{};
    // The benchmark's argument (0, 2, 5 or 6, named mode) goes into the first int parameter, with
    // intCount set to 1.
    animated.intParams[0] = static_cast<int>(state.range(0));
    animated.intCount = 1;
    animated.floatCount = 4;
    const BundledResources resources{};
    const DeviceBuffers buffers{};

    // All setup sits before the loop, so each iteration times one call of the pass alone.
    for (auto _ : state) {
        const bool ok = RunGenericCudaKernelPass(nullptr, system, pipeline, sources, animated, resources, buffers,
                                                 definition, "diagnostic.cu", 0, manager.getOutputSurface(0));
        if (!ok) state.SkipWithError("pass failed");
    }
    state.SetItemsProcessed(state.iterations() * WIDTH * HEIGHT);
    // Each iteration counts as one frame: 1920 * 1080 pixels and FRAME_BYTES bytes.
    state.SetBytesProcessed(state.iterations() * FRAME_BYTES);
}
// Wall time rather than the calling thread's CPU time, so work done off that thread is counted.
BENCHMARK(BM_DiagnosticPass)
    ->ArgName("mode")
    ->Arg(0)
    ->Arg(2)
    ->Arg(5)
    ->Arg(6)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_FinalCopyToHost(benchmark::State& state) {
    RenderBufferManager manager;
    if (!manager.initializeCUDA(WIDTH, HEIGHT, nullptr, nullptr, 1)) {
        state.SkipWithError("buffer manager failed to initialise");
        return;
    }
    std::vector<float> host(static_cast<std::size_t>(WIDTH) * HEIGHT * 4);
    for (auto _ : state) {
        // The pitch is ROW_BYTES because the host rows are tightly packed float RGBA.
        if (!manager.copyFinalArrayToBuffer(nullptr, 1, host.data(), WIDTH, HEIGHT, static_cast<int>(ROW_BYTES)))
            state.SkipWithError("copy failed");
        // Keeps the compiler from treating the written buffer as unused.
        benchmark::DoNotOptimize(host.data());
    }
    state.SetBytesProcessed(state.iterations() * FRAME_BYTES);
}
BENCHMARK(BM_FinalCopyToHost)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
