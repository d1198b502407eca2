// The diagnostic bundle in hosts that know less than ours: properties the
// host does not know, the strict profile, suites left out. Each case must
// describe and render the very same pixels as the full host, and a render
// that fails must tell the host why through the message suite.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "OfxhostRunner.h"

namespace {

// Bundle whose mode-3 render is the byte reference for every host variation below.
const char* const kDiagnostic = "alpha_diagnostic_v0_3";

// Reads the whole file in binary mode through the stream buffer so EXR bytes compare exactly; a
// missing file gives an empty string.
std::string readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Renders a small chart frame in diagnostic mode 3 (which shows every input
// channel) with the extra host arguments; returns the EXR file's bytes, or
// "" after failing the test.
std::string renderWith(const std::vector<std::string>& hostArgs) {
    // mkstemps fills in the six X's and keeps the four-character ".exr" suffix, so the output has
    // an EXR extension. The descriptor is closed at once because only the unique name is needed
    // and ofxhost writes the file itself.
    char name[] = "/tmp/host_interop_XXXXXX.exr";
    const int fd = mkstemps(name, 4);
    if (fd >= 0) close(fd);
    std::vector<std::string> args = {"render",  bundlePath(kDiagnostic), "--output", name,    "--size", "24x16",
                                     "--input", "Source=chart",          "--param",  "mode=3"};
    // Host arguments are appended after the fixed ones, so every case is the same render plus
    // extra flags.
    args.insert(args.end(), hostArgs.begin(), hostArgs.end());
    const OfxhostResult r = runOfxhost(args);
    // The bytes are read and the temporary file removed whatever the outcome; the stderr check
    // looks for lower-case "error" only.
    std::string bytes = readBytes(name);
    std::remove(name);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err.find("error"), std::string::npos) << r.err;
    // Returning an empty string on failure also makes the caller's comparison with the reference
    // fail.
    return r.exitCode == 0 ? bytes : std::string();
}

// Joins the arguments with a trailing space after each one, to label the case in SCOPED_TRACE.
std::string joined(const std::vector<std::string>& args) {
    std::string text;
    for (const auto& a : args) text += a + " ";
    return text;
}

}  // namespace

// Each entry describes a host that lacks the listed optional properties, or uses the strict
// profile with or without --cuda. Every one must produce an EXR byte-identical to the full host's.
TEST(HostInterop, OptionalPropertiesUnknownToTheHostChangeNoPixel) {
    const std::string reference = renderWith({});
    ASSERT_FALSE(reference.empty());
    const std::vector<std::vector<std::string>> hosts = {
        {"--unknown-prop", "OfxImageEffectPropCudaRenderSupported"},
        {"--unknown-prop", "OfxImageEffectPropCudaStreamSupported", "--unknown-prop",
         "OfxImageEffectPropOpenCLRenderSupported", "--unknown-prop", "OfxImageEffectPropMetalRenderSupported",
         "--unknown-prop", "OfxImageEffectPropOpenGLRenderSupported"},
        {"--unknown-prop", "OfxImageEffectPropCudaEnabled", "--cuda"},
        {"--unknown-prop", "OfxImageEffectPropSupportsTiles"},
        {"--unknown-prop", "OfxImageEffectPluginPropHostFrameThreading"},
        {"--unknown-prop", "OfxImageEffectPropNoSpatialAwareness", "--unknown-prop",
         "OfxImageEffectInstancePropSequentialRender"},
        {"--unknown-prop", "OfxPropPluginDescription", "--unknown-prop", "OfxParamPropGroupOpen", "--unknown-prop",
         "OfxParamPropDefaultCoordinateSystem", "--unknown-prop", "OfxParamPropUseHostOverlayHandle"},
        {"--unknown-prop", "OfxImageEffectPropRenderQualityDraft", "--unknown-prop",
         "OfxImageEffectPropSequentialRenderStatus", "--unknown-prop", "OfxImageEffectPropInteractiveRenderStatus"},
        {"--host-profile", "strict"},
        {"--host-profile", "strict", "--cuda"},
    };
    for (const auto& host : hosts) {
        SCOPED_TRACE(joined(host));
        EXPECT_EQ(renderWith(host), reference);
    }
}

// Each of the eight optional suites is withheld on its own, then all together, and every render
// must still match the reference bytes.
TEST(HostInterop, EveryOptionalSuiteMayBeMissing) {
    const std::string reference = renderWith({});
    ASSERT_FALSE(reference.empty());
    const std::vector<std::string> suites = {
        "OfxMessageSuite",     "OfxDrawSuite",     "OfxParametricParameterSuite",
        "OfxMultiThreadSuite", "OfxTimeLineSuite", "OfxImageEffectOpenGLRenderSuite",
        "OfxInteractSuite",    "OfxMemorySuite"};
    for (const auto& suite : suites) {
        SCOPED_TRACE(suite);
        EXPECT_EQ(renderWith({"--no-suite", suite}), reference);
    }
    std::vector<std::string> all;
    for (const auto& suite : suites) all.insert(all.end(), {"--no-suite", suite});
    SCOPED_TRACE("all at once");
    EXPECT_EQ(renderWith(all), reference);
}

// Only the filter context is compared: the same parameter names in the same order, the same label,
// and a Source clip still present under the strict profile.
TEST(HostInterop, StrictDescribeLeavesTheCoreDescriptionIntact) {
    const nlohmann::json full = describeBundle(kDiagnostic);
    const nlohmann::json strict = describeBundle(kDiagnostic, {"--host-profile", "strict"});
    const nlohmann::json& a = describedContext(full, "filter");
    const nlohmann::json& b = describedContext(strict, "filter");
    ASSERT_FALSE(b.is_null());
    EXPECT_EQ(paramNames(a), paramNames(b));
    EXPECT_EQ(describedPlugin(full).value("label", ""), describedPlugin(strict).value("label", ""));
    ASSERT_FALSE(findClip(b, "Source").is_null());
}

// Source=none makes fetching the input fail on frames 0 to 2, yet the reason must be posted
// exactly once. The full host receives it as a persistent message and the strict profile as a
// plain one.
TEST(HostInterop, AFailedRenderTellsTheHostWhyOncePerReason) {
    struct Case {
        std::vector<std::string> hostArgs;
        const char* line;
    };
    const Case cases[] = {
        {{},
         "ofxhost: plug-in persistent message (OfxMessageError): Render failed: Failed to fetch input image: Source"},
        {{"--host-profile", "strict"},
         "ofxhost: plug-in message (OfxMessageError): Render failed: Failed to fetch input image: Source"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(joined(c.hostArgs));
        std::vector<std::string> args = {"render",   bundlePath(kDiagnostic),
                                         "--output", "/tmp/host_interop_fail.exr",
                                         "--size",   "8x8",
                                         "--input",  "Source=none",
                                         "--frames", "0:2"};
        args.insert(args.end(), c.hostArgs.begin(), c.hostArgs.end());
        const OfxhostResult r = runOfxhost(args);
        EXPECT_EQ(r.exitCode, 2) << r.err;
        // Searching again from one past the first match finds any second posting of the same line.
        const size_t first = r.err.find(c.line);
        ASSERT_NE(first, std::string::npos) << r.err;
        EXPECT_EQ(r.err.find(c.line, first + 1), std::string::npos) << "posted more than once:\n" << r.err;
    }
    // The bundle log, rotated backups included, must record the underlying setupAndProcess error.
    EXPECT_TRUE(logContains(readBundleLogWithBackups(kDiagnostic),
                            "ERROR in setupAndProcess: Failed to fetch input image: Source"));
}
