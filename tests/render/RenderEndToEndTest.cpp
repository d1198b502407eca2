// Frames rendered through a host in this process, exactly as an OpenFX host
// renders them: the diagnostic effect in every mode on host and device
// memory, failures reported to the host, concurrent renders, and the
// pipelines, accumulation and device buffers of the render test effects.
// Every scenario ends with no live object left in the CUDA runtime.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <atomic>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "RenderTestHost.h"
#include "host/ActionCall.h"
#include "host/Objects.h"
#include "ofxGPURender.h"
#include "ofxImageEffect.h"
#include "cuda_cpu_testing.h"

namespace {

using ofxhost::Pixel;

// Bundle path of the diagnostic effect, given to the build as DIAGNOSTIC_BUNDLE; the
// DiagnosticRender tests load it through this name.
const char* const DIAGNOSTIC = DIAGNOSTIC_BUNDLE;
// SOURCE carries alpha 0.5, so modes that keep the source alpha (mode 2 below) can be told apart
// from those that write alpha 1.
const Pixel SOURCE{0.5f, 0.0f, 0.0f, 0.5f};
const Pixel MATTE{0.25f, 0.5f, 0.75f, 0.25f};
const Pixel WHITE{1.0f, 1.0f, 1.0f, 1.0f};

// Compares the raw bytes, so two floats match only when their bits match: 0.0 and -0.0 count as
// different, and no tolerance is applied.
bool samePixel(const Pixel& a, const Pixel& b) { return std::memcmp(&a, &b, sizeof(Pixel)) == 0; }

// std::to_string prints six decimals, so a failure message can show two pixels alike that
// samePixel still rejects.
std::string show(const Pixel& p) {
    return "(" + std::to_string(p.r) + ", " + std::to_string(p.g) + ", " + std::to_string(p.b) + ", " +
           std::to_string(p.a) + ")";
}

// Every pixel of image equals expected, bit for bit.
::testing::AssertionResult everyPixelIs(const ofxhost::ImageBuffer& image, const Pixel& expected) {
    // An empty buffer fails at once, so a render that produced nothing is never reported as a
    // match over zero pixels.
    if (image.empty()) return ::testing::AssertionFailure() << "no output image";
    // Scans row by row and stops at the first mismatch, so only that pixel is reported.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (!samePixel(image.at(x, y), expected))
                return ::testing::AssertionFailure() << "pixel " << x << "," << y << " is " << show(image.at(x, y))
                                                     << ", expected " << show(expected);
    return ::testing::AssertionSuccess();
}

// Compares only the width * 16 bytes of pixels in each row (four floats each), reached through
// row(y), so any padding after a row is ignored; this lets a padded layout match an unpadded
// reference.
bool sameBytes(const ofxhost::ImageBuffer& a, const ofxhost::ImageBuffer& b) {
    // Different sizes can never hold the same image, and checking first keeps the row loop inside
    // both buffers.
    if (a.width() != b.width() || a.height() != b.height()) return false;
    for (int y = 0; y < a.height(); ++y)
        if (std::memcmp(a.row(y), b.row(y), (size_t)a.width() * 16) != 0) return false;
    return true;
}

// Compares the CPU runtime's live objects with those at construction.
class NoLeaks : public ::testing::Test {
  protected:
    // Snapshot of every kind of live object in the CPU runtime before the test body runs.
    void SetUp() override { before = cuda_cpu::liveCounts(); }
    // Each kind is compared on its own, so a leaked stream is reported separately from a leaked
    // allocation; bytes catches a leak that frees and reallocates at another size.
    void TearDown() override {
        const cuda_cpu::LiveCounts after = cuda_cpu::liveCounts();
        EXPECT_EQ(after.allocations, before.allocations);
        EXPECT_EQ(after.arrays, before.arrays);
        EXPECT_EQ(after.textures, before.textures);
        EXPECT_EQ(after.surfaces, before.surfaces);
        EXPECT_EQ(after.streams, before.streams);
        EXPECT_EQ(after.events, before.events);
        EXPECT_EQ(after.bytes, before.bytes);
    }
    // Value-initialised so a failed SetUp still leaves counts to compare against.
    cuda_cpu::LiveCounts before{};
};

// One way the host lays out images: label goes into the SCOPED_TRACE, cuda asks for device memory,
// rowPadding is passed as the layout's row padding.
struct HostConfig {
    const char* label;
    bool cuda;
    int rowPadding;
};

// Only these two fields are set; every other HostOptions field keeps its default.
ofxhost::HostOptions optionsFor(const HostConfig& c) {
    ofxhost::HostOptions o;
    o.cuda = c.cuda;
    o.layout.rowPadding = c.rowPadding;
    return o;
}

// ---- the diagnostic effect -------------------------------------------------------

using DiagnosticRender = NoLeaks;

// Renders each mode at two sizes on three layouts and checks that every layout yields the same
// bytes as the host-memory reference.
TEST_F(DiagnosticRender, EveryModeOnEveryPixelOnHostAndDeviceMemory) {
    struct Mode {
        int mode;
        Pixel expected;
        Pixel withoutMatte;
    };
    // Modes 1 and 4 read Matte: with it unbound they yield WHITE, while the other modes give the
    // same pixel either way.
    const Mode modes[] = {
        {0, {0.5f, 0.0f, 0.0f, 1.0f}, {0.5f, 0.0f, 0.0f, 1.0f}},
        {1, {0.25f, 0.5f, 0.75f, 1.0f}, WHITE},
        {2, {0.5f, 0.0f, 0.0f, 0.5f}, {0.5f, 0.0f, 0.0f, 0.5f}},
        {3, {0.5f, 0.5f, 0.5f, 1.0f}, {0.5f, 0.5f, 0.5f, 1.0f}},
        {4, {0.25f, 0.25f, 0.25f, 1.0f}, WHITE},
    };
    // configs[0] must stay the reference layout: the inner loop stores its outputs and compares
    // every later config against them.
    const HostConfig configs[] = {{"host memory", false, 0}, {"device memory", true, 0}, {"padded rows", false, 48}};
    // An odd small size and a full HD frame, so edge handling and large images are both covered.
    struct Size {
        int w, h;
    } sizes[] = {{37, 23}, {1920, 1080}};

    // The reference is rebuilt for each size, since outputs of different sizes cannot be compared.
    for (const Size& size : sizes) {
        std::vector<ofxhost::ImageBuffer> reference;
        for (const HostConfig& config : configs) {
            SCOPED_TRACE(std::string(config.label) + " " + std::to_string(size.w) + "x" + std::to_string(size.h));
            // A fresh host per config, so the memory and layout options apply from loading onwards
            // and nothing carries over between configs.
            RenderTestHost host(DIAGNOSTIC, optionsFor(config));
            ASSERT_TRUE(host.ok()) << host.error;
            auto instance = host.makeInstance(size.w, size.h);
            ASSERT_TRUE(instance) << host.error;
            ASSERT_TRUE(RenderTestHost::bindSolid(*instance, "Source", size.w, size.h, SOURCE));
            ASSERT_TRUE(RenderTestHost::bindSolid(*instance, "Matte", size.w, size.h, MATTE));
            // Aux2 is bound to nothing; modes 0 to 4 must still render.
            ASSERT_TRUE(instance->bindInput("Aux2", nullptr));
            for (const Mode& m : modes) {
                SCOPED_TRACE("mode " + std::to_string(m.mode));
                // Parameters are set as strings; a failed set stops this config with the host's
                // error.
                ASSERT_TRUE(host.setParam(*instance, "mode", std::to_string(m.mode))) << host.error;
                ofxhost::RenderOutcome out = renderFrame(*instance);
                ASSERT_TRUE(out.result.ok()) << out.result.error << out.error;
                EXPECT_TRUE(everyPixelIs(out.output, m.expected));
                // The same bytes whatever memory or row layout the host uses.
                if (&config == &configs[0]) {
                    // Outputs are stored in mode order, so reference[i] belongs to modes[i].
                    reference.push_back(std::move(out.output));
                } else {
                    // &m - modes is the index of the current mode in the array, matching the order
                    // in which the reference was filled.
                    EXPECT_TRUE(sameBytes(reference[&m - modes], out.output));
                }
            }
            // Unbinding Matte on the same instance checks that a rebind between renders takes
            // effect.
            ASSERT_TRUE(instance->bindInput("Matte", nullptr));
            for (const Mode& m : modes) {
                ASSERT_TRUE(host.setParam(*instance, "mode", std::to_string(m.mode)));
                ofxhost::RenderOutcome out = renderFrame(*instance);
                ASSERT_TRUE(out.result.ok());
                EXPECT_TRUE(everyPixelIs(out.output, m.withoutMatte)) << "mode " << m.mode << " without Matte";
            }
            // Destroying each instance before the next config lets the NoLeaks teardown see every
            // runtime object released.
            EXPECT_TRUE(instance->destroy().ok());
        }
    }
}

// Mode 6 splits the 5x4 frame: columns 0 and 1 show the source with alpha 1, and the right-hand
// columns show the Aux2 branch in rows 0 and 1 and the Matte branch in rows 2 and 3.
TEST_F(DiagnosticRender, SplitRoutingDemoWithRowZeroAtTheBottom) {
    RenderTestHost host(DIAGNOSTIC);
    ASSERT_TRUE(host.ok()) << host.error;
    auto instance = host.makeInstance(5, 4);
    ASSERT_TRUE(instance) << host.error;
    ASSERT_TRUE(RenderTestHost::bindSolid(*instance, "Source", 5, 4, SOURCE));
    ASSERT_TRUE(RenderTestHost::bindSolid(*instance, "Matte", 5, 4, MATTE));
    ASSERT_TRUE(RenderTestHost::bindSolid(*instance, "Aux2", 5, 4, {0.5f, 0.75f, 0.25f, 1.0f}));
    ASSERT_TRUE(host.setParam(*instance, "mode", "6"));
    ofxhost::RenderOutcome out = renderFrame(*instance);
    ASSERT_TRUE(out.result.ok()) << out.result.error;
    const Pixel source{0.5f, 0.0f, 0.0f, 1.0f};
    // Aux2 branch of (0.5, 0.75, 0.25): red and green scaled by 0.2 give (0.1, 0.15, 0.25, 1).
    const Pixel aux2{0.2f * 0.5f, 0.2f * 0.75f, 0.25f, 1.0f};
    // Matte branch of (0.25, 0.5, 0.75): red and blue scaled by 0.2 give (0.05, 0.5, 0.15, 1).
    const Pixel matte{0.2f * 0.25f, 0.5f, 0.2f * 0.75f, 1.0f};
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x) {
            // x < 2 selects the source columns; for x from 2 to 4, y < 2 picks the Aux2 rows, so
            // row zero is the first row of the buffer.
            const Pixel expected = x < 2 ? source : (y < 2 ? aux2 : matte);
            EXPECT_TRUE(samePixel(out.output.at(x, y), expected))
                << x << "," << y << ": " << show(out.output.at(x, y)) << " expected " << show(expected);
        }
    EXPECT_TRUE(instance->destroy().ok());
}

// Mode 2 with an injected colour and Blend mixes the two; Blend 0 must return the source bit for
// bit.
TEST_F(DiagnosticRender, GlobalBlendMixesWithTheSource) {
    RenderTestHost host(DIAGNOSTIC);
    ASSERT_TRUE(host.ok()) << host.error;
    auto instance = host.makeInstance(9, 7);
    ASSERT_TRUE(instance) << host.error;
    const Pixel source{0.5f, 0.25f, 1.0f, 0.5f};
    ASSERT_TRUE(RenderTestHost::bindSolid(*instance, "Source", 9, 7, source));
    for (const auto& kv :
         {std::make_pair("mode", "2"), std::make_pair("inject_r", "1"), std::make_pair("inject_g", "0"),
          std::make_pair("inject_b", "0.5"), std::make_pair("inject_a", "1"), std::make_pair("Blend", "0.25")})
        ASSERT_TRUE(host.setParam(*instance, kv.first, kv.second)) << host.error;
    ofxhost::RenderOutcome out = renderFrame(*instance);
    ASSERT_TRUE(out.result.ok()) << out.result.error;
    // Each channel is source * 0.75 + inject * 0.25: red 0.5 * 0.75 + 1 * 0.25 = 0.625, green
    // 0.1875, blue 0.75 * 0.75 + 0.5 * 0.25 = 0.875, alpha 0.625.
    EXPECT_TRUE(everyPixelIs(out.output, {0.625f, 0.1875f, 0.875f, 0.625f}));

    ASSERT_TRUE(host.setParam(*instance, "Blend", "0"));
    out = renderFrame(*instance);
    ASSERT_TRUE(out.result.ok());
    // Blend 0 gives the source unchanged, its alpha of 0.5 included, and not the mode's output.
    EXPECT_TRUE(everyPixelIs(out.output, source));
    EXPECT_TRUE(instance->destroy().ok());
}

TEST_F(DiagnosticRender, MissingSourceFailsTheFrameAndTheNextOneRenders) {
    // Name of the log the plug-in writes; the path is resolved through pluginLogPath.
    const std::string log = pluginLogPath("alpha_diagnostic_v0_3");
    RenderTestHost host(DIAGNOSTIC);
    ASSERT_TRUE(host.ok()) << host.error;
    auto instance = host.makeInstance(6, 4);
    ASSERT_TRUE(instance) << host.error;
    ASSERT_TRUE(instance->bindInput("Source", nullptr));
    // The log length before the render marks where this test's lines begin, so messages from
    // earlier tests are not matched.
    const size_t logSize = readTextFile(log).size();
    ofxhost::RenderOutcome failed = renderFrame(*instance, 3.0);
    EXPECT_FALSE(failed.result.ok());
    const std::string text = readTextFile(log);
    // If the log is shorter than before, it was rewritten, and the whole text is searched instead.
    const std::string fresh = text.size() >= logSize ? text.substr(logSize) : text;
    const size_t first =
        fresh.find("fetchImage returned NULL for required input 'Source' at time 3.000000 — aborting render");
    const size_t second = fresh.find("ERROR in setupAndProcess: Failed to fetch input image: Source");
    EXPECT_NE(first, std::string::npos) << fresh;
    EXPECT_NE(second, std::string::npos) << fresh;
    // The fetch failure must be logged before the setupAndProcess error it causes.
    EXPECT_LT(first, second);

    // Binding Source and rendering at the same time 3.0 shows that the failed frame left no state
    // behind.
    ASSERT_TRUE(RenderTestHost::bindSolid(*instance, "Source", 6, 4, SOURCE));
    ofxhost::RenderOutcome ok = renderFrame(*instance, 3.0);
    ASSERT_TRUE(ok.result.ok()) << ok.result.error;
    EXPECT_TRUE(everyPixelIs(ok.output, {0.5f, 0.0f, 0.0f, 1.0f}));
    EXPECT_TRUE(instance->destroy().ok());
}

TEST_F(DiagnosticRender, PaddedRowsLogTheStrideWarning) {
    const std::string log = pluginLogPath("alpha_diagnostic_v0_3");
    // 32 bytes of row padding make the image stride differ from its packed width, which the
    // plug-in is expected to log.
    RenderTestHost host(DIAGNOSTIC, optionsFor({"padded", false, 32}));
    ASSERT_TRUE(host.ok()) << host.error;
    auto instance = host.makeInstance(7, 3);
    ASSERT_TRUE(instance) << host.error;
    ASSERT_TRUE(RenderTestHost::bindSolid(*instance, "Source", 7, 3, SOURCE));
    const size_t logSize = readTextFile(log).size();
    ofxhost::RenderOutcome out = renderFrame(*instance);
    ASSERT_TRUE(out.result.ok()) << out.result.error;
    EXPECT_TRUE(everyPixelIs(out.output, {0.5f, 0.0f, 0.0f, 1.0f}));
    const std::string text = readTextFile(log);
    // Searches from the earlier log length, or from the start if the log did not grow past it.
    EXPECT_NE(text.find("ROW STRIDE MISMATCH DETECTED", logSize < text.size() ? logSize : 0), std::string::npos);
    EXPECT_TRUE(instance->destroy().ok());
}

TEST_F(DiagnosticRender, TwoThreadsRenderingOneInstance) {
    const std::string log = pluginLogPath("alpha_diagnostic_v0_3");
    // A small frame: the host prepares images one render at a time and only
    // the render actions run side by side, so the plug-in's own work must
    // outweigh the host's image set-up for the two to meet.
    const int w = 160, h = 90;
    RenderTestHost host(DIAGNOSTIC);
    ASSERT_TRUE(host.ok()) << host.error;
    auto instance = host.makeInstance(w, h);
    ASSERT_TRUE(instance) << host.error;
    ASSERT_TRUE(RenderTestHost::bindSolid(*instance, "Source", w, h, SOURCE));
    ASSERT_TRUE(RenderTestHost::bindSolid(*instance, "Matte", w, h, MATTE));
    ASSERT_TRUE(host.setParam(*instance, "mode", "3"));
    // One render before the log mark keeps anything the first render logs out of the text searched
    // for the concurrency message.
    ASSERT_TRUE(renderFrame(*instance).result.ok());

    const size_t logSize = readTextFile(log).size();
    // Two renders started together overlap on a busy machine only most of
    // the time; a few rounds make the overlap certain in practice. The host
    // runs only the render actions side by side.
    bool overlapped = false;
    // Stops at the first round whose two renders overlapped, with 400 rounds as the limit.
    for (int round = 0; round < 400 && !overlapped; ++round) {
        ofxhost::RenderOutcome a, b;
        ofxhost::RenderRequest first, second;
        first.time = 1.0;
        second.time = 2.0;
        // Different times and no identity check make each request run a full render.
        first.checkIdentity = second.checkIdentity = false;
        // Both threads wait for each other, so the renders start together.
        std::atomic<int> waiting{2};
        auto startTogether = [&waiting] {
            waiting.fetch_sub(1);
            while (waiting.load() > 0) std::this_thread::yield();
        };
        std::thread t1([&] {
            startTogether();
            a = instance->render(first);
        });
        std::thread t2([&] {
            startTogether();
            b = instance->render(second);
        });
        t1.join();
        t2.join();
        // ASSERT inside the loop ends the test at the first failed render, so a broken result is
        // not masked by later rounds.
        ASSERT_TRUE(a.result.ok()) << a.result.error << a.error;
        ASSERT_TRUE(b.result.ok()) << b.result.error << b.error;
        // Mode 3 of SOURCE and MATTE gives 0.5 grey on every pixel, whether or not the two renders
        // overlapped.
        EXPECT_TRUE(everyPixelIs(a.output, {0.5f, 0.5f, 0.5f, 1.0f}));
        EXPECT_TRUE(everyPixelIs(b.output, {0.5f, 0.5f, 0.5f, 1.0f}));
        const std::string text = readTextFile(log);
        // Only text logged after logSize counts, so an overlap logged by another test cannot
        // satisfy this one.
        overlapped = text.find("CONCURRENT RENDER DETECTED", logSize < text.size() ? logSize : 0) != std::string::npos;
    }
    EXPECT_TRUE(overlapped);
    EXPECT_TRUE(instance->destroy().ok());
}

// ---- test effects -----------------------------------------------------------------

using PipelineRender = NoLeaks;

// Red gains 2 * (2 + iters) over 0.5: iters 3 gives 0.5 + 10 = 10.5, and a million is held at 256,
// giving 0.5 + 516 = 516.5.
TEST_F(PipelineRender, ExecutionsFeedBackThroughPipelinesAndRepeats) {
    struct Case {
        const char* iters;
        float red;
    } cases[] = {
        // Two effect executions of (first: a kernel run twice) + (second: iters runs).
        {"3", 0.5f + 2 * (2 + 3)},
        {"1", 0.5f + 2 * (2 + 1)},
        {"1000000", 0.5f + 2 * (2 + 256)},  // capped
    };
    RenderTestHost host(MULTIPASS_BUNDLE);
    ASSERT_TRUE(host.ok()) << host.error;
    auto instance = host.makeInstance(8, 5);
    ASSERT_TRUE(instance) << host.error;
    // Only red is changed by the passes; green, blue and alpha must come through as given.
    ASSERT_TRUE(RenderTestHost::bindSolid(*instance, "Source", 8, 5, {0.5f, 0.25f, 0.125f, 1.0f}));
    const std::string log = pluginLogPath("render_multipass");
    const size_t logSize = readTextFile(log).size();
    for (const Case& c : cases) {
        // The first case sets iters to 3, its default, so the parameter dump below shows that
        // value.
        ASSERT_TRUE(host.setParam(*instance, "iters", c.iters));
        ofxhost::RenderOutcome out = renderFrame(*instance);
        ASSERT_TRUE(out.result.ok()) << out.result.error;
        EXPECT_TRUE(everyPixelIs(out.output, {c.red, 0.25f, 0.125f, 1.0f})) << "iters " << c.iters;
    }
    // The first render of the instance dumps its parameters, and only that one.
    const std::string text = readTextFile(log);
    // Only log text written since the instance was made is searched.
    const std::string fresh = text.size() >= logSize ? text.substr(logSize) : text;
    const size_t dump = fresh.find("=== FIRST RENDER PARAMETER DUMP ===");
    ASSERT_NE(dump, std::string::npos);
    // Searching again from dump + 1 finds any second dump; there must be none, although three
    // frames were rendered.
    EXPECT_EQ(fresh.find("=== FIRST RENDER PARAMETER DUMP ===", dump + 1), std::string::npos);
    EXPECT_NE(fresh.find("  iters [int]: 3 (default=3)"), std::string::npos);
    // The log must state the capped value when iters is set to a million.
    EXPECT_NE(fresh.find("gives 1000000 - capped at 256"), std::string::npos);
    EXPECT_TRUE(instance->destroy().ok());
}

// Each count is within its own limit, but their product decides whether the frame runs: 3 x 4 = 12
// passes run, 64 x 256 = 16384 exceed the 4096 allowed.
TEST_F(PipelineRender, AFrameAboveThePassCapFailsInsteadOfRunningForHours) {
    RenderTestHost host(PASSCAP_BUNDLE);
    ASSERT_TRUE(host.ok()) << host.error;
    auto instance = host.makeInstance(8, 4);
    ASSERT_TRUE(instance) << host.error;
    ASSERT_TRUE(RenderTestHost::bindSolid(*instance, "Source", 8, 4, {0.5f, 0.25f, 0.125f, 1.0f}));
    const std::string log = pluginLogPath("render_passcap");
    const size_t logSize = readTextFile(log).size();

    // Within the cap every pass runs: 3 x 4 passes add 12 to red.
    ASSERT_TRUE(host.setParam(*instance, "outer", "3"));
    ASSERT_TRUE(host.setParam(*instance, "inner", "4"));
    ofxhost::RenderOutcome small = renderFrame(*instance);
    ASSERT_TRUE(small.result.ok()) << small.result.error;
    // Twelve passes each add 1 to red: 0.5 + 12 = 12.5.
    EXPECT_TRUE(everyPixelIs(small.output, {12.5f, 0.25f, 0.125f, 1.0f}));

    // 64 x 256 passes: each count is allowed, the frame is not. It fails
    // at once, and the instance renders again afterwards.
    ASSERT_TRUE(host.setParam(*instance, "outer", "64"));
    ASSERT_TRUE(host.setParam(*instance, "inner", "256"));
    ofxhost::RenderOutcome huge = renderFrame(*instance);
    // The frame over the cap must fail and not render partially.
    EXPECT_FALSE(huge.result.ok());
    const std::string text = readTextFile(log);
    const std::string fresh = text.size() >= logSize ? text.substr(logSize) : text;
    EXPECT_NE(fresh.find("[ERROR] Frame needs 16384 kernel passes, above the maximum of 4096 - not rendered"),
              std::string::npos);

    ASSERT_TRUE(host.setParam(*instance, "outer", "2"));
    ASSERT_TRUE(host.setParam(*instance, "inner", "1"));
    ofxhost::RenderOutcome after = renderFrame(*instance);
    ASSERT_TRUE(after.result.ok()) << after.result.error;
    // After the failure, 2 x 1 passes add 2 to red: 2.5, so the instance is still usable.
    EXPECT_TRUE(everyPixelIs(after.output, {2.5f, 0.25f, 0.125f, 1.0f}));
    EXPECT_TRUE(instance->destroy().ok());
}

// Each width gives an output buffer of a new size; the fifth distinct width has to evict the least
// recently used of the four pooled buffers.
TEST_F(PipelineRender, FiveOutputBuffersCycleThroughThePool) {
    const std::string log = pluginLogPath("render_multipass");
    RenderTestHost host(MULTIPASS_BUNDLE);
    ASSERT_TRUE(host.ok()) << host.error;
    auto instance = host.makeInstance(8, 4);
    ASSERT_TRUE(instance) << host.error;
    ASSERT_TRUE(host.setParam(*instance, "iters", "1"));
    const size_t logSize = readTextFile(log).size();
    // Five frame sizes give the host five output buffers of different sizes;
    // small frames keep the pool at its capacity of four.
    const int widths[] = {8, 9, 10, 11, 12, 8, 9};
    for (int w : widths) {
        // The project size changes before Source is rebound at the new width, so input and output
        // sizes match on every frame.
        instance->setProjectSize(w, 4);
        ASSERT_TRUE(RenderTestHost::bindSolid(*instance, "Source", w, 4, {0.5f, 0.25f, 0.125f, 1.0f}));
        ofxhost::RenderOutcome out = renderFrame(*instance);
        ASSERT_TRUE(out.result.ok()) << out.result.error;
        // With iters 1, red is 0.5 + 2 * (2 + 1) = 6.5 at every width, whether its buffer was
        // reused or new.
        EXPECT_TRUE(everyPixelIs(out.output, {0.5f + 2 * 3, 0.25f, 0.125f, 1.0f})) << "width " << w;
    }
    const std::string text = readTextFile(log);
    const std::string fresh = text.size() >= logSize ? text.substr(logSize) : text;
    EXPECT_NE(fresh.find("Pool at cap (4) - LRU evicting entry"), std::string::npos) << fresh.size();
    EXPECT_TRUE(instance->destroy().ok());
}

// One frame of an accumulation sequence: the expected red and blue of pixel 0,0 at that time and
// render scale.
struct AccumFrame {
    double time;
    float count;   // frames counted by the kernel
    float strobe;  // strobe state the kernel saw
    // 1.0 is a full render; the proxy case below uses 0.5.
    double scale = 1.0;
};

// A new host named hostName renders the frames in order on one instance, so the history carries
// from frame to frame; only pixel 0,0 is checked.
void renderAccumSequence(const char* hostName, const char* interval, const std::vector<AccumFrame>& frames) {
    ofxhost::HostOptions options;
    options.name = hostName;
    RenderTestHost host(RENDER_ACCUM_BUNDLE, options);
    ASSERT_TRUE(host.ok()) << host.error;
    auto instance = host.makeInstance(6, 4);
    ASSERT_TRUE(instance) << host.error;
    ASSERT_TRUE(RenderTestHost::bindSolid(*instance, "Source", 6, 4, WHITE));
    ASSERT_TRUE(host.setParam(*instance, "interval", interval));
    for (const AccumFrame& f : frames) {
        ofxhost::RenderOutcome out = renderFrame(*instance, f.time, f.scale);
        ASSERT_TRUE(out.result.ok()) << out.result.error;
        const Pixel p = out.output.at(0, 0);
        EXPECT_EQ(p.r, f.count) << hostName << " frame " << f.time << " scale " << f.scale << " " << show(p);
        EXPECT_EQ(p.b, f.strobe) << hostName << " frame " << f.time;
    }
    EXPECT_TRUE(instance->destroy().ok());
}

// Interval 1 counts 1, 2, 3, then the jump back to 2 restarts at 1; with interval 4 the count
// rises only on the frame after a copy (1 at 8, 2 from 9 to 12, 3 at 13); the proxy frame 3 counts
// 3 but frame 4 still counts 3, as the history stayed at 2.
TEST_F(PipelineRender, AccumulationHistoryResetsAndStrobes) {
    // A backwards jump resets the history on a host without tolerance...
    renderAccumSequence("ofxhost", "1", {{1, 1, 1}, {2, 2, 1}, {3, 3, 1}, {2, 1, 1}, {3, 2, 1}});
    // Interval 4: copied at frames 8 (first frame) and 12 only.
    renderAccumSequence("ofxhost", "4", {{8, 1, 1}, {9, 2, 0}, {10, 2, 0}, {11, 2, 0}, {12, 2, 1}, {13, 3, 0}});
    // A proxy render reads the history but leaves it as it was.
    renderAccumSequence("ofxhost", "1", {{1, 1, 1}, {2, 2, 1}, {3, 3, 1, 0.5}, {4, 3, 1}});
}

// An odd 33x17 size, and the source must come out unchanged through the CPU render path the log
// line names.
TEST_F(PipelineRender, WithoutGpuKernelsTheSourcePassesThroughOnTheCpu) {
    RenderTestHost host(RENDER_CPUFALLBACK_BUNDLE);
    ASSERT_TRUE(host.ok()) << host.error;
    auto instance = host.makeInstance(33, 17);
    ASSERT_TRUE(instance) << host.error;
    const Pixel source{0.125f, 0.25f, 0.5f, 0.75f};
    ASSERT_TRUE(RenderTestHost::bindSolid(*instance, "Source", 33, 17, source));
    ofxhost::RenderOutcome out = renderFrame(*instance);
    ASSERT_TRUE(out.result.ok()) << out.result.error;
    EXPECT_TRUE(everyPixelIs(out.output, source));
    EXPECT_NE(readTextFile(pluginLogPath("render_cpufallback")).find("CPU fallback called!"), std::string::npos);
    EXPECT_TRUE(instance->destroy().ok());
}

// One parameter changed from its default, f63, shows where its value lands among the packed
// floats.
TEST_F(PipelineRender, ParametersPackByKindInDefinitionOrderUpToEachCapacity) {
    RenderTestHost host(RENDER_PACKING_BUNDLE);
    ASSERT_TRUE(host.ok()) << host.error;
    auto instance = host.makeInstance(4, 2);
    ASSERT_TRUE(instance) << host.error;
    ASSERT_TRUE(RenderTestHost::bindSolid(*instance, "Source", 4, 2, WHITE));
    ASSERT_TRUE(host.setParam(*instance, "f63", "630"));
    ofxhost::RenderOutcome out = renderFrame(*instance);
    ASSERT_TRUE(out.result.ok()) << out.result.error;
    // 66 floats: the first 64 are packed. Ints and choices share one list.
    EXPECT_TRUE(samePixel(out.output.at(0, 0), {64.0f, 630.0f, 2.0f, 1.0f})) << show(out.output.at(0, 0));
    EXPECT_TRUE(samePixel(out.output.at(1, 0), {7.0f, 2.0f, 0.25f, 0.3f})) << show(out.output.at(1, 0));
    EXPECT_TRUE(samePixel(out.output.at(2, 0), {1.0f, 1.0f, 0.0f, 11.0f})) << show(out.output.at(2, 0));
    EXPECT_TRUE(instance->destroy().ok());
}

// The texts of the message events since mark ("kind: type: text").
std::string messagesSince(RenderTestHost& host, size_t mark) {
    // One line per message event; a field absent from an event prints as an empty string, which is
    // how a clear message reads "clear persistent message: : ".
    std::string out;
    // Only events of kind "message" recorded after mark are included.
    for (const nlohmann::json& m : host.host->trace().since(mark, "message"))
        out += m.value("kind", "") + ": " + m.value("type", "") + ": " + m.value("text", "") + "\n";
    return out;
}

// A count above the cap renders the capped count and the user is told so
// (once, until the count is back within the cap); a frame above the pass
// budget fails with that reason, not as an incomplete run.
TEST_F(PipelineRender, UsersAreToldWhyAFrameRendersLessOrNothing) {
    RenderTestHost host(MULTIPASS_BUNDLE);
    ASSERT_TRUE(host.ok()) << host.error;
    auto instance = host.makeInstance(8, 4);
    ASSERT_TRUE(instance) << host.error;
    ASSERT_TRUE(RenderTestHost::bindSolid(*instance, "Source", 8, 4, {0.5f, 0.25f, 0.125f, 1.0f}));
    // 1000 is above the cap of 256, so the frames render the capped count and warn.
    ASSERT_TRUE(host.setParam(*instance, "iters", "1000"));
    // The trace position before the first render, so only messages from these renders are read.
    size_t mark = host.host->trace().mark();
    ASSERT_TRUE(renderFrame(*instance).result.ok());
    // A second frame at another time with the same count must not repeat the warning.
    ASSERT_TRUE(renderFrame(*instance, 1.0).result.ok());
    std::string told = messagesSince(host, mark);
    EXPECT_NE(told.find("persistent message: OfxMessageWarning: \"iters\" asks for 1000 repetitions; 256 are "
                        "rendered, the most one frame allows\n"),
              std::string::npos)
        << told;
    // find and rfind agree only when the text occurs at most once, so a repeated warning fails
    // here.
    EXPECT_EQ(told.find("asks for"), told.rfind("asks for")) << "told twice: " << told;
    ASSERT_TRUE(host.setParam(*instance, "iters", "3"));
    mark = host.host->trace().mark();
    ASSERT_TRUE(renderFrame(*instance, 2.0).result.ok());
    // Back within the cap, the only message is the clear of the earlier warning.
    EXPECT_EQ(messagesSince(host, mark), "clear persistent message: : \n");
    EXPECT_TRUE(instance->destroy().ok());

    // A second host on the pass-cap effect checks the error message of a frame over the budget.
    RenderTestHost capped(PASSCAP_BUNDLE);
    ASSERT_TRUE(capped.ok()) << capped.error;
    auto big = capped.makeInstance(8, 4);
    ASSERT_TRUE(big) << capped.error;
    ASSERT_TRUE(RenderTestHost::bindSolid(*big, "Source", 8, 4, {0.5f, 0.25f, 0.125f, 1.0f}));
    ASSERT_TRUE(capped.setParam(*big, "outer", "64"));
    ASSERT_TRUE(capped.setParam(*big, "inner", "256"));
    mark = capped.host->trace().mark();
    EXPECT_FALSE(renderFrame(*big).result.ok());
    told = messagesSince(capped, mark);
    EXPECT_NE(told.find("persistent message: OfxMessageError: Render failed: The frame needs at least 16384 kernel "
                        "passes; one frame may run 4096 at most: lower the repetition counts\n"),
              std::string::npos)
        << told;
    // The failure must be reported by its reason alone, not also as a run that did not complete.
    EXPECT_EQ(told.find("did not complete"), std::string::npos) << told;
    EXPECT_TRUE(big->destroy().ok());
}

// A render the host aborts fails without telling the user anything: the
// abort was the host's decision. The next render is not affected.
TEST_F(PipelineRender, AnAbortedRenderFailsWithoutAMessage) {
    ofxhost::HostOptions options;
    // An abort time of 0 ms makes the host abort the renders at once.
    options.abortAfterMs = 0;
    RenderTestHost host(MULTIPASS_BUNDLE, options);
    ASSERT_TRUE(host.ok()) << host.error;
    auto instance = host.makeInstance(8, 4);
    ASSERT_TRUE(instance) << host.error;
    ASSERT_TRUE(RenderTestHost::bindSolid(*instance, "Source", 8, 4, {0.5f, 0.25f, 0.125f, 1.0f}));
    const size_t mark = host.host->trace().mark();
    EXPECT_FALSE(renderFrame(*instance).result.ok());
    // The same option applies to the second render, so it fails too; neither produces a message.
    EXPECT_FALSE(renderFrame(*instance, 1.0).result.ok());
    EXPECT_EQ(messagesSince(host, mark), "");
    EXPECT_TRUE(instance->destroy().ok());
}

// Hosts accept times far beyond what trunc(time x 24) can hold in an int:
// the frame number kernels see stops at the int range.
TEST_F(PipelineRender, FrameNumberStaysInTheIntRange) {
    // The packing effect writes the frame number to red and the time to green of pixel 3,0.
    RenderTestHost host(RENDER_PACKING_BUNDLE);
    ASSERT_TRUE(host.ok()) << host.error;
    auto instance = host.makeInstance(4, 2);
    ASSERT_TRUE(instance) << host.error;
    ASSERT_TRUE(RenderTestHost::bindSolid(*instance, "Source", 4, 2, WHITE));
    struct Case {
        double time;
        float frameNumber;
    } cases[] = {{1.5, 36.0f}, {-2.5, -60.0f}, {1e9, 2147483647.0f}, {-1e9, -2147483648.0f}};
    for (const Case& c : cases) {
        ofxhost::RenderOutcome out = renderFrame(*instance, c.time);
        ASSERT_TRUE(out.result.ok()) << out.result.error;
        EXPECT_EQ(out.output.at(3, 0).r, c.frameNumber) << "time " << c.time << " " << show(out.output.at(3, 0));
        EXPECT_EQ(out.output.at(3, 0).g, static_cast<float>(c.time)) << "time " << c.time;
    }
    EXPECT_TRUE(instance->destroy().ok());
}

// The host profile is chosen once per process, so another host runs in a
// process of its own: the ofxhost command with a script.
nlohmann::json runScript(const std::string& bundle, const nlohmann::json& script) {
    // mkdtemp replaces the XXXXXX in place, so the buffer must be writable and holds the
    // directory's name.
    char dir[] = "/tmp/render_script_XXXXXX";
    // An empty json value is not an object, so callers' is_object checks fail.
    if (!mkdtemp(dir)) return {};
    const std::string path = std::string(dir) + "/script.json";
    std::ofstream(path) << script.dump();
    // Bundle and script paths are single-quoted for the shell; stderr is discarded so stdout holds
    // only the trace.
    const std::string command = std::string(OFXHOST_EXE) + " run '" + bundle + "' '" + path + "' 2>/dev/null";
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
        pclose(pipe);
    }
    std::remove(path.c_str());
    rmdir(dir);
    // Parsing without exceptions turns empty or broken output into a discarded value, which also
    // fails is_object.
    return nlohmann::json::parse(out, nullptr, false);
}

// Under the DaVinciResolve profile a jump from 20 back to 10 keeps the history (count 2), while a
// jump back to 2 resets it (count 1).
TEST(PipelineRenderOnResolve, BackwardJumpsWithinFifteenFramesKeepTheHistory) {
    struct Case {
        double second;
        double expected;
    } cases[] = {{10, 2}, {2, 1}};
    for (const Case& c : cases) {
        nlohmann::json script = {{"host", "DaVinciResolve"},
                                 {"size", {6, 4}},
                                 {"inputs", {{"Source", "solid:1,1,1,1"}}},
                                 {"actions",
                                  {{{"action", "create"}},
                                   {{"action", "render"}, {"time", 20}, {"probes", {{0, 0}}}},
                                   {{"action", "render"}, {"time", c.second}, {"probes", {{0, 0}}}},
                                   {{"action", "destroy"}}}}};
        const nlohmann::json trace = runScript(RENDER_ACCUM_BUNDLE, script);
        ASSERT_TRUE(trace.is_object()) << "ofxhost gave no trace";
        // The four actions are create, the two renders and destroy, in script order.
        const nlohmann::json& actions = trace["actions"];
        ASSERT_EQ(actions.size(), 4u) << trace.dump();
        // Probe entries are x, y, then channels, so index 2 is red: the first frame counts 1.
        EXPECT_EQ(actions[1]["probes"][0][2].get<double>(), 1.0) << trace.dump();
        EXPECT_EQ(actions[2]["probes"][0][2].get<double>(), c.expected) << "frame " << c.second << " after 20";
        EXPECT_TRUE(actions[3]["ok"].get<bool>());
    }
}

// In the general context, _aux_input2_feeds chooses whether the second input (Matte) feeds Aux2's
// slot while Aux2 has nothing bound.
TEST(DiagnosticOnResolve, SecondInputFeedsTheChosenAuxSourceInTheGeneralContext) {
    const float m[4] = {0.25f, 0.5f, 0.75f, 0.25f};  // Matte
    // Matte through the Aux2 branch: (0.05, 0.1, 0.75, 1).
    const float aux2FromMatte[4] = {0.2f * m[0], 0.2f * m[1], m[2], 1.0f};
    const float matteBranchWhite[4] = {0.2f, 1.0f, 0.2f, 1.0f};
    const float aux2BranchWhite[4] = {0.2f, 0.2f, 1.0f, 1.0f};
    // Matte through the Matte branch: (0.05, 0.5, 0.15, 1), as in the split-routing test.
    const float matteBranch[4] = {0.2f * m[0], m[1], 0.2f * m[2], 1.0f};
    struct Case {
        int feeds;
        const char* aux2;    // Aux2 input
        const float* lower;  // right-hand pixels of rows 0-1 (the Aux2 branch)
        const float* upper;  // right-hand pixels of rows 2-3 (the Matte branch)
    } cases[] = {
        {2, "none", aux2FromMatte, matteBranchWhite},        // Matte rebound to Aux2's slot
        {1, "none", aux2BranchWhite, matteBranch},           // Matte stays Matte, Aux2 off
        {2, "solid:1,1,1,1", aux2BranchWhite, matteBranch},  // Aux2 wired: no routing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("feeds " + std::to_string(c.feeds) + ", Aux2 " + c.aux2);
        nlohmann::json script = {
            {"host", "DaVinciResolve"},
            {"context", "general"},
            {"size", {5, 4}},
            {"inputs", {{"Source", "solid:0.5,0,0,0.5"}, {"Matte", "solid:0.25,0.5,0.75,0.25"}, {"Aux2", c.aux2}}},
            {"actions",
             {{{"action", "create"}},
              {{"action", "setParam"}, {"name", "mode"}, {"value", 6}},
              {{"action", "setParam"}, {"name", "_aux_input2_feeds"}, {"value", c.feeds}},
              {{"action", "render"}, {"probes", {{3, 0}, {3, 3}}}},
              {{"action", "destroy"}}}}};
        const nlohmann::json trace = runScript(DIAGNOSTIC_BUNDLE, script);
        ASSERT_TRUE(trace.is_object()) << "ofxhost gave no trace";
        // actions[3] is the render, after create and the two setParam actions.
        const nlohmann::json& render = trace["actions"][3];
        ASSERT_TRUE(render.value("ok", false)) << trace.dump();
        for (int i = 0; i < 4; ++i) {
            // Probe 0 is pixel 3,0 and probe 1 is pixel 3,3, both in the right-hand columns;
            // channels start at index 2.
            EXPECT_EQ(render["probes"][0][2 + i].get<double>(), (double)c.lower[i]) << "row 0, channel " << i;
            EXPECT_EQ(render["probes"][1][2 + i].get<double>(), (double)c.upper[i]) << "row 3, channel " << i;
        }
    }
}

// The count parameter n sets the size of a device buffer; n = 0 is logged as invalid, and the
// frame still renders with a count of 1.
TEST_F(PipelineRender, DeviceBuffersAndCountDispatch) {
    const std::string log = pluginLogPath("render_devbuf");
    RenderTestHost host(RENDER_DEVBUF_BUNDLE);
    ASSERT_TRUE(host.ok()) << host.error;
    auto instance = host.makeInstance(20, 10);
    ASSERT_TRUE(instance) << host.error;
    ASSERT_TRUE(RenderTestHost::bindSolid(*instance, "Source", 20, 10, WHITE));
    struct Case {
        const char* n;
        float count;   // elements of the "param:" buffer
        float blocks;  // blocks of its count dispatch
    } cases[] = {{"5", 5, 1}, {"1000", 1000, 4}, {"0", 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("n=") + c.n);
        ASSERT_TRUE(host.setParam(*instance, "n", c.n));
        ofxhost::RenderOutcome out = renderFrame(*instance);
        ASSERT_TRUE(out.result.ok()) << out.result.error;
        // Alpha of pixel 0,0 carries the element count of the buffer sized by n.
        EXPECT_TRUE(samePixel(out.output.at(0, 0), {3.0f, 200.0f, 100.0f, c.count})) << show(out.output.at(0, 0));
        // fixed[0]: the pass whose buffer is missing ran as a 2x1-block image dispatch.
        EXPECT_TRUE(samePixel(out.output.at(1, 0), {2.0f, c.blocks, c.count, 16.0f})) << show(out.output.at(1, 0));
    }
    const std::string text = readTextFile(log);
    // Both log lines must appear: the rejected n = 0 and the count dispatch whose buffer name is
    // not found.
    EXPECT_NE(text.find("Device buffer 'byparam': param 'n' resolved to 0 (must be > 0)"), std::string::npos);
    EXPECT_NE(text.find("dispatch=\"count\" buffer=\"missing\" not found in device buffers"), std::string::npos);
    EXPECT_TRUE(instance->destroy().ok());
}

}  // namespace
