// The per-frame budget of what a render asks of the CUDA runtime, counted by
// the runtime's call trace through ofxhost (render --timing with
// CUDA_CPU_TRACE): in steady frames no allocation or free, no device-wide
// synchronisation, at most one stream synchronisation, no more bytes into
// the device than the inputs the passes read, and one launch per pass. A
// GPU is asked the same; these are counts, not times.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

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

std::string scratchDir() {
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    const std::string dir = std::filesystem::temp_directory_path().string() + "/frame_budget_" + info->name();
    std::filesystem::create_directories(dir);
    return dir;
}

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

TracedRun render(const std::string& bundle, const std::string& args, int frames) {
    const std::string dir = scratchDir();
    const std::string summary = dir + "/trace.txt";
    std::filesystem::remove(summary);
    const std::string command = "CUDA_CPU_TRACE='" + summary + "' '" + OFXHOST_EXE + "' render '" + bundle + "' " +
                                args + " --size " + std::to_string(W) + "x" + std::to_string(H) +
                                " --frames 0:" + std::to_string(frames - 1) + " --timing --probe 5,5 --output '" + dir +
                                "/out.exr' 2>'" + dir + "/stderr'";
    TracedRun run;
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
        const int status = pclose(p);
        run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    std::istringstream probes(out);
    for (std::string line; std::getline(probes, line);) run.probes.push_back(line);
    std::ifstream err(dir + "/stderr");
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

const std::string kDiagnosticInputs = "--input Source=chart --input Matte=gradient --input Aux2=checker";

TEST(FrameBudget, DiagnosticEffectCopiesInOnlyTheInputsItsModeReads) {
    const struct {
        int mode;
        int inputsRead;
    } modes[] = {{0, 1}, {1, 1}, {2, 0}, {3, 1}, {4, 1}, {5, 1}, {6, 3}};
    for (const auto& m : modes) {
        for (const bool deviceImages : {false, true}) {
            SCOPED_TRACE("mode " + std::to_string(m.mode) + (deviceImages ? " --cuda" : ""));
            const std::string args =
                kDiagnosticInputs + " --param mode=" + std::to_string(m.mode) + (deviceImages ? " --cuda" : "");
            // Device-memory inputs are read where they are: nothing comes in.
            expectWithinBudget(render(DIAGNOSTIC_BUNDLE, args, 4), 4, 1, deviceImages ? 0 : m.inputsRead * FRAME_BYTES);
        }
    }
}

TEST(FrameBudget, MultiPassEffectWithHistoryStaysWithinBudgetAndKeepsItsHistory) {
    for (const bool deviceImages : {false, true}) {
        SCOPED_TRACE(deviceImages ? "--cuda" : "host memory");
        const TracedRun run = render(
            RENDER_BUDGET_BUNDLE,
            std::string("--input Source=solid:0.25,0.5,0.75,1 --input Matte=chart") + (deviceImages ? " --cuda" : ""),
            4);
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
