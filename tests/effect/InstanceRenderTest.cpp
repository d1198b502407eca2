// What the instance hands its kernels, seen through rendered pixels: input
// textures (host and device memory, updated in place between frames), the
// no-input defaults, bundled resources and the transition state; and the CPU
// runtime's live objects after destruction, also when allocations fail.

#include <memory>
#include <string>

#include <cuda_cpu_testing.h>

#include <gtest/gtest.h>

#include "InstanceTestHost.h"
#include "ofxImageEffect.h"

namespace {

using ofxhost::ImageBuffer;
using ofxhost::Pixel;

struct LiveCountsGuard {
    cuda_cpu::LiveCounts before = cuda_cpu::liveCounts();
    void expectBack(const std::string& what) const {
        const cuda_cpu::LiveCounts after = cuda_cpu::liveCounts();
        EXPECT_EQ(after.allocations, before.allocations) << what;
        EXPECT_EQ(after.arrays, before.arrays) << what;
        EXPECT_EQ(after.textures, before.textures) << what;
        EXPECT_EQ(after.surfaces, before.surfaces) << what;
        EXPECT_EQ(after.streams, before.streams) << what;
        EXPECT_EQ(after.bytes, before.bytes) << what;
    }
};

std::shared_ptr<ImageBuffer> solid(int w, int h, Pixel p) {
    return std::make_shared<ImageBuffer>(ofxhost::makeSolid(w, h, p));
}

ofxhost::RenderOutcome renderAt(ofxhost::Instance& instance, double time) {
    ofxhost::RenderRequest request;
    request.time = time;
    request.checkIdentity = false;
    return instance.render(request);
}

void expectEveryPixel(const ImageBuffer& image, Pixel expected, const std::string& what) {
    ASSERT_FALSE(image.empty()) << what;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const Pixel p = image.at(x, y);
            ASSERT_EQ(p.r, expected.r) << what << " at " << x << "," << y;
            ASSERT_EQ(p.g, expected.g) << what << " at " << x << "," << y;
            ASSERT_EQ(p.b, expected.b) << what << " at " << x << "," << y;
            ASSERT_EQ(p.a, expected.a) << what << " at " << x << "," << y;
        }
    }
}

// The probe kernel writes (Source.r, Source.g, Matte.r, Matte.a).
// Host images are copied into arrays; device images are read in place
// through a pitch-2D view when their row pitch suits the texture hardware
// (32-byte multiples here) and copied otherwise.
struct ProbeCase {
    bool cuda;
    int width;
    const char* name;
};

class ProbeRender : public ::testing::TestWithParam<ProbeCase> {};

TEST_P(ProbeRender, InputTexturesFollowTheFramesAndDefaultsFillUnconnectedInputs) {
    const ProbeCase param = GetParam();
    const int w = param.width;
    LiveCountsGuard counts;
    {
        InstanceTestHost host(INSTANCE_PROBE_BUNDLE, "ofxhost", param.cuda);
        ASSERT_TRUE(host.ok()) << host.error;
        auto instance = host.makeInstance(kOfxImageEffectContextFilter, w, 7);
        ASSERT_TRUE(instance->create().ok());

        // Matte unconnected: the white default stands in.
        ASSERT_TRUE(instance->bindInput("Source", solid(w, 7, {0.25f, 0.5f, 0.0f, 1.0f})));
        ASSERT_TRUE(instance->bindInput("Matte", nullptr));
        ofxhost::RenderOutcome first = renderAt(*instance, 0.0);
        ASSERT_TRUE(first.result.ok()) << ofxhost::statusName(first.result.status) << " " << first.error;
        expectEveryPixel(first.output, {0.25f, 0.5f, 1.0f, 1.0f}, "first frame");
        const cuda_cpu::LiveCounts afterFirst = cuda_cpu::liveCounts();

        // New pixels at the same size: the cached texture shows them, and no
        // input texture or array is added. (The host may hand out a new
        // output buffer, which brings a pooled manager with two arrays, two
        // textures and two surfaces; everything beyond the surfaces' share
        // belongs to the input and default textures.)
        ASSERT_TRUE(instance->bindInput("Source", solid(w, 7, {0.75f, 0.125f, 0.0f, 1.0f})));
        ofxhost::RenderOutcome second = renderAt(*instance, 1.0);
        ASSERT_TRUE(second.result.ok());
        expectEveryPixel(second.output, {0.75f, 0.125f, 1.0f, 1.0f}, "second frame");
        const cuda_cpu::LiveCounts afterSecond = cuda_cpu::liveCounts();
        EXPECT_EQ(afterSecond.arrays - afterSecond.surfaces, afterFirst.arrays - afterFirst.surfaces);
        EXPECT_EQ(afterSecond.textures - afterSecond.surfaces, afterFirst.textures - afterFirst.surfaces);
        EXPECT_EQ(afterSecond.allocations - afterSecond.surfaces, afterFirst.allocations - afterFirst.surfaces);

        // Connecting Matte gives it a texture of its own.
        ASSERT_TRUE(instance->bindInput("Matte", solid(w, 7, {0.375f, 0.0f, 0.0f, 0.625f})));
        ofxhost::RenderOutcome third = renderAt(*instance, 2.0);
        ASSERT_TRUE(third.result.ok());
        expectEveryPixel(third.output, {0.75f, 0.125f, 0.375f, 0.625f}, "matte connected");

        EXPECT_TRUE(instance->destroy().ok());
    }
    counts.expectBack("after destroying an instance that rendered");
}

INSTANTIATE_TEST_SUITE_P(HostAndDeviceImages, ProbeRender,
                         ::testing::Values(ProbeCase{false, 19, "HostImages"},
                                           ProbeCase{true, 19, "DeviceImagesCopied"},
                                           ProbeCase{true, 20, "DeviceImagesInPlace"}),
                         [](const ::testing::TestParamInfo<ProbeCase>& info) { return info.param.name; });

// The default colours fail once (the third, after black and white exist).
// A frame whose inputs are all connected does not need them and renders; a
// frame with Matte unconnected fails, saying why, and the next frame makes
// them and shows the white default. Nothing is left behind either way.
TEST(InstanceRender, FailedDefaultTexturesLeaveNothingBehind) {
    struct Case {
        const char* name;
        bool matteConnected;
        Pixel expected;
    } cases[] = {
        {"matte connected", true, {0.5f, 0.25f, 0.125f, 0.5f}},
        {"matte unconnected", false, {0.5f, 0.25f, 1.0f, 1.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LiveCountsGuard counts;
        {
            InstanceTestHost host(INSTANCE_PROBE_BUNDLE);
            ASSERT_TRUE(host.ok()) << host.error;
            auto instance = host.makeInstance(kOfxImageEffectContextFilter, 8, 4);
            ASSERT_TRUE(instance->create().ok());
            ASSERT_TRUE(instance->bindInput("Source", solid(8, 4, {0.5f, 0.25f, 0.0f, 1.0f})));
            ASSERT_TRUE(
                instance->bindInput("Matte", c.matteConnected ? solid(8, 4, {0.125f, 0.0f, 0.0f, 0.5f}) : nullptr));

            ASSERT_TRUE(cuda_cpu::injectFault("cudaMallocArray", 3, cudaErrorMemoryAllocation));
            ofxhost::RenderOutcome first = renderAt(*instance, 0.0);
            cuda_cpu::clearFaults();
            if (c.matteConnected) {
                ASSERT_TRUE(first.result.ok());
                expectEveryPixel(first.output, c.expected, "frame with the defaults missing");
            } else {
                EXPECT_FALSE(first.result.ok());
            }

            ofxhost::RenderOutcome second = renderAt(*instance, 1.0);
            ASSERT_TRUE(second.result.ok());
            expectEveryPixel(second.output, c.expected, "next frame");
            EXPECT_TRUE(instance->destroy().ok());
        }
        counts.expectBack("after a failed default texture");
        const std::string log = readTextFile(pluginLogPath("instance_probe"));
        EXPECT_NE(log.find("Failed to allocate transparent texture array"), std::string::npos);
        if (!c.matteConnected) {
            EXPECT_NE(log.find("Failed to create the default textures of unconnected inputs"), std::string::npos);
        }
    }
}

TEST(InstanceRender, BundledResourcesReachTheKernel) {
    LiveCountsGuard counts;
    {
        InstanceTestHost host(INSTANCE_RESOURCES_BUNDLE);
        ASSERT_TRUE(host.ok()) << host.error;
        auto instance = host.makeInstance(kOfxImageEffectContextFilter, 3, 2);
        ASSERT_TRUE(instance->create().ok());
        ASSERT_TRUE(instance->bindInput("Source", solid(3, 2, {0.0f, 0.0f, 0.0f, 1.0f})));
        ofxhost::RenderOutcome out = renderAt(*instance, 0.0);
        ASSERT_TRUE(out.result.ok()) << ofxhost::statusName(out.result.status) << " " << out.error;

        // ramp.exr is 3×2 with pixel (x, y) = (x / 4, y / 2, 0.25, 1); the
        // kernel writes (r, g, resource count, width × 10 + height).
        for (int y = 0; y < 2; ++y) {
            for (int x = 0; x < 3; ++x) {
                const Pixel p = out.output.at(x, y);
                EXPECT_EQ(p.r, x / 4.0f) << x << "," << y;
                EXPECT_EQ(p.g, y / 2.0f) << x << "," << y;
                EXPECT_EQ(p.b, 16.0f) << "17 loaded, kernels see the first 16";
                EXPECT_EQ(p.a, 32.0f);
            }
        }
        // Loaded once: a second frame decodes nothing again.
        ASSERT_TRUE(renderAt(*instance, 1.0).result.ok());
        EXPECT_TRUE(instance->destroy().ok());
    }
    counts.expectBack("after bundled resources");
    const std::string log = readTextFile(pluginLogPath("instance_resources"));
    const std::string missing =
        "Bundled resource 'absent' (file: absent.exr, lookup: absent) not found in embedded data";
    const std::size_t at = log.find(missing);
    EXPECT_NE(at, std::string::npos);
    EXPECT_EQ(log.find(missing, at + 1), std::string::npos) << "looked up once per instance";
    EXPECT_NE(log.find("WARNING: 17 bundled resources exceed MAX_BUNDLED_RESOURCES (16), truncated"),
              std::string::npos);
}

TEST(InstanceRender, TransitionStateReachesTheKernel) {
    // The wipe kernel writes (transitionProgress, isTransition, sourceCount, 1).
    struct Case {
        const char* context;
        const char* transition;  // host "Transition" value, when the context has one
        Pixel expected;
    };
    const Case cases[] = {
        {kOfxImageEffectContextTransition, "0.25", {0.25f, 1.0f, 2.0f, 1.0f}},
        // Created as a filter: no Transition parameter, progress 0, but the
        // definition still says transition.
        {kOfxImageEffectContextFilter, nullptr, {0.0f, 1.0f, 0.0f, 1.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.context);
        InstanceTestHost host(INSTANCE_TRANSITION_BUNDLE);
        ASSERT_TRUE(host.ok()) << host.error;
        auto instance = host.makeInstance(c.context, 4, 4);
        ASSERT_TRUE(instance->create().ok());
        if (c.transition) {
            ASSERT_TRUE(host.setParam(*instance, "Transition", c.transition)) << host.error;
            ASSERT_TRUE(instance->bindInput("SourceFrom", solid(4, 4, {1, 0, 0, 1})));
            ASSERT_TRUE(instance->bindInput("SourceTo", solid(4, 4, {0, 1, 0, 1})));
        } else {
            ASSERT_TRUE(instance->bindInput("Source", solid(4, 4, {1, 0, 0, 1})));
        }
        ofxhost::RenderOutcome out = renderAt(*instance, 0.0);
        ASSERT_TRUE(out.result.ok()) << ofxhost::statusName(out.result.status) << " " << out.error;
        expectEveryPixel(out.output, c.expected, c.context);
        EXPECT_TRUE(instance->destroy().ok());
    }
}

}  // namespace
