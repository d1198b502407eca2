// ofxhost against a plug-in written in plain C with literal strings only: it
// shares no header with the host, so a wrong value on either side shows up
// here as a refused or misread plug-in.
#include <gtest/gtest.h>

#include <sstream>

#include <nlohmann/json.hpp>

#include "HostTestUtil.h"

using hosttest::runHost;
using nlohmann::json;

namespace {

const std::string kRaw = RAW_BUNDLE;

// The last six numbers of every output line: x, y and RGBA of a probe.
std::vector<std::vector<double>> probeLines(const std::string& out) {
    std::vector<std::vector<double>> lines;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::vector<double> numbers;
        std::string w;
        while (words >> w) {
            try {
                size_t used = 0;
                const double v = std::stod(w, &used);
                if (used == w.size()) numbers.push_back(v);
            } catch (const std::exception&) {}
        }
        if (numbers.size() >= 6) lines.emplace_back(numbers.end() - 6, numbers.end());
    }
    return lines;
}

bool unknownOption(const hosttest::RunResult& r) { return r.err.find("unknown option") != std::string::npos; }

}  // namespace

TEST(RawPlugin, IsListedAndDescribedFromItsLiteralValues) {
    auto r = runHost({"list", kRaw});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("org.example.raw.Invert  1.0  Raw Invert\n"), std::string::npos) << r.out;

    r = runHost({"describe", kRaw});
    ASSERT_EQ(r.code, 0) << r.err;
    const json j = json::parse(r.out);
    EXPECT_EQ(j["api"], "OfxImageEffectPluginAPI");
    EXPECT_EQ(j["apiVersion"], 1);
    EXPECT_EQ(j["label"], "Raw Invert");
    EXPECT_EQ(j["contexts"], json({"filter", "general"}));
    EXPECT_EQ(j["bitDepths"], json({"OfxBitDepthFloat"}));
    EXPECT_EQ(j["renderThreadSafety"], "OfxImageEffectRenderFullySafe");
    EXPECT_FALSE(j["supportsTiles"].get<bool>());
    EXPECT_FALSE(j["supportsMultiResolution"].get<bool>());
    // The plug-in lists every suite the host served under its standard name
    // and version.
    EXPECT_EQ(j["description"],
              "OfxPropertySuite/1 OfxImageEffectSuite/1 OfxParameterSuite/1 OfxMessageSuite/2 OfxMemorySuite/1 "
              "OfxMultiThreadSuite/1 OfxInteractSuite/1 OfxParametricParameterSuite/1 OfxTimeLineSuite/1 "
              "OfxDrawSuite/1");
    EXPECT_TRUE(j["propertyWriteFailures"].empty()) << j["propertyWriteFailures"].dump();
    for (const char* context : {"filter", "general"}) {
        const json& c = j["describedContexts"][context];
        ASSERT_EQ(c["status"], "kOfxStatOK") << context;
        ASSERT_EQ(c["clips"].size(), 2u) << context;
        EXPECT_EQ(c["clips"][0]["name"], "Source");
        EXPECT_EQ(c["clips"][1]["name"], "Output");
        EXPECT_EQ(c["clips"][0]["supportedComponents"], json({"OfxImageComponentRGBA"}));
        ASSERT_EQ(c["params"].size(), 1u) << context;
        EXPECT_EQ(c["params"][0]["name"], "gain");
        EXPECT_EQ(c["params"][0]["default"], 1.0);
    }
}

// One image layout a host may hand over: the extra ofxhost arguments that
// produce it. Every layout must give the same pixels.
struct Layout {
    const char* name;
    std::vector<std::string> args;
};

void PrintTo(const Layout& layout, std::ostream* os) { *os << layout.name; }

class RawPluginLayout : public ::testing::TestWithParam<Layout> {};

// The plug-in reads its own premultiplied output state back from the host
// and refuses to render unless it is the standard premultiplied value, so a
// successful render also shows the host accepted it.
TEST_P(RawPluginLayout, RendersExactPixels) {
    const Layout& layout = GetParam();
    std::vector<std::string> args = {"render",  kRaw,    "--output", hosttest::scratchDir() + "/o.##.exr",
                                     "--size",  "24x24", "--input",  "Source=chart",
                                     "--param", "gain=2"};
    // Probes on the four bands of the chart, bottom to top.
    struct Probe {
        int x, y;
        double rgba[4];
    } const probes[] = {
        {5, 2, {0, 0, 0, 5.5 / 24}},                                // white over an alpha ramp
        {11, 6, {2 * 12.5 / 24, 2 * 12.5 / 24, 2 * 12.5 / 24, 1}},  // opaque grey ramp
        {2, 12, {0, 1, 1, 0.5}},                                    // red at half coverage
        {2, 20, {0, 2, 2, 1}},                                      // opaque red
    };
    for (const Probe& p : probes) {
        args.push_back("--probe");
        args.push_back(std::to_string(p.x) + "," + std::to_string(p.y));
    }
    args.insert(args.end(), layout.args.begin(), layout.args.end());
    auto r = runHost(args);
    if (r.code != 0 && unknownOption(r)) GTEST_SKIP() << "ofxhost does not offer this layout yet: " << r.err;
    ASSERT_EQ(r.code, 0) << r.err;
    const auto lines = probeLines(r.out);
    ASSERT_FALSE(lines.empty()) << r.out;
    ASSERT_EQ(lines.size() % 4, 0u) << r.out;
    for (size_t i = 0; i < lines.size(); ++i) {
        const Probe& p = probes[i % 4];
        EXPECT_EQ(lines[i][0], p.x);
        EXPECT_EQ(lines[i][1], p.y);
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(lines[i][2 + c], p.rgba[c], 1e-6) << "probe " << p.x << "," << p.y << " channel " << c;
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, RawPluginLayout,
                         ::testing::Values(Layout{"plain", {}}, Layout{"padded_rows", {"--row-padding", "12"}},
                                           Layout{"general_context", {"--context", "general"}},
                                           Layout{"top_down", {"--top-down"}},
                                           Layout{"wider_input", {"--input-bounds", "Source=-8,-8,32,32"}},
                                           Layout{"rotating_outputs", {"--rotate-outputs", "--frames", "1:3"}},
                                           Layout{"two_threads", {"--threads", "2", "--frames", "1:4"}},
                                           Layout{"strict_top_down_wide",
                                                  {"--host-profile", "strict", "--top-down", "--input-bounds",
                                                   "Source=-8,-8,32,32", "--row-padding", "Output=16"}}),
                         [](const ::testing::TestParamInfo<Layout>& info) { return std::string(info.param.name); });

// A failing render tells the user why through the message suite, and still
// fails cleanly when the host offers no message suite.
std::vector<std::string> renderWithoutSource() {
    return {"render", kRaw, "--output", hosttest::scratchDir() + "/o.exr", "--size", "4x4", "--input", "Source=none"};
}

TEST(RawPlugin, ReportsAFailedRenderThroughTheMessageSuite) {
    auto r = runHost(renderWithoutSource());
    EXPECT_EQ(r.code, 2) << r.err;
    EXPECT_NE(r.err.find("(OfxMessageError): no source image to invert"), std::string::npos) << r.err;
}

TEST(RawPlugin, FailsCleanlyWithoutAMessageSuite) {
    std::vector<std::string> args = renderWithoutSource();
    args.insert(args.end(), {"--no-suite", "OfxMessageSuite"});
    auto r = runHost(args);
    if (unknownOption(r)) GTEST_SKIP() << "ofxhost cannot withhold suites yet: " << r.err;
    EXPECT_EQ(r.code, 2) << r.err;
    EXPECT_EQ(r.err.find("no source image to invert"), std::string::npos) << r.err;
}
