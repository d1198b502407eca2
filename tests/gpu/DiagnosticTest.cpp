// The diagnostic effect: its definition as the bundle embeds it, and every
// mode of the kernel run through its launcher on device textures and the
// buffer manager's surfaces.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "GpuTestSupport.h"

namespace {

struct Pixel {
    float r, g, b, a;
};

// Reads pixel (x, y) from a tightly packed RGBA float buffer of the given width; callers keep x
// and y in range.
Pixel at(const std::vector<float>& image, int width, int x, int y) {
    const float* p = &image[(static_cast<std::size_t>(y) * width + x) * 4];
    return {p[0], p[1], p[2], p[3]};
}

// Compares channels exactly, with where naming the failing pixel.
void expectPixel(const Pixel& got, const Pixel& want, const std::string& where) {
    EXPECT_EQ(got.r, want.r) << where;
    EXPECT_EQ(got.g, want.g) << where;
    EXPECT_EQ(got.b, want.b) << where;
    EXPECT_EQ(got.a, want.a) << where;
}

// Checks the parsed definition field by field: effect metadata, three inputs, five parameters in
// packing order, seven mode options, one UI page with two groups, and one pipeline with a CUDA and
// a Metal kernel.
TEST(DiagnosticDefinition, ReadsAsTheBundleEmbedsIt) {
    const XMLEffectDefinition& d = diagnosticDefinition();
    EXPECT_EQ(d.getName(), "ORVX Alpha Diagnostic v0.3");
    EXPECT_EQ(d.getCategory(), "Corvane Studio");
    EXPECT_EQ(d.getVersion(), "0.3");
    EXPECT_EQ(d.getDebugLevel(), "error");
    EXPECT_FALSE(d.isTransition());

    const auto& inputs = d.getInputs();
    ASSERT_EQ(inputs.size(), 3u);
    const struct {
        const char* name;
        const char* noInput;
        bool optional;
        int isMask;
    } wantInputs[] = {{"Source", "error", false, -1}, {"Matte", "white", true, 0}, {"Aux2", "white", true, 0}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(inputs[i].name, wantInputs[i].name);
        EXPECT_EQ(inputs[i].noInputMode, wantInputs[i].noInput) << inputs[i].name;
        EXPECT_EQ(inputs[i].optional, wantInputs[i].optional) << inputs[i].name;
        // Source is the only required input, and its isMask value differs from the two optional
        // ones.
        EXPECT_EQ(inputs[i].isMask, wantInputs[i].isMask) << inputs[i].name;
    }

    // Packing order decides the kernel's slots: the choice is int slot 0,
    // the four floats are float slots 0 to 3.
    const auto& params = d.getParameters();
    ASSERT_EQ(params.size(), 5u);
    const struct {
        const char* name;
        const char* type;
        double def;
    } wantParams[] = {{"mode", "choice", 0.0},
                      {"inject_r", "float", 0.5},
                      {"inject_g", "float", 0.0},
                      {"inject_b", "float", 0.0},
                      {"inject_a", "float", 0.5}};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(params[i].name, wantParams[i].name);
        EXPECT_EQ(params[i].type, wantParams[i].type);
        EXPECT_EQ(params[i].defaultValue, wantParams[i].def) << params[i].name;
    }
    // Each option's value matches its index here, so setMode(5) selects the luminance probe and
    // setMode(6) the split routing the kernel tests check.
    const auto& options = params[0].options;
    ASSERT_EQ(options.size(), 7u);
    EXPECT_EQ(options[5].value, "5");
    EXPECT_EQ(options[5].label, "Probe Input 2 Luminance");
    EXPECT_EQ(options[6].label, "Split Routing Demo");
    EXPECT_EQ(params[4].increment, 0.001);

    ASSERT_EQ(d.getUIPages().size(), 1u);
    ASSERT_EQ(d.getUIPages()[0].items.size(), 2u);
    EXPECT_EQ(d.getUIPages()[0].items[0].groupName, "Mode");
    EXPECT_EQ(d.getUIPages()[0].items[1].groupName, "Inject Constants");

    EXPECT_EQ(d.getEffectExecutions(), "1");
    ASSERT_EQ(d.getPipelines().size(), 1u);
    const auto& kernels = d.getPipelines()[0].kernels;
    ASSERT_EQ(kernels.size(), 2u);
    EXPECT_EQ(kernels[0].platform, "cuda");
    EXPECT_EQ(kernels[0].file, "diagnostic.cu");
    EXPECT_EQ(kernels[0].executions, 1);
    EXPECT_EQ(kernels[0].dispatch, "image");
    EXPECT_EQ(kernels[1].platform, "metal");
    EXPECT_EQ(kernels[1].file, "diagnostic.metal");
}

// Uniform inputs, one row of four pixels per mode.
TEST(DiagnosticKernel, ModesOnUniformInputs) {
    // All three inputs are uniform, so every pixel of the 4x2 output must equal the mode's
    // expected colour.
    DeviceImage source(4, 2, 0.5f, 0.0f, 0.0f, 0.5f);  // premultiplied half red
    DeviceImage matte(4, 2, 0.015625f, 0.015625f, 0.296875f, 0.75f);
    DeviceImage aux2(4, 2, 0.25f, 0.5f, 0.75f, 0.6f);
    const float luma = 0x1.26594cp-5f;  // g * 0.7152, then r and b fused in
    // From the expectations: mode 0 gives Source RGB with alpha 1, mode 1 gives Matte RGB, mode 2
    // the inject constants, mode 3 Source alpha as grey, mode 4 Matte alpha as grey, and mode 5
    // the luminance of Matte. The out-of-range modes 7, -1 and 1000 give the same (0.5, 0, 0, 0.5)
    // that mode 2 does.
    const struct {
        int mode;
        Pixel want;
    } cases[] = {
        {0, {0.5f, 0.0f, 0.0f, 1.0f}},    {1, {0.015625f, 0.015625f, 0.296875f, 1.0f}},
        {2, {0.5f, 0.0f, 0.0f, 0.5f}},    {3, {0.5f, 0.5f, 0.5f, 1.0f}},
        {4, {0.75f, 0.75f, 0.75f, 1.0f}}, {5, {luma, luma, luma, 1.0f}},
        {7, {0.5f, 0.0f, 0.0f, 0.5f}},    {-1, {0.5f, 0.0f, 0.0f, 0.5f}},
        {1000, {0.5f, 0.0f, 0.0f, 0.5f}},
    };
    for (const auto& c : cases) {
        // A fresh PassBlocks per case, so the mode is the only thing that changes between runs.
        PassBlocks blocks(4, 2);
        blocks.addSource(source.texture, "Source", 0);
        blocks.addSource(matte.texture, "Matte");
        blocks.addSource(aux2.texture, "Aux2");
        blocks.setMode(c.mode);
        const std::vector<float> out = renderDiagnostic(blocks);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 4; ++x)
                expectPixel(at(out, 4, x, y), c.want,
                            "mode " + std::to_string(c.mode) + " at " + std::to_string(x) + "," + std::to_string(y));
    }
    // The operation order matters: a plain left-to-right sum rounds differently.
    volatile float r = 0.015625f, g = 0.015625f, b = 0.296875f;
    const float plainSum = 0.2126f * r + 0.7152f * g + 0.0722f * b;
    EXPECT_NE(plainSum, luma);
}

TEST(DiagnosticKernel, InjectUsesTheParameterSlotsAndLuminanceOfWhiteIsOne) {
    DeviceImage white(2, 2, 1.0f, 1.0f, 1.0f, 1.0f);
    PassBlocks blocks(2, 2);
    blocks.addSource(white.texture, "Source", 0);
    blocks.addSource(white.texture, "Matte");
    blocks.addSource(white.texture, "Aux2");
    blocks.setMode(5);
    const Pixel lum = at(renderDiagnostic(blocks), 2, 1, 1);
    // The weights come out at 1 only up to rounding, so white is allowed to miss 1 by about one
    // float epsilon.
    EXPECT_NEAR(lum.r, 1.0f, 1.2e-7f);
    EXPECT_EQ(lum.r, lum.g);
    EXPECT_EQ(lum.r, lum.b);
    EXPECT_EQ(lum.a, 1.0f);

    blocks.setMode(2);
    // The inject alpha of 0 must come through as written: mode 2 outputs the four float slots
    // exactly, without forcing alpha to 1.
    blocks.setInject(0.125f, 0.25f, 0.375f, 0.0f);
    expectPixel(at(renderDiagnostic(blocks), 2, 0, 1), {0.125f, 0.25f, 0.375f, 0.0f}, "inject");
}

// Every pixel reads its own texel: row 0 of the output is row 0 of the input.
TEST(DiagnosticKernel, ProbesPassEachPixelThroughInPlace) {
    // A 7x5 ramp whose channels change with x and y, so a flipped, shifted or neighbouring read
    // would produce a wrong value.
    const int w = 7, h = 5;
    std::vector<float> ramp;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) ramp.insert(ramp.end(), {x / 8.0f, y / 8.0f, (x + y) / 16.0f, 0.25f + x / 64.0f});
    DeviceImage source(w, h, ramp);
    DeviceImage white(1, 1, 1.0f, 1.0f, 1.0f, 1.0f);
    for (int mode : {0, 3}) {
        PassBlocks blocks(w, h);
        blocks.addSource(source.texture, "Source", 0);
        blocks.addSource(white.texture, "Matte");
        blocks.addSource(white.texture, "Aux2");
        blocks.setMode(mode);
        const std::vector<float> out = renderDiagnostic(blocks);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const Pixel in = at(ramp, w, x, y);
                // Mode 0 keeps RGB and sets alpha to 1, and mode 3 repeats alpha into RGB; the 1x1
                // white Matte and Aux2 are not read in either mode.
                const Pixel want = mode == 0 ? Pixel{in.r, in.g, in.b, 1.0f} : Pixel{in.a, in.a, in.a, 1.0f};
                expectPixel(at(out, w, x, y), want,
                            "mode " + std::to_string(mode) + " at " + std::to_string(x) + "," + std::to_string(y));
            }
    }
}

// Five columns: 0 and 1 are the left half (u = 0.1, 0.3); 2 to 4 the right.
// Rows 0 and 1 of four are the lower half.
TEST(DiagnosticKernel, SplitRoutingOnAFivePixelWideImage) {
    DeviceImage source(5, 4, 0.9f, 0.8f, 0.7f, 0.5f);
    DeviceImage matte(5, 4, 0.5f, 0.25f, 0.75f, 1.0f);
    DeviceImage aux2(5, 4, 0.25f, 0.5f, 0.125f, 1.0f);
    PassBlocks blocks(5, 4);
    blocks.addSource(source.texture, "Source", 0);
    blocks.addSource(matte.texture, "Matte");
    blocks.addSource(aux2.texture, "Aux2");
    blocks.setMode(6);
    const std::vector<float> out = renderDiagnostic(blocks);
    const Pixel left = {0.9f, 0.8f, 0.7f, 1.0f};
    // Right-half colours from these expectations: the lower half scales Aux2 red and green by 0.2
    // and keeps its blue, and the upper half scales Matte red and blue by 0.2 and keeps its green.
    // The left half is Source RGB with alpha 1.
    const Pixel lowerRight = {0.2f * 0.25f, 0.2f * 0.5f, 0.125f, 1.0f};
    const Pixel upperRight = {0.2f * 0.5f, 0.25f, 0.2f * 0.75f, 1.0f};
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x) {
            // Columns below 2 are the left half; rows below 2 are the lower half, as the note
            // above says.
            const Pixel& want = x < 2 ? left : (y < 2 ? lowerRight : upperRight);
            expectPixel(at(out, 5, x, y), want, "at " + std::to_string(x) + "," + std::to_string(y));
        }
}

// Unconnected Matte and Aux2 get 1x1 white default textures; and should a
// texture be missing altogether the kernel reads the input's no-input colour
// instead of a null texture.
TEST(DiagnosticKernel, UnconnectedInputsReadWhite) {
    DeviceImage source(3, 3, 0.5f, 0.0f, 0.0f, 0.5f);
    DeviceImage whiteDefault(1, 1, 1.0f, 1.0f, 1.0f, 1.0f);
    const Pixel white = {1.0f, 1.0f, 1.0f, 1.0f};
    for (bool withDefaults : {true, false}) {
        // With defaults, the unconnected inputs get a real 1x1 white texture; without them,
        // texture 0 and a false flag are passed, and the output must still be white.
        const cudaTextureObject_t fallback = withDefaults ? whiteDefault.texture : 0;
        for (int mode : {1, 4, 6}) {
            PassBlocks blocks(3, 3);
            blocks.addSource(source.texture, "Source", 0);
            // noInputMode 2 is given directly here, rather than through addSource, so that a
            // missing texture falls back to white.
            blocks.sources.addExternalInput(fallback, false, "Matte", 0, 2, 0, 0, 4);
            blocks.sources.addExternalInput(fallback, false, "Aux2", 0, 2, 0, 0, 4);
            blocks.setMode(mode);
            const std::vector<float> out = renderDiagnostic(blocks);
            const std::string what =
                std::string(withDefaults ? "default textures" : "no textures") + ", mode " + std::to_string(mode);
            if (mode == 6) {
                // With white Matte and Aux2, the split's scaled channels read 0.2 and the kept
                // channel 1: (2,0) is lower right and (2,2) upper right.
                expectPixel(at(out, 3, 2, 0), {0.2f, 0.2f, 1.0f, 1.0f}, what);
                expectPixel(at(out, 3, 2, 2), {0.2f, 1.0f, 0.2f, 1.0f}, what);
            } else {
                expectPixel(at(out, 3, 1, 1), white, what);
            }
        }
    }
}

}  // namespace
