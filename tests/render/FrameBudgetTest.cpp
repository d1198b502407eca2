// The per-frame budget of what a render asks of the CUDA runtime, counted by
// the runtime's call trace through ofxhost (render --timing with
// CUDA_CPU_TRACE): in steady frames no allocation or free, no device-wide
// synchronisation, at most one stream synchronisation, no more bytes into
// the device than the inputs the passes read, and one launch per pass. A
// GPU is asked the same; these are counts, not times.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "Process.h"

namespace {

constexpr int W = 64;
constexpr int H = 32;
constexpr long long FRAME_BYTES = (long long)W * H * 16;

struct FrameCounts {
    std::map<std::string, long long> totals;  // "launches", "stream syncs", ...
    long long hostToDevice = 0;               // host->device and host->array bytes
    std::string line;
};

struct TracedRun {
    int exitCode = -1;
    std::vector<FrameCounts> frames;  // one per frame, in order
    std::vector<std::string> probes;  // "X Y R G B A frame=T"
    std::string processSummary;       // what the runtime wrote at exit
};

FrameCounts parseCounts(const std::string& line) {
    FrameCounts c;
    c.line = line;
    static const std::regex item("(calls|launches|stream syncs|device syncs|event syncs|allocations|frees) (\\d+)");
    for (auto it = std::sregex_iterator(line.begin(), line.end(), item); it != std::sregex_iterator(); ++it)
        c.totals[(*it)[1]] = std::stoll((*it)[2]);
    static const std::regex bytes("host->(device|array) (\\d+)");
    for (auto it = std::sregex_iterator(line.begin(), line.end(), bytes); it != std::sregex_iterator(); ++it)
        c.hostToDevice += std::stoll((*it)[2]);
    return c;
}

// Renders frames 0 to frames - 1 through ofxhost with the trace on.
TracedRun render(const std::string& bundle, const std::vector<std::string>& args, int frames) {
    const std::string dir = testsupport::scratchDir();
    const std::string summary = dir + "/trace.txt";
    std::filesystem::remove(summary);
    std::vector<std::string> all = {"render",        bundle,
                                    "--size",        std::to_string(W) + "x" + std::to_string(H),
                                    "--frames",      "0:" + std::to_string(frames - 1),
                                    "--timing",      "--probe",
                                    "5,5",           "--output",
                                    dir + "/out.exr"};
    all.insert(all.end(), args.begin(), args.end());
    // This process's own runtime has loaded already: only the child sees it.
    setenv("CUDA_CPU_TRACE", summary.c_str(), 1);
    const testsupport::ProcessResult result = testsupport::runProgram(OFXHOST_EXE, all);
    unsetenv("CUDA_CPU_TRACE");
    TracedRun run;
    run.exitCode = result.code;
    std::istringstream probes(result.out);
    for (std::string line; std::getline(probes, line);) run.probes.push_back(line);
    std::istringstream err(result.err);
    static const std::regex cudaLine("^ofxhost: time [0-9.]+ cuda (.*)$");
    for (std::string line; std::getline(err, line);) {
        std::smatch m;
        if (std::regex_match(line, m, cudaLine)) run.frames.push_back(parseCounts(m[1]));
    }
    std::ifstream trace(summary);
    std::getline(trace, run.processSummary);
    return run;
}

// Checks the budget on every frame after the first (which creates what the
// later ones reuse).
void expectWithinBudget(const TracedRun& run, int frames, long long launches, long long maxHostToDevice) {
    ASSERT_EQ(run.exitCode, 0);
    ASSERT_EQ((int)run.frames.size(), frames) << "no 'cuda' line per frame: is the trace on?";
    for (int f = 1; f < frames; ++f) {
        const FrameCounts& c = run.frames[f];
        SCOPED_TRACE("frame " + std::to_string(f) + ": " + c.line);
        EXPECT_EQ(c.totals.at("allocations"), 0);
        EXPECT_EQ(c.totals.at("frees"), 0);
        EXPECT_EQ(c.totals.at("device syncs"), 0);
        EXPECT_EQ(c.totals.at("event syncs"), 0);
        EXPECT_LE(c.totals.at("stream syncs"), 1);
        EXPECT_EQ(c.totals.at("launches"), launches);
        EXPECT_LE(c.hostToDevice, maxHostToDevice);
    }
    EXPECT_EQ(run.processSummary.rfind("cuda trace (process): calls ", 0), 0u) << run.processSummary;
}

const std::vector<std::string> kDiagnosticInputs = {"--input",        "Source=chart", "--input",
                                                    "Matte=gradient", "--input",      "Aux2=checker"};

TEST(FrameBudget, DiagnosticEffectCopiesInOnlyTheInputsItsModeReads) {
    const struct {
        int mode;
        int inputsRead;
    } modes[] = {{0, 1}, {1, 1}, {2, 0}, {3, 1}, {4, 1}, {5, 1}, {6, 3}};
    for (const auto& m : modes) {
        for (const bool deviceImages : {false, true}) {
            SCOPED_TRACE("mode " + std::to_string(m.mode) + (deviceImages ? " --cuda" : ""));
            std::vector<std::string> args = kDiagnosticInputs;
            args.insert(args.end(), {"--param", "mode=" + std::to_string(m.mode)});
            if (deviceImages) args.push_back("--cuda");
            // Device-memory inputs are read where they are: nothing comes in.
            expectWithinBudget(render(DIAGNOSTIC_BUNDLE, args, 4), 4, 1, deviceImages ? 0 : m.inputsRead * FRAME_BYTES);
        }
    }
}

TEST(FrameBudget, MultiPassEffectWithHistoryStaysWithinBudgetAndKeepsItsHistory) {
    for (const bool deviceImages : {false, true}) {
        SCOPED_TRACE(deviceImages ? "--cuda" : "host memory");
        std::vector<std::string> args = {"--input", "Source=solid:0.25,0.5,0.75,1", "--input", "Matte=chart"};
        if (deviceImages) args.push_back("--cuda");
        const TracedRun run = render(RENDER_BUDGET_BUNDLE, args, 4);
        // Three passes; only Source comes in (the history is taken from the
        // device, not brought back from the host's output).
        expectWithinBudget(run, 4, 3, deviceImages ? 0 : FRAME_BYTES);
        // Red: 0.25 + 2, then the previous frame's red + 0.25 + 2.
        const std::vector<std::string> expected = {"5 5 2.25 0.5 0.75 1 frame=0", "5 5 4.5 0.5 0.75 1 frame=1",
                                                   "5 5 6.75 0.5 0.75 1 frame=2", "5 5 9 0.5 0.75 1 frame=3"};
        EXPECT_EQ(run.probes, expected);
    }
}

}  // namespace
