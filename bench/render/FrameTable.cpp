// The render path's cost table: each case as a ratio to a plain memcpy of
// one frame measured in the same round, medians over interleaved rounds.
// Absolute times on a shared machine are noise; the ratios are the figure.
//
//   build/bench/render/frame_table [--rounds N] [--frames N] [--only TEXT]
//
// --only keeps the cases whose name contains TEXT (for profiling one case).
//
// Cases (1920x1080 float RGBA, every input bound, the CPU runtime's worker
// threads): the diagnostic effect's render action in modes 0-5 and mode 6,
// with host memory and with device memory (a CUDA host); the diagnostic
// render action on one kernel thread (how the runtime's work scales to the
// second); the render action of a plain per-pixel invert plug-in (no CUDA:
// one loop over rows and pixels on the host's thread), the speed a
// per-pixel effect can have; the whole frame of the copy plug-in through
// the host (image setup, render action, output);
// the host's own per-frame work; images of at least one frame allocated per
// frame in steady state; and, from a child process, the peak memory of a 4K
// diagnostic render.

#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <malloc.h>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "RenderTestHost.h"
#include "cuda_cpu_testing.h"
#include "ofxImageEffect.h"

// ---- frame-sized allocations ------------------------------------------------------------------
// Every allocation in the process goes through these (the plug-in and the
// runtime included); those of at least one frame are counted.

namespace {
std::atomic<size_t> g_frameBytes{~size_t(0)};
std::atomic<long> g_frameAllocations{0};
inline void countAllocation(size_t n) {
    if (n >= g_frameBytes.load(std::memory_order_relaxed)) g_frameAllocations.fetch_add(1, std::memory_order_relaxed);
}
}  // namespace

extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);

void* malloc(size_t n) {
    countAllocation(n);
    return __libc_malloc(n);
}
void* calloc(size_t n, size_t size) {
    countAllocation(n * size);
    return __libc_calloc(n, size);
}
void* realloc(void* p, size_t n) {
    countAllocation(n);
    return __libc_realloc(p, n);
}
void* aligned_alloc(size_t alignment, size_t n) {
    countAllocation(n);
    return __libc_memalign(alignment, n);
}
int posix_memalign(void** out, size_t alignment, size_t n) {
    countAllocation(n);
    void* p = __libc_memalign(alignment, n);
    if (p == nullptr) return ENOMEM;
    *out = p;
    return 0;
}
}

namespace {

using Clock = std::chrono::steady_clock;

constexpr int WIDTH = 1920;
constexpr int HEIGHT = 1080;
constexpr size_t FRAME_BYTES = size_t(WIDTH) * HEIGHT * 16;

double secondsSince(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// CPU time of every thread of the process: the work done, whatever else
// the machine runs at the same time.
double processCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

// ---- the render action's own time ---------------------------------------------------------------
// The host calls the plug-in through its main entry; the bench puts a
// timing wrapper in front of it.

OfxPluginEntryPoint* g_realEntry = nullptr;
double g_actionSeconds = 0.0;
double g_actionCpuSeconds = 0.0;
long g_actionAllocations = 0;

OfxStatus timedEntry(const char* action, const void* handle, OfxPropertySetHandle in, OfxPropertySetHandle out) {
    if (std::strcmp(action, kOfxImageEffectActionRender) != 0) return g_realEntry(action, handle, in, out);
    const long allocations = g_frameAllocations.load();
    const double cpu = processCpuSeconds();
    const Clock::time_point start = Clock::now();
    const OfxStatus status = g_realEntry(action, handle, in, out);
    g_actionSeconds = secondsSince(start);
    g_actionCpuSeconds = processCpuSeconds() - cpu;
    g_actionAllocations = g_frameAllocations.load() - allocations;
    return status;
}

// One loaded bundle with one instance, all inputs bound, rendering frames.
class Renderer {
  public:
    Renderer(const char* bundle, bool deviceMemory, int width, int height, bool withAux) : width_(width) {
        ofxhost::HostOptions options;
        options.cuda = deviceMemory;
        host_ = std::make_unique<RenderTestHost>(bundle, options);
        if (!host_->ok()) {
            fail(host_->error);
            return;
        }
        instance_ = host_->makeInstance(width, height);
        if (!instance_) {
            fail(host_->error);
            return;
        }
        RenderTestHost::bindSolid(*instance_, "Source", width, height, {0.5f, 0.25f, 0.125f, 0.5f});
        if (withAux) {
            instance_->bindInput("Matte", std::make_shared<ofxhost::ImageBuffer>(ofxhost::makeGradient(width, height)));
            instance_->bindInput("Aux2", std::make_shared<ofxhost::ImageBuffer>(ofxhost::makeChart(width, height)));
        }
    }
    ~Renderer() {
        if (instance_) instance_->destroy();
    }
    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }
    bool setMode(int mode) { return host_->setParam(*instance_, "mode", std::to_string(mode)); }

    struct Frame {
        double whole = 0.0;     // the host's render call
        double action = 0.0;    // the plug-in's render action
        double wholeCpu = 0.0;  // the same two in CPU time of all threads
        double actionCpu = 0.0;
        long actionAllocations = 0;
        long wholeAllocations = 0;
    };
    // Renders one frame; false when it failed.
    bool render(Frame& f) {
        OfxPlugin* raw = host_->plugin->raw();
        g_realEntry = raw->mainEntry;
        raw->mainEntry = &timedEntry;
        const long allocations = g_frameAllocations.load();
        const double cpu = processCpuSeconds();
        const Clock::time_point start = Clock::now();
        ofxhost::RenderOutcome out = renderFrame(*instance_, time_);
        f.whole = secondsSince(start);
        f.wholeCpu = processCpuSeconds() - cpu;
        f.actionCpu = g_actionCpuSeconds;
        f.wholeAllocations = g_frameAllocations.load() - allocations;
        raw->mainEntry = g_realEntry;
        f.action = g_actionSeconds;
        f.actionAllocations = g_actionAllocations;
        time_ += 1.0;
        return out.result.ok() && out.error.empty() && out.output.width() == width_;
    }

  private:
    void fail(const std::string& e) { error_ = e.empty() ? "failed" : e; }
    std::unique_ptr<RenderTestHost> host_;
    std::unique_ptr<ofxhost::Instance> instance_;
    std::string error_;
    double time_ = 0.0;
    int width_;
};

// Median of three memcpys of one frame between two touched buffers, in wall
// and in CPU time.
std::pair<double, double> memcpySeconds(std::vector<unsigned char>& a, std::vector<unsigned char>& b) {
    std::vector<double> t, c;
    for (int i = 0; i < 3; ++i) {
        const double cpu = processCpuSeconds();
        const Clock::time_point start = Clock::now();
        std::memcpy(b.data(), a.data(), a.size());
        t.push_back(secondsSince(start));
        c.push_back(processCpuSeconds() - cpu);
        std::swap(a, b);
    }
    return {median(t), median(c)};
}

struct Row {
    std::string name;
    std::vector<double> ratios;     // one per round
    std::vector<double> cpuRatios;  // the same in CPU time
    long allocations = -1;          // steady-state frame allocations per frame, -1 when not counted
};

struct Case {
    const char* name;
    Renderer* renderer;
    std::vector<int> modes;  // empty: the effect has no mode parameter
    enum Figure { Action, Whole, HostOnly } figure;
    int kernelThreads = 0;  // host threads kernels and copies may use; 0: all
};

int peakMemoryChild(const char* self) {
    const std::string command = std::string(self) + " --peak-4k";
    FILE* p = popen(command.c_str(), "r");
    if (!p) return -1;
    char line[256] = {};
    std::string text;
    while (std::fgets(line, sizeof line, p)) text += line;
    pclose(p);
    std::fputs(text.c_str(), stdout);
    return 0;
}

// Child: the diagnostic effect at 3840x2160, three inputs, mode 6, a few
// frames; prints the peak resident size beyond what the process held before
// the bundle was loaded, in frames of that size.
int peakMemory4k() {
    constexpr int W = 3840, H = 2160;
    const double frame = double(W) * H * 16;
    struct rusage before {};
    getrusage(RUSAGE_SELF, &before);
    long long deviceBytes = 0;
    long long residentBytes = 0;
    {
        // The host's own images: three inputs, the output, and the copies it
        // hands the plug-in.
        Renderer r(DIAGNOSTIC_BUNDLE, false, W, H, true);
        if (!r.ok() || !r.setMode(6)) {
            std::printf("peak memory at 4K: %s\n", r.error().c_str());
            return 1;
        }
        Renderer::Frame f;
        for (int i = 0; i < 3; ++i)
            if (!r.render(f)) return 1;
        // What the plug-in keeps between frames: its arrays and device buffers.
        const cuda_cpu::LiveCounts live = cuda_cpu::liveCounts();
        deviceBytes = live.bytes;
        residentBytes = live.residentBytes;
    }
    struct rusage after {};
    getrusage(RUSAGE_SELF, &after);
    const double peak = double(after.ru_maxrss - before.ru_maxrss) * 1024.0;
    std::printf(
        "| Peak memory at 4K, diagnostic mode 6, whole process (host images included) | %.1f frames (%.0f MB) |\n",
        peak / frame, peak / 1048576.0);
    std::printf(
        "| Device memory the diagnostic effect holds between 4K frames (arrays, buffers) | %.1f frames (%.0f MB) "
        "|\n",
        double(deviceBytes) / frame, double(deviceBytes) / 1048576.0);
    std::printf("| Of that device memory, pages ever written (resident) | %.1f frames (%.0f MB) |\n",
                double(residentBytes) / frame, double(residentBytes) / 1048576.0);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--peak-4k") == 0) return peakMemory4k();
    int rounds = 7;
    int frames = 3;
    std::string only;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--rounds") == 0) rounds = std::max(1, std::atoi(argv[i + 1]));
        if (std::strcmp(argv[i], "--frames") == 0) frames = std::max(1, std::atoi(argv[i + 1]));
        if (std::strcmp(argv[i], "--only") == 0) only = argv[i + 1];
    }

    Renderer hostMemory(DIAGNOSTIC_BUNDLE, false, WIDTH, HEIGHT, true);
    Renderer deviceMemory(DIAGNOSTIC_BUNDLE, true, WIDTH, HEIGHT, true);
    Renderer copy(COPY_BUNDLE, false, WIDTH, HEIGHT, false);
    Renderer invert(INVERT_BUNDLE, false, WIDTH, HEIGHT, false);
    for (const Renderer* r : {&hostMemory, &deviceMemory, &copy, &invert})
        if (!r->ok()) {
            std::fprintf(stderr, "frame_table: %s\n", r->error().c_str());
            return 1;
        }

    const std::vector<int> modes05 = {0, 1, 2, 3, 4, 5};
    const Case all[] = {
        {"Diagnostic modes 0-5, render action", &hostMemory, modes05, Case::Action},
        {"Diagnostic modes 0-5, render action, one kernel thread", &hostMemory, modes05, Case::Action, 1},
        {"Invert plug-in (plain C, per pixel, no CUDA), render action", &invert, {}, Case::Action},
        {"Diagnostic mode 6, render action", &hostMemory, {6}, Case::Action},
        {"Diagnostic modes 0-5, render action, device memory (--cuda)", &deviceMemory, modes05, Case::Action},
        {"Diagnostic mode 6, render action, device memory (--cuda)", &deviceMemory, {6}, Case::Action},
        {"Copy plug-in through the host, whole frame", &copy, {}, Case::Whole},
        {"Copy plug-in, render action only", &copy, {}, Case::Action},
        {"Host per-frame work around the copy plug-in (no output file)", &copy, {}, Case::HostOnly},
        {"Host per-frame work around the diagnostic effect", &hostMemory, {0}, Case::HostOnly},
    };
    std::vector<Case> cases;
    for (const Case& c : all)
        if (std::string(c.name).find(only) != std::string::npos) cases.push_back(c);
    std::vector<Row> rows;
    for (const Case& c : cases) rows.push_back(Row{c.name, {}, {}, -1});

    std::vector<unsigned char> a(FRAME_BYTES, 1), b(FRAME_BYTES, 2);
    // Warm-up: every instance allocates its working set on its first frames.
    for (const Case& c : cases) {
        Renderer::Frame f;
        for (int m : c.modes.empty() ? std::vector<int>{-1} : c.modes) {
            if (m >= 0) c.renderer->setMode(m);
            for (int i = 0; i < 2; ++i) c.renderer->render(f);
        }
    }
    g_frameBytes = FRAME_BYTES;

    std::vector<double> memcpyTimes;
    for (int round = 0; round < rounds; ++round) {
        for (size_t k = 0; k < cases.size(); ++k) {
            const Case& c = cases[k];
            const auto [reference, cpuReference] = memcpySeconds(a, b);
            memcpyTimes.push_back(reference);
            cudaCpuLimitThreads(c.kernelThreads);
            double total = 0.0;
            double cpuTotal = 0.0;
            int count = 0;
            long allocations = 0;
            for (int m : c.modes.empty() ? std::vector<int>{-1} : c.modes) {
                if (m >= 0 && !c.renderer->setMode(m)) return 1;
                for (int i = 0; i < frames; ++i) {
                    Renderer::Frame f;
                    if (!c.renderer->render(f)) {
                        std::fprintf(stderr, "frame_table: %s: a frame failed\n", c.name);
                        return 1;
                    }
                    total += c.figure == Case::Action  ? f.action
                             : c.figure == Case::Whole ? f.whole
                                                       : f.whole - f.action;
                    cpuTotal += c.figure == Case::Action  ? f.actionCpu
                                : c.figure == Case::Whole ? f.wholeCpu
                                                          : f.wholeCpu - f.actionCpu;
                    allocations =
                        std::max(allocations, c.figure == Case::Action ? f.actionAllocations : f.wholeAllocations);
                    ++count;
                }
            }
            cudaCpuLimitThreads(0);
            rows[k].ratios.push_back(total / count / reference);
            rows[k].cpuRatios.push_back(cpuTotal / count / cpuReference);
            rows[k].allocations = std::max(rows[k].allocations, allocations);
        }
    }

    const char* threads = std::getenv("CUDA_CPU_THREADS");
    std::printf(
        "1920x1080 RGBA float, %d rounds x %d frames, kernel threads: %s, memcpy of one frame (%zu MB): "
        "median %.2f ms\n\n",
        rounds, frames, threads ? threads : std::to_string(std::thread::hardware_concurrency()).c_str(),
        FRAME_BYTES >> 20, median(memcpyTimes) * 1e3);
    std::printf(
        "| Case | memcpys per frame, wall (median, range) | in CPU time of all threads (median) | "
        "frame-sized allocations per frame |\n|---|---|---|---|\n");
    for (const Row& r : rows) {
        const double lo = *std::min_element(r.ratios.begin(), r.ratios.end());
        const double hi = *std::max_element(r.ratios.begin(), r.ratios.end());
        std::printf("| %s | %.2f (%.2f-%.2f) | %.2f | %ld |\n", r.name.c_str(), median(r.ratios), lo, hi,
                    median(r.cpuRatios), r.allocations);
    }
    // Two figures that compare rows of the same rounds: the speed-up of the
    // second kernel thread, and the render action against the plain plug-in.
    const auto rowNamed = [&rows](const char* name) -> const Row* {
        for (const Row& r : rows)
            if (r.name == name) return &r;
        return nullptr;
    };
    const auto printQuotient = [](const char* what, const Row* num, const Row* den) {
        if (num == nullptr || den == nullptr) return;
        std::vector<double> q;
        for (size_t i = 0; i < num->ratios.size(); ++i) q.push_back(num->ratios[i] / den->ratios[i]);
        std::printf("| %s | %.2f (%.2f-%.2f) | |\n", what, median(q), *std::min_element(q.begin(), q.end()),
                    *std::max_element(q.begin(), q.end()));
    };
    const Row* twoThreads = rowNamed("Diagnostic modes 0-5, render action");
    std::printf("\n| Quotient, per round | median (range) | |\n|---|---|---|\n");
    printQuotient("Second kernel thread's speed-up, modes 0-5 (one thread / all)",
                  rowNamed("Diagnostic modes 0-5, render action, one kernel thread"), twoThreads);
    printQuotient("Modes 0-5 over the invert plug-in", twoThreads,
                  rowNamed("Invert plug-in (plain C, per pixel, no CUDA), render action"));
    std::fflush(stdout);
    return only.empty() ? peakMemoryChild(argv[0]) : 0;
}
