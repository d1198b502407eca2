// Frames of 1920x1080 rendered through a host in this process: the
// diagnostic effect (textures, kernel pass, copies into and out of CUDA
// arrays, final pass) against a plug-in that only copies Source to Output
// on the CPU. The ratio of the two per-frame times is the render path's
// overhead over the cheapest possible render.

#include <benchmark/benchmark.h>

#include <string>

#include "RenderTestHost.h"

namespace {

constexpr int WIDTH = 1920;
constexpr int HEIGHT = 1080;

void renderFrames(benchmark::State& state, const char* bundle, bool withMatte) {
    RenderTestHost host(bundle);
    if (!host.ok()) {
        state.SkipWithError(host.error.c_str());
        return;
    }
    auto instance = host.makeInstance(WIDTH, HEIGHT);
    if (!instance) {
        state.SkipWithError(host.error.c_str());
        return;
    }
    RenderTestHost::bindSolid(*instance, "Source", WIDTH, HEIGHT, {0.5f, 0.0f, 0.0f, 0.5f});
    if (withMatte) RenderTestHost::bindSolid(*instance, "Matte", WIDTH, HEIGHT, {0.25f, 0.5f, 0.75f, 0.25f});
    double time = 0.0;
    for (auto _ : state) {
        ofxhost::RenderOutcome out = renderFrame(*instance, time);
        time += 1.0;
        if (!out.result.ok()) {
            state.SkipWithError("render failed");
            break;
        }
        benchmark::DoNotOptimize(out.output.data());
    }
    state.SetItemsProcessed(state.iterations());
    instance->destroy();
}

void BM_DiagnosticFrame1080(benchmark::State& state) { renderFrames(state, DIAGNOSTIC_BUNDLE, true); }
void BM_CopyFrame1080(benchmark::State& state) { renderFrames(state, COPY_BUNDLE, false); }

BENCHMARK(BM_DiagnosticFrame1080)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_CopyFrame1080)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
