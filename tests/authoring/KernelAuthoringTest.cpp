// Kernels as an effect author writes them, rendered through ofxhost.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "Process.h"
#include "host/Image.h"
#include "host/ImageIO.h"

namespace {

using ofxhost::ImageBuffer;
using ofxhost::Pixel;
using testsupport::ProcessResult;

ProcessResult runHost(std::vector<std::string> args) {
    args.insert(args.begin(), "render");
    args.push_back("--cuda");
    return testsupport::runProgram(OFXHOST_EXE, args);
}

// The first line of text that contains `part`, or "".
std::string lineWith(const std::string& text, const std::string& part) {
    const size_t at = text.find(part);
    if (at == std::string::npos) return "";
    const size_t start = text.rfind('\n', at) == std::string::npos ? 0 : text.rfind('\n', at) + 1;
    return text.substr(start, text.find('\n', at) - start);
}

// A pass output, an accumulation buffer's history and a device buffer, each
// read by its generated name: red is the blur process's output, green
// counts frames through the history, blue is a device-buffer element.
TEST(KernelAuthoring, SourcesAreReadByTheirGeneratedNames) {
    const std::string out = testsupport::scratchDir() + "/sources.exr";
    const ProcessResult r = runHost({SOURCES_BUNDLE, "--output", out, "--size", "64x8", "--input",
                                     "Source=solid:0.25,0,0,1", "--frames", "0:2", "--probe", "10,3"});
    ASSERT_EQ(r.code, 0) << r.err;
    const std::vector<testsupport::ProbeLine> probes = testsupport::parseProbes(r.out);
    ASSERT_EQ(probes.size(), 3u) << r.out;
    for (size_t i = 0; i < probes.size(); ++i) {
        EXPECT_NEAR(probes[i].rgba[0], 0.25, 1e-6) << "frame " << i;
        EXPECT_EQ(probes[i].rgba[1], static_cast<double>(i + 1)) << "frame " << i;
        EXPECT_EQ(probes[i].rgba[2], 13.0) << "frame " << i;
    }
}

// A step from black to white at x = 32, blurred by a radius of 8 pixels.
ImageBuffer renderStep(double scale, bool ignoreScale) {
    const std::string dir = testsupport::scratchDir();
    ImageBuffer step(64, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 64; ++x) {
            const float v = x < 32 ? 0.0f : 1.0f;
            step.set(x, y, Pixel{v, v, v, 1.0f});
        }
    std::string error;
    EXPECT_TRUE(ofxhost::writeExr(dir + "/step.exr", step, error)) << error;
    const std::string out = dir + "/blurred.exr";
    const ProcessResult r =
        runHost({SOURCES_BUNDLE, "--output", out, "--size", "64x4", "--input", "Source=" + dir + "/step.exr", "--scale",
                 std::to_string(scale), "--param", std::string("ignore_scale=") + (ignoreScale ? "true" : "false")});
    EXPECT_EQ(r.code, 0) << r.err;
    ImageBuffer result;
    EXPECT_TRUE(ofxhost::readExr(out, result, error)) << error;
    return result;
}

// Largest difference along row 1 between the half-scale render and the
// full one averaged two pixels to one.
double proxyDifference(bool ignoreScale) {
    const ImageBuffer full = renderStep(1.0, ignoreScale);
    const ImageBuffer half = renderStep(0.5, ignoreScale);
    if (full.width() != 64 || half.width() != 32) {
        ADD_FAILURE() << "sizes " << full.width() << " and " << half.width();
        return 1e9;
    }
    double worst = 0;
    for (int x = 0; x < 32; ++x) {
        const double down = (full.at(2 * x, 1).r + full.at(2 * x + 1, 1).r) / 2;
        worst = std::max(worst, std::fabs(down - half.at(x, 0).r));
    }
    return worst;
}

TEST(KernelAuthoring, AProxyRenderIsTheFullRenderDownsampled) {
    // The blur's radius follows the render scale: the half-size picture is
    // the full one made smaller, to within the resampling of the edge.
    EXPECT_LT(proxyDifference(false), 0.05);
    // A radius in pixels of the render blurs twice as far at half size.
    EXPECT_GT(proxyDifference(true), 0.15);
}

// The two faulty kernels, and a source index asked of the checked accessor.
TEST(KernelAuthoring, CheckedModeCatchesTheFaultyKernels) {
    struct Case {
        const char* fault;
        bool checked;
        std::string report;  // the line on stderr; empty: the render succeeds
    };
    const Case cases[] = {
        {"none", true, ""},
        {"past_end", true,
         "kernel check: kernel 'pastEndKernel' block (0,0,0) thread (3,0,0): device buffer 'values' element 10 read "
         "or written, outside its 10 elements"},
        {"missing_source", true,
         "kernel check: kernel 'missingSourceKernel' block (0,0,0) thread (5,2,0): tex2D of texture object 0 (null: "
         "no texture there) at (0.015625, 0.0625)"},
        // Unchecked, the two go unnoticed, as on a GPU without a memory checker.
        {"past_end", false, ""},
        {"missing_source", false, ""},
        // An index the pass does not have fails whatever the mode.
        {"bad_index", false,
         "kernel check: kernel 'missingSourceKernel' block (0,0,0) thread (5,2,0): source 3 does not exist (this pass "
         "has 3 sources)"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {FAULTS_BUNDLE, "--output", testsupport::scratchDir() + "/f.exr", "--size",
                                         "32x8",        "--param",  std::string("fault=") + c.fault};
        if (c.checked) args.push_back("--checked");
        const ProcessResult r = runHost(args);
        const std::string what = std::string(c.fault) + (c.checked ? " checked" : "");
        if (c.report.empty()) {
            EXPECT_EQ(r.code, 0) << what << ": " << r.err;
            EXPECT_EQ(r.err.find("kernel check:"), std::string::npos) << what << ": " << r.err;
            continue;
        }
        EXPECT_NE(r.code, 0) << what;
        EXPECT_EQ(lineWith(r.err, "kernel check:"), c.report) << what << ": " << r.err;
    }
}

}  // namespace
