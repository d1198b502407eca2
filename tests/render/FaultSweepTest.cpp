// Every CUDA runtime call a run makes fails once, in turn, while ofxhost
// renders three frames of a test effect: for each runtime function with N
// calls in the run, N runs, the Nth call failing in the Nth. Whatever fails,
// the host survives; a frame either fails, telling the host why, or is the
// reference frame bit for bit; a single fault fails at most one frame, and
// the frame after a failed one renders. Frames that carry history
// (accumulation) may restart it after a failure or continue from the last
// frame that wrote it, never from the failed one.
//
// The calls are counted by the CPU runtime's call trace (CUDA_CPU_TRACE) in
// a run without faults, so every call of every frame is failed once,
// including the ones that fill caches kept for the instance's life.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "Process.h"
#include "cuda_cpu_testing.h"

using nlohmann::json;

namespace {

constexpr int kFrames = 3;

// One test effect and how it is driven.
struct Scene {
    explicit Scene(std::string bundlePath) : bundle(std::move(bundlePath)) {}
    std::string bundle;
    int size = 8;
    bool deviceImages = false;
    // Frames carry history: after a failure they may restart it.
    bool history = false;
    json setup = json::array();         // actions between create and the renders
    double times[kFrames] = {1, 2, 3};  // render times
    std::string home;                   // HOME of the run, when not empty
    // Reasons some failed frame of the sweep must have told the host.
    std::vector<std::string> reasons;
};

struct Frame {
    bool ok = false;
    std::string image;      // the output file's bytes when ok
    std::string status;     // what the render action returned
    std::string hostError;  // the host's own failure (with faults in its own runtime calls)
    std::string told;       // the error messages the plug-in posted
};

struct RunResult {
    int code = -1;
    bool traced = false;
    std::vector<Frame> frames;
    std::string stderrText;
};

// Runs the scene in dir with the given fault list (and the call trace written
// to countsPath when it is not empty).
RunResult runScene(const Scene& scene, const std::string& dir, const std::string& faults,
                   const std::string& countsPath) {
    std::filesystem::create_directories(dir);
    json actions = json::array({{{"action", "create"}}});
    for (const json& a : scene.setup) actions.push_back(a);
    for (int i = 0; i < kFrames; ++i) {
        const std::string out = dir + "/frame" + std::to_string(i) + ".exr";
        std::filesystem::remove(out);
        actions.push_back(
            {{"action", "render"}, {"time", scene.times[i]}, {"sequential", true}, {"mayFail", true}, {"output", out}});
    }
    actions.push_back({{"action", "destroy"}});
    const std::string script = dir + "/script.json";
    testsupport::writeFile(script, json{{"size", {scene.size, scene.size}},
                                        {"cuda", scene.deviceImages},
                                        {"inputs", {{"Source", "solid:0.25,0.5,0.75,1"}}},
                                        {"actions", actions}}
                                       .dump());
    std::vector<std::string> args;
    // A release call that fails leaves its object behind by definition: the
    // leak checker of sanitizer builds is told so (and only then).
    const bool failsARelease = faults.find("Free") != std::string::npos ||
                               faults.find("Destroy") != std::string::npos ||
                               faults.find("Unregister") != std::string::npos;
    if (failsARelease) args.push_back("LSAN_OPTIONS=detect_leaks=0");
    if (!faults.empty()) args.push_back("CUDA_CPU_FAULTS=" + faults);
    if (!countsPath.empty()) args.push_back("CUDA_CPU_TRACE=" + countsPath);
    if (!scene.home.empty()) args.push_back("HOME=" + scene.home);
    args.insert(args.end(), {OFXHOST_EXE, "run", scene.bundle, script});
    const testsupport::ProcessResult r = testsupport::runProgram("/usr/bin/env", args);

    RunResult run;
    run.code = r.code;
    run.stderrText = r.err;
    const json trace = json::parse(r.out, nullptr, false);
    if (!trace.is_object() || !trace.contains("actions")) return run;
    run.traced = true;
    for (const json& action : trace["actions"]) {
        if (action["action"] != "render") continue;
        Frame f;
        f.ok = action.value("ok", false);
        f.status = action.value("status", "");
        f.hostError = action.value("hostError", "");
        const std::string out = dir + "/frame" + std::to_string(run.frames.size()) + ".exr";
        if (f.ok) f.image = testsupport::readFile(out);
        for (const json& m : action.value("messages", json::array()))
            if (m.value("type", "") == "OfxMessageError") f.told += m.value("text", "");
        run.frames.push_back(f);
    }
    return run;
}

// The calls by name of the run's trace line ("cuda trace (process): ...;
// by name cudaMalloc 3, cudaFree 3"); the runtime writes one line per copy
// of it that unloads, so the largest count of each name is the run's.
std::map<std::string, int> readCounts(const std::string& path) {
    std::map<std::string, int> counts;
    std::istringstream lines(testsupport::readFile(path));
    std::string line;
    const std::string lead = "; by name ";
    while (std::getline(lines, line)) {
        const size_t at = line.find(lead);
        if (at == std::string::npos) continue;
        std::istringstream items(line.substr(at + lead.size()));
        std::string item;
        while (std::getline(items, item, ',')) {
            std::istringstream fields(item);
            std::string function;
            int calls = 0;
            if (fields >> function >> calls) counts[function] = std::max(counts[function], calls);
        }
    }
    return counts;
}

// Whether the runtime can fail calls of function: it arms a fault only for
// a name one of its fault points answers to. Asked of this process's own
// copy of the runtime, which makes no call before the fault is cleared.
bool hasFaultPoint(const std::string& function) {
    const bool known = cudaCpuInjectFault(function.c_str(), 1, cudaErrorMemoryAllocation, 1) == 0;
    cudaCpuClearFaults();
    return known;
}

// Checks one faulted run against the reference frames.
void checkRun(const Scene& scene, const std::vector<Frame>& reference, const std::string& fault, const RunResult& run) {
    SCOPED_TRACE(fault);
    // The host survived and reported every frame.
    ASSERT_TRUE(run.traced) << "exit " << run.code << ": " << run.stderrText.substr(0, 2000);
    EXPECT_EQ(run.code, 0) << run.stderrText.substr(0, 2000);
    ASSERT_EQ(run.frames.size(), static_cast<size_t>(kFrames));
    int failedAt = -1;
    for (int i = 0; i < kFrames; ++i) {
        const Frame& f = run.frames[i];
        // The host failed after the plug-in rendered (its own copy of the
        // output): the plug-in's frame counts as rendered, unseen.
        if (!f.ok && f.status == "kOfxStatOK") continue;
        if (!f.ok) {
            // The plug-in's first failure tells the host why (later ones of
            // the same reason need not repeat it); the host's own failures
            // say why themselves.
            if (failedAt < 0 && f.hostError.empty()) {
                EXPECT_NE(f.told.find("Render failed: "), std::string::npos)
                    << "frame " << i << " (" << f.status << ")";
            }
            if (failedAt < 0) failedAt = i;
            continue;
        }
        ASSERT_FALSE(f.image.empty()) << "frame " << i << " rendered but wrote no image";
        if (failedAt < 0 || !scene.history) {
            EXPECT_TRUE(f.image == reference[i].image) << "frame " << i << " is not the reference frame";
        } else {
            // History restarted, or kept from the last frame that wrote it.
            EXPECT_TRUE(f.image == reference[i - failedAt - 1].image || f.image == reference[i - 1].image)
                << "frame " << i << " after a failure at frame " << failedAt << " uses history it should not";
        }
    }
    // A single fault fails at most one frame: the next one renders.
    if (failedAt >= 0 && failedAt + 1 < kFrames) {
        EXPECT_TRUE(run.frames[failedAt + 1].ok) << "frame " << failedAt + 1;
    }
}

void sweep(const Scene& scene) {
    const std::string dir = testsupport::scratchDir();
    const std::string counts = dir + "/counts";
    std::filesystem::remove(counts);
    const RunResult clean = runScene(scene, dir + "/reference", "", counts);
    ASSERT_EQ(clean.code, 0) << clean.stderrText;
    ASSERT_EQ(clean.frames.size(), static_cast<size_t>(kFrames));
    for (const Frame& f : clean.frames) ASSERT_TRUE(f.ok && !f.image.empty());
    const std::map<std::string, int> calls = readCounts(counts);
    ASSERT_FALSE(calls.empty()) << "the runtime counted no calls";

    // The trace counts every call; only calls with a fault point can be made
    // to fail (the runtime refuses a fault list naming another).
    std::vector<std::string> faults;
    for (const auto& [function, n] : calls) {
        if (!hasFaultPoint(function)) continue;
        for (int k = 1; k <= n; ++k)
            faults.push_back(function + ":" + std::to_string(k) + ":cudaErrorMemoryAllocation");
    }
    ASSERT_FALSE(faults.empty()) << "no call of the run can be made to fail";

    std::string told;
    // Runs are independent processes: a few at a time.
    const size_t parallel = std::max(2u, std::thread::hardware_concurrency());
    for (size_t start = 0; start < faults.size(); start += parallel) {
        std::vector<std::future<RunResult>> batch;
        for (size_t k = start; k < faults.size() && k < start + parallel; ++k) {
            const std::string runDir = dir + "/run" + std::to_string(k - start);
            batch.push_back(std::async(std::launch::async, runScene, std::cref(scene), runDir, faults[k], ""));
        }
        for (size_t k = 0; k < batch.size(); ++k) {
            const RunResult run = batch[k].get();
            checkRun(scene, clean.frames, faults[start + k], run);
            for (const Frame& f : run.frames) told += f.told;
        }
        if (::testing::Test::HasFatalFailure()) return;
    }
    for (const std::string& reason : scene.reasons)
        EXPECT_NE(told.find(reason), std::string::npos) << "no failed frame said \"" << reason << "\"";
}

// A HOME with a stand-in analysis tool where the effect looks for it (so the
// audio controls exist) and an analysis file: RMS Energy ramps up, beats
// every half second.
std::string audioHome(const std::string& dir, std::string& analysis) {
    const std::string home = dir + "/home";
    const std::string tool = home + "/.config/corvanestudio/tools/corvane_audio";
    std::filesystem::create_directories(std::filesystem::path(tool).parent_path());
    testsupport::writeFile(tool, "#!/bin/sh\nexit 0\n");
    std::filesystem::permissions(tool, std::filesystem::perms::owner_all);
    json rows = json::array();
    for (int n = 0; n < 60; ++n) {
        std::vector<double> row(11, 0.0);
        row[1] = n / 100.0;
        rows.push_back(row);
    }
    analysis = dir + "/analysis.json";
    testsupport::writeFile(analysis, json{{"format", "corvane_studio_audio_analysis"},
                                          {"timing", {{"analysis_rate", 24.0}}},
                                          {"frames", rows},
                                          {"beat_times", {0.25, 0.5, 1.0}}}
                                         .dump());
    return home;
}

json setParam(const std::string& name, const json& value) {
    return {{"action", "setParam"}, {"name", name}, {"value", value}};
}

}  // namespace

TEST(FaultSweep, DiagnosticEffect) { sweep(Scene{DIAGNOSTIC_BUNDLE}); }

TEST(FaultSweep, AccumulationHistoryIsNeverTrustedAfterAFault) {
    Scene scene{RENDER_ACCUM_BUNDLE};
    scene.history = true;
    sweep(scene);
}

TEST(FaultSweep, AccumulationWithDeviceImages) {
    Scene scene{RENDER_ACCUM_BUNDLE};
    scene.history = true;
    scene.deviceImages = true;
    sweep(scene);
}

// Two effect executions of two pipelines, one repeated: every pass reads the
// previous one through the cached pipeline-output textures.
TEST(FaultSweep, MultiPassPipelines) {
    Scene scene{MULTIPASS_BUNDLE};
    scene.setup.push_back(setParam("iters", 2));
    scene.reasons = {"Render failed: Failed to create the texture of the effectOutput buffer: out of memory",
                     "Render failed: Failed to create the texture of the pipelineOutput_1 buffer: out of memory"};
    sweep(scene);
}

TEST(FaultSweep, DeviceBuffers) {
    Scene scene{RENDER_DEVBUF_BUNDLE};
    scene.reasons = {"Render failed: Failed to allocate device buffer 'byparam': out of memory"};
    sweep(scene);
}

TEST(FaultSweep, BundledResources) {
    Scene scene{INSTANCE_RESOURCES_BUNDLE};
    scene.reasons = {"Render failed: Bundled resource 'ramp' is not available: its array could not be allocated",
                     "Render failed: Bundled resource 'ramp_copy16' is not available: its pixels could not be uploaded",
                     "Render failed: Bundled resource 'ramp_copy3' is not available: its texture could not be created"};
    sweep(scene);
}

// Matte is left unconnected: the white default colour stands in.
TEST(FaultSweep, DefaultColours) {
    Scene scene{INSTANCE_PROBE_BUNDLE};
    scene.reasons = {"Render failed: Failed to create the default textures of unconnected inputs"};
    sweep(scene);
}

// Audio modulation with the monitor drawn over the dimmed effect.
TEST(FaultSweep, AudioWithTheMonitor) {
    std::string analysis;
    Scene scene{AUDIO_LIVE_BUNDLE};
    scene.size = 48;
    scene.home = audioHome(testsupport::scratchDir(), analysis);
    scene.setup = json::array({setParam("audio_file", analysis), setParam("audio_source_1", 2),
                               setParam("audio_show_monitor", true), setParam("audio_show_dimmed_effect", true)});
    scene.times[0] = 10;
    scene.times[1] = 11;
    scene.times[2] = 12;
    sweep(scene);
}

TEST(FaultSweep, AFaultListThatCannotBeReadStopsTheRun) {
    const std::string dir = testsupport::scratchDir();
    for (const char* faults :
         {"cudaMalloc", "cudaMalloc:0:cudaErrorMemoryAllocation", "cudaMalloc:1:NoSuchError", "cudaMalloc:1:12345"}) {
        const RunResult run = runScene(Scene{DIAGNOSTIC_BUNDLE}, dir, faults, "");
        EXPECT_EQ(run.code, 2) << faults;
        EXPECT_TRUE(run.frames.empty()) << faults;
    }
}
