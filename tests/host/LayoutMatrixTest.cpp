// The image layouts a host may hand out, through the ofxhost command: the
// diagnostic bundle renders the same pixels whatever the row padding, row
// order, input bounds, memory kind, instance count or output buffer; a fully
// safe plug-in renders several frames at once on one instance; timing and
// abort reach the plug-in.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "HostTestUtil.h"
#include "host/Image.h"
#include "host/ImageIO.h"

using hosttest::runHost;

namespace {

// Renders and reads the output back; empty on failure (reported).
ofxhost::ImageBuffer renderToImage(const std::vector<std::string>& args, const std::string& file) {
    std::vector<std::string> all = {"render", DIAGNOSTIC_BUNDLE, "--output", file};
    all.insert(all.end(), args.begin(), args.end());
    const auto r = runHost(all);
    EXPECT_EQ(r.code, 0) << r.err;
    ofxhost::ImageBuffer image;
    std::string error;
    if (r.code == 0) {
        EXPECT_TRUE(ofxhost::readImage(file, image, error)) << error;
    }
    return image;
}

// The first differing pixel as text, or empty when the images are equal bit for bit.
std::string firstDifference(const ofxhost::ImageBuffer& a, const ofxhost::ImageBuffer& b) {
    if (a.width() != b.width() || a.height() != b.height()) return "sizes differ";
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (std::memcmp(a.row(y) + 4 * x, b.row(y) + 4 * x, 16) != 0) {
                const auto p = a.at(x, y), q = b.at(x, y);
                return "pixel " + std::to_string(x) + "," + std::to_string(y) + ": " + std::to_string(p.r) + " " +
                       std::to_string(p.a) + " against " + std::to_string(q.r) + " " + std::to_string(q.a);
            }
    return "";
}

TEST(LayoutMatrix, DiagnosticBundleRendersTheSamePixelsInEveryLayout) {
    // 37x21 so that no row is a power of two; Blend < 1 reads the source again
    // in the final pass; mode 6 reads all three inputs.
    const std::vector<std::vector<std::string>> settings = {
        {"--param", "mode=0", "--param", "Blend=0.5"},
        {"--param", "mode=6", "--input", "Aux2=checker"},
        {"--param", "mode=5"},
    };
    struct Layout {
        const char* name;
        std::vector<std::string> args;
    };
    const std::vector<Layout> layouts = {
        {"padded", {"--row-padding", "48"}},
        {"padded per clip", {"--row-padding", "Source=16", "--row-padding", "Output=80"}},
        {"top-down", {"--top-down"}},
        {"top-down padded on device", {"--top-down", "--row-padding", "32", "--cuda"}},
        {"wide inputs", {"--input-bounds", "Source=-8,-8,45,29", "--input-bounds", "Matte=-3,-5,39,28"}},
        {"wide top-down inputs on device",
         {"--input-bounds", "Source=-8,-8,45,29", "--input-bounds", "Aux2=-1,0,40,21", "--top-down", "--cuda"}},
        {"two instances side by side", {"--instances", "2"}},
        {"fresh output buffers", {"--rotate-outputs"}},
    };
    const std::string dir = hosttest::scratchDir();
    for (size_t s = 0; s < settings.size(); ++s) {
        std::vector<std::string> base = {"--size",  "37x21",          "--input",      "Source=chart",
                                         "--input", "Matte=gradient", "--no-identity"};
        base.insert(base.end(), settings[s].begin(), settings[s].end());
        const auto plain = renderToImage(base, dir + "/plain.exr");
        ASSERT_FALSE(plain.empty());
        // Every layout again under the strict host: only core properties
        // known, optional suites left out, mistyped writes refused.
        for (const char* profile : {"lenient", "strict"}) {
            for (const auto& layout : layouts) {
                std::vector<std::string> args = base;
                args.insert(args.end(), {"--host-profile", profile});
                args.insert(args.end(), layout.args.begin(), layout.args.end());
                const auto image = renderToImage(args, dir + "/layout.exr");
                EXPECT_EQ(firstDifference(image, plain), "") << layout.name << ", " << profile << ", settings " << s;
            }
        }
    }
}

TEST(LayoutMatrix, ANarrowerInputIsClampedAtItsEdges) {
    // Source covers columns 10..19 only: mode 0 shows its RGB, and left of
    // the input the clamp rule repeats its column 10.
    const std::string dir = hosttest::scratchDir();
    const std::vector<std::string> base = {"--size",  "30x4",   "--input",      "Source=gradient",
                                           "--param", "mode=0", "--no-identity"};
    auto args = base;
    args.insert(args.end(), {"--input-bounds", "Source=10,0,20,4"});
    const auto narrow = renderToImage(args, dir + "/narrow.exr");
    const auto plain = renderToImage(base, dir + "/plain.exr");
    ASSERT_FALSE(narrow.empty());
    ASSERT_FALSE(plain.empty());
    for (int x : {0, 5, 10}) EXPECT_EQ(narrow.at(x, 1).r, plain.at(10, 1).r) << x;
    EXPECT_EQ(narrow.at(15, 1).r, plain.at(15, 1).r);
    for (int x : {19, 25, 29}) EXPECT_EQ(narrow.at(x, 1).r, plain.at(19, 1).r) << x;
}

TEST(LayoutMatrix, FullySafePluginRendersFramesAtOnceOnOneInstance) {
    const std::string dir = hosttest::scratchDir();
    const std::vector<std::string> base = {"render",     SUPPORT_INVERT_BUNDLE,
                                           "--size",     "33x17",
                                           "--input",    "Source=gradient",
                                           "--frames",   "0:5",
                                           "--probe",    "3,4",
                                           "--probe",    "32,16",
                                           "--top-down", "--rotate-outputs",
                                           "--timing"};
    auto serial = base;
    serial.insert(serial.end(), {"--output", dir + "/s.exr"});
    auto threaded = base;
    threaded.insert(threaded.end(), {"--output", dir + "/t.exr", "--threads", "3", "--instances", "2"});
    const auto a = runHost(serial);
    const auto b = runHost(threaded);
    ASSERT_EQ(a.code, 0) << a.err;
    ASSERT_EQ(b.code, 0) << b.err;
    EXPECT_EQ(a.out, b.out);
    const auto probes = hosttest::parseProbes(b.out);
    ASSERT_EQ(probes.size(), 12u) << b.out;
    for (size_t i = 0; i < probes.size(); ++i) EXPECT_EQ(probes[i].frame, double(i / 2)) << i;
    // One timing line per frame, for the render action alone.
    for (int t = 0; t <= 5; ++t)
        EXPECT_NE(b.err.find("ofxhost: time " + std::to_string(t) + " render "), std::string::npos) << b.err;
}

TEST(LayoutMatrix, TheAbortCheckReachesTheRender) {
    // Aborted before its first pass, the diagnostic render reports that it
    // did not render; with time to spare it renders.
    const std::string dir = hosttest::scratchDir();
    struct Case {
        const char* after;
        int code;
    } cases[] = {{"0", 2}, {"60000", 0}};
    for (const auto& c : cases) {
        const auto r = runHost({"render", DIAGNOSTIC_BUNDLE, "--output", dir + "/a.exr", "--size", "8x4", "--input",
                                "Source=solid:1,1,1,1", "--param", "mode=0", "--no-identity", "--abort-after", c.after,
                                "--probe", "3,2"});
        EXPECT_EQ(r.code, c.code) << c.after << ": " << r.err;
        if (c.code == 0) {
            const auto p = hosttest::parseProbes(r.out);
            ASSERT_EQ(p.size(), 1u) << r.out;
            EXPECT_EQ(p[0].rgba[0], 1.0);
        }
    }
}

}  // namespace
