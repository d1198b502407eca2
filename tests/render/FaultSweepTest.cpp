// Every CUDA runtime call fails once, in turn, while ofxhost renders three
// frames. Whatever fails, the host survives, a frame either fails with its
// reason or gives the right pixels, and the frame after a failed one renders
// correctly: history the failed frame did not write is never used as valid.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

using nlohmann::json;

namespace {

// Every function of the CPU runtime that has a fault point.
const char* const kRuntimeCalls[] = {
    "cudaArrayGetInfo",
    "cudaCreateSurfaceObject",
    "cudaCreateTextureObject",
    "cudaDestroySurfaceObject",
    "cudaDestroyTextureObject",
    "cudaDeviceSynchronize",
    "cudaEventCreate",
    "cudaEventCreateWithFlags",
    "cudaEventDestroy",
    "cudaEventElapsedTime",
    "cudaEventQuery",
    "cudaEventRecord",
    "cudaEventSynchronize",
    "cudaFree",
    "cudaFreeArray",
    "cudaGetDeviceCount",
    "cudaHostRegister",
    "cudaHostUnregister",
    "cudaLaunchKernel",
    "cudaMalloc",
    "cudaMallocArray",
    "cudaMemcpy",
    "cudaMemcpy2D",
    "cudaMemcpy2DAsync",
    "cudaMemcpy2DFromArray",
    "cudaMemcpy2DFromArrayAsync",
    "cudaMemcpy2DToArray",
    "cudaMemcpy2DToArrayAsync",
    "cudaMemcpyAsync",
    "cudaMemset",
    "cudaMemsetAsync",
    "cudaPointerGetAttributes",
    "cudaSetDevice",
    "cudaStreamCreate",
    "cudaStreamCreateWithFlags",
    "cudaStreamDestroy",
    "cudaStreamQuery",
    "cudaStreamSynchronize",
};

struct Frame {
    bool ok = false;
    json probe;  // [x, y, r, g, b, a] when ok
    std::string reason;
};

std::string scratch() {
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    const std::string dir = std::filesystem::temp_directory_path().string() + "/fault_sweep_" +
                            info->test_suite_name() + "_" + info->name();
    std::filesystem::create_directories(dir);
    return dir;
}

// Runs three sequential frames through ofxhost with the fault list armed.
std::vector<Frame> renderFrames(const std::string& bundle, const std::string& faults, bool deviceImages,
                                int& exitCode) {
    const std::string dir = scratch();
    const std::string script = dir + "/script.json";
    std::ofstream(script) << json{{"size", {8, 8}},
                                  {"cuda", deviceImages},
                                  {"inputs", {{"Source", "solid:0.25,0.5,0.75,1"}}},
                                  {"actions",
                                   {{{"action", "create"}},
                                    {{"action", "render"}, {"time", 0}, {"sequential", true}, {"probes", {{3, 3}}}},
                                    {{"action", "render"}, {"time", 1}, {"sequential", true}, {"probes", {{3, 3}}}},
                                    {{"action", "render"}, {"time", 2}, {"sequential", true}, {"probes", {{3, 3}}}},
                                    {{"action", "destroy"}}}}};
    // A release call that fails leaves its object behind by definition: the
    // leak checker of sanitizer builds is told so (and only then).
    const bool failsARelease = faults.find("Free") != std::string::npos ||
                               faults.find("Destroy") != std::string::npos ||
                               faults.find("Unregister") != std::string::npos;
    const std::string command = std::string(failsARelease ? "LSAN_OPTIONS=detect_leaks=0 " : "") + "CUDA_CPU_FAULTS='" +
                                faults + "' '" + OFXHOST_EXE + "' run '" + bundle + "' '" + script + "' 2>'" + dir +
                                "/stderr'";
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
        const int status = pclose(p);
        exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    std::vector<Frame> frames;
    const json trace = json::parse(out, nullptr, false);
    if (!trace.is_object()) return frames;
    for (const json& action : trace["actions"]) {
        if (action["action"] != "render") continue;
        Frame f;
        f.ok = action.value("ok", false);
        if (f.ok && action.contains("probes")) f.probe = action["probes"][0];
        f.reason = action.value("hostError", action.value("status", std::string()));
        frames.push_back(f);
    }
    return frames;
}

void sweep(const std::string& bundle, bool deviceImages) {
    int code = -1;
    const std::vector<Frame> reference = renderFrames(bundle, "", deviceImages, code);
    ASSERT_EQ(code, 0);
    ASSERT_EQ(reference.size(), 3u);
    for (const Frame& f : reference) ASSERT_TRUE(f.ok);

    for (const char* call : kRuntimeCalls) {
        SCOPED_TRACE(call);
        const std::vector<Frame> frames =
            renderFrames(bundle, std::string(call) + ":1:cudaErrorMemoryAllocation", deviceImages, code);
        // The host survived and reported every frame.
        ASSERT_TRUE(code == 0 || code == 2) << code;
        ASSERT_EQ(frames.size(), 3u);
        int failedAt = -1;
        for (int i = 0; i < 3; ++i) {
            const Frame& f = frames[i];
            if (!f.ok) {
                EXPECT_FALSE(f.reason.empty());
                if (failedAt < 0) failedAt = i;
                continue;
            }
            if (failedAt < 0) {
                // Before any failure: the reference pixels.
                EXPECT_EQ(f.probe, reference[i].probe) << "frame " << i;
            } else {
                // After a failure: history either restarted or kept from the
                // last frame that wrote it, never counting the failed frame.
                EXPECT_TRUE(f.probe == reference[i - failedAt - 1].probe || f.probe == reference[i - 1].probe)
                    << "frame " << i << " after a failure at frame " << failedAt << ": " << f.probe.dump();
            }
        }
        // A single fault fails at most one frame: the next one renders.
        if (failedAt >= 0 && failedAt < 2) {
            EXPECT_TRUE(frames[failedAt + 1].ok) << "frame " << failedAt + 1;
        }
        EXPECT_EQ(code, failedAt < 0 ? 0 : 2);
    }
}

}  // namespace

TEST(FaultSweep, DiagnosticEffectSurvivesEveryRuntimeFault) { sweep(DIAGNOSTIC_BUNDLE, false); }

TEST(FaultSweep, AccumulationHistoryIsNeverTrustedAfterAFault) {
    sweep(RENDER_ACCUM_BUNDLE, false);
    sweep(RENDER_ACCUM_BUNDLE, true);
}

TEST(FaultSweep, AFaultListThatCannotBeReadStopsTheRun) {
    for (const char* faults :
         {"cudaMalloc", "cudaMalloc:0:cudaErrorMemoryAllocation", "cudaMalloc:1:NoSuchError", "cudaMalloc:1:12345"}) {
        int code = -1;
        const std::vector<Frame> frames = renderFrames(DIAGNOSTIC_BUNDLE, faults, false, code);
        EXPECT_EQ(code, 2) << faults;
        EXPECT_TRUE(frames.empty()) << faults;
    }
}
