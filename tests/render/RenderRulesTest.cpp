// Rules of the render path that need no host: which images can be rendered
// and how repetition counts are read.

#include <gtest/gtest.h>

#include <string>

#include "effect/ExecutionCount.h"
#include "effect/ImageValidation.h"

namespace {

TEST(ImageShape, OnlyFloatRGBAWithWholeRowsIsAccepted) {
    struct Case {
        int width, height, rowBytes;
        bool floatDepth, rgba;
        bool ok;
    } cases[] = {
        {37, 23, 37 * 16, true, true, true},
        {37, 23, 37 * 16 + 12, true, true, true},   // padded rows
        {37, 23, 37 * 16 - 1, true, true, false},   // a row does not fit
        {37, 23, -37 * 16, true, true, true},       // rows stored top-down
        {37, 23, -37 * 16 - 12, true, true, true},  // padded, top-down
        {37, 23, -37 * 16 + 1, true, true, false},  // a row does not fit either way
        {0, 23, 0, true, true, false},
        {37, -1, 37 * 16, true, true, false},
        {37, 23, 37 * 16, false, true, false},
        {37, 23, 37 * 16, true, false, false},
        {200000000, 1, 2147483647, true, true, false},  // width x 16 exceeds any int row
    };
    for (const Case& c : cases) {
        const std::string problem = describeImageProblem(c.width, c.height, c.rowBytes, c.floatDepth, c.rgba);
        EXPECT_EQ(c.ok, problem.empty()) << c.width << "x" << c.height << " rowBytes " << c.rowBytes << ": " << problem;
    }
}

TEST(ExecutionCounts, TextsParametersAndTheCap) {
    struct Case {
        const char* text;
        int paramValue;
        int expected;
    } cases[] = {
        {"", 0, 1},
        {"1", 0, 1},
        {"3", 0, 3},
        {"0", 0, 1},
        {"-4", 0, 1},
        {"abc", 0, 1},
        {"12x", 0, 12},
        {"100000000000000000000", 0, MAX_EXECUTION_COUNT},
        {"100000", 0, MAX_EXECUTION_COUNT},
        {"param:passes", 3, 3},
        {"param:passes", 1000000, MAX_EXECUTION_COUNT},
        {"param:passes", -2, 1},
    };
    for (const Case& c : cases) {
        std::string asked;
        const int count = resolveExecutionCount(
            c.text,
            [&](const std::string& name) {
                asked = name;
                return c.paramValue;
            },
            "Executions");
        EXPECT_EQ(c.expected, count) << "'" << c.text << "'";
        if (std::string(c.text).rfind("param:", 0) == 0) {
            EXPECT_EQ("passes", asked);
        }
    }
}

TEST(ExecutionCounts, FramePassesMultiplyEveryCount) {
    using Def = XMLEffectDefinition;
    auto kernel = [](const char* platform, int executions) {
        Def::KernelDef k;
        k.platform = platform;
        k.platformKind = parseKernelPlatform(platform);
        k.executions = executions;
        return k;
    };
    Def::PipelineDef first;
    first.kernels = {kernel("cuda", 2), kernel("metal", 50), kernel("cuda", 3)};
    Def::PipelineDef second;
    second.executions = "param:iters";
    second.kernels = {kernel("cuda", 1)};
    Def::PipelineDef metalOnly;
    metalOnly.executions = "param:never";
    metalOnly.kernels = {kernel("metal", 9)};
    const std::vector<Def::PipelineDef> pipelines = {first, second, metalOnly};

    std::vector<std::string> asked;
    auto read = [&](int value) {
        return [&asked, value](const std::string& name) {
            asked.push_back(name);
            return value;
        };
    };
    // (5 + 7) * 4: the metal kernels and the process without CUDA kernels
    // do not count, and the latter's parameter is not read.
    EXPECT_EQ(countFramePasses(4, pipelines, KernelPlatform::Cuda, read(7)), 48);
    EXPECT_EQ(asked, std::vector<std::string>{"iters"});
    // Each count is capped at 256, the product is not: 256 * (5 + 256) is
    // far above what one frame may run.
    EXPECT_GT(countFramePasses(256, pipelines, KernelPlatform::Cuda, read(1000000)), MAX_FRAME_PASSES);
    EXPECT_LE(countFramePasses(1, pipelines, KernelPlatform::Cuda, read(256)), MAX_FRAME_PASSES);
}

}  // namespace
