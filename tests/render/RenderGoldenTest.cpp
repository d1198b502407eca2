// Exact output bytes of the diagnostic effect and a multi-pass test effect
// on inputs whose every texel differs: every mode, with and without the
// global blend, on host and device memory, with inputs of the output's size
// and of other sizes (whose samples then fall between texels). The hashes
// were taken from the plain renderer; any change in the render path that
// moves one bit of one pixel fails here.

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "RenderTestHost.h"

namespace {

using ofxhost::ImageBuffer;

// FNV-1a over the pixel bytes of every row (padding excluded).
uint64_t pixelHash(const ImageBuffer& image) {
    uint64_t h = 1469598103934665603ull;
    for (int y = 0; y < image.height(); ++y) {
        const unsigned char* p = reinterpret_cast<const unsigned char*>(image.row(y));
        for (size_t i = 0; i < static_cast<size_t>(image.width()) * 16; ++i) {
            h ^= p[i];
            h *= 1099511628211ull;
        }
    }
    return h;
}

enum class Inputs { SameSize, OtherSizes };

struct GoldenCase {
    const char* bundle;
    int mode;  // -1: the effect has no mode parameter
    const char* blend;
    bool deviceMemory;
    Inputs inputs;
    uint64_t hash;
};

constexpr int W = 61;
constexpr int H = 37;

std::shared_ptr<ImageBuffer> image(ImageBuffer b) { return std::make_shared<ImageBuffer>(std::move(b)); }

uint64_t render(const GoldenCase& c, std::string& error) {
    ofxhost::HostOptions options;
    options.cuda = c.deviceMemory;
    RenderTestHost host(c.bundle, options);
    if (!host.ok()) {
        error = host.error;
        return 0;
    }
    auto instance = host.makeInstance(W, H);
    if (!instance) {
        error = host.error;
        return 0;
    }
    const bool same = c.inputs == Inputs::SameSize;
    instance->bindInput("Source", image(same ? ofxhost::makeChart(W, H) : ofxhost::makeChart(23, 17)));
    if (c.mode >= 0) {
        instance->bindInput("Matte", image(same ? ofxhost::makeGradient(W, H) : ofxhost::makeGradient(80, 51)));
        instance->bindInput("Aux2", image(same ? ofxhost::makeChecker(W, H, 5) : ofxhost::makeChecker(9, 70, 3)));
        if (!host.setParam(*instance, "mode", std::to_string(c.mode)) ||
            !host.setParam(*instance, "inject_b", "0.375") || !host.setParam(*instance, "Blend", c.blend)) {
            error = host.error;
            return 0;
        }
    }
    ofxhost::RenderOutcome out = renderFrame(*instance);
    instance->destroy();
    if (!out.result.ok()) {
        error = out.result.error + out.error;
        return 0;
    }
    return pixelHash(out.output);
}

TEST(RenderGolden, OutputBytesStayExactlyTheSame) {
    const char* const D = DIAGNOSTIC_BUNDLE;
    const char* const M = MULTIPASS_BUNDLE;
    const GoldenCase cases[] = {
        {D, 0, "1", false, Inputs::SameSize, 0x4bff490ee9ee3addull},
        {D, 1, "1", false, Inputs::SameSize, 0xde0e2ecdf7d5e6a6ull},
        {D, 2, "1", false, Inputs::SameSize, 0xdc403ceb5a98538dull},
        {D, 3, "1", false, Inputs::SameSize, 0x8c6ed6e1c48b119bull},
        {D, 4, "1", false, Inputs::SameSize, 0xde0e2ecdf7d5e6a6ull},
        {D, 5, "1", false, Inputs::SameSize, 0xcb6816ab16ae9d0aull},
        {D, 6, "1", false, Inputs::SameSize, 0x90cdd59eb0a8f73eull},
        {D, 0, "1", false, Inputs::OtherSizes, 0x1fa61c26d33ae2a2ull},
        {D, 1, "1", false, Inputs::OtherSizes, 0x8e3d742d09a8e2f5ull},
        {D, 5, "1", false, Inputs::OtherSizes, 0x78e2376ce9064f3ull},
        {D, 6, "1", false, Inputs::OtherSizes, 0xc6e8b55462c05beeull},
        {D, 6, "1", true, Inputs::OtherSizes, 0xc6e8b55462c05beeull},
        {D, 6, "0.3", false, Inputs::SameSize, 0xbe7a20af28c2fc5aull},
        {D, 6, "0.3", true, Inputs::OtherSizes, 0x2305a39fb3e0a7d4ull},
        {D, 2, "0.7", false, Inputs::OtherSizes, 0x9f92f684d586108bull},
        {M, -1, "1", false, Inputs::SameSize, 0xdf859e516a442ae1ull},
        {M, -1, "1", true, Inputs::OtherSizes, 0x27cfaef0b03e414cull},
    };
    for (const GoldenCase& c : cases) {
        const std::string label = std::string(c.bundle == D ? "diagnostic" : "multipass") + " mode " +
                                  std::to_string(c.mode) + " blend " + c.blend +
                                  (c.deviceMemory ? " device" : " host") +
                                  (c.inputs == Inputs::SameSize ? " same-size" : " other-sizes");
        SCOPED_TRACE(label);
        std::string error;
        const uint64_t h = render(c, error);
        ASSERT_TRUE(error.empty()) << error;
        EXPECT_EQ(h, c.hash) << std::hex << "0x" << h << "ull";
    }
}

}  // namespace
