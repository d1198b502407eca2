// Render and GPU properties, accumulation controls and the overlay choice.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "OfxhostRunner.h"

namespace {

using nlohmann::json;
using Names = std::vector<std::string>;

// describe_types announces CUDA, CUDA streams and OpenCL. describe_overlays announces none of the
// four, so Metal stays off in both.
TEST(GpuSupport, AnnouncedFromTheKernelPlatformsButNeverMetal) {
    const json types = describeBundle("describe_types");
    EXPECT_EQ(types["gpu"].value("cuda", ""), "true");
    EXPECT_EQ(types["gpu"].value("cudaStream", ""), "true");
    EXPECT_EQ(types["gpu"].value("openCL", ""), "true");
    EXPECT_NE(types["gpu"].value("metal", ""), "true");

    const json metalOnly = describeBundle("describe_overlays");
    for (const char* api : {"cuda", "cudaStream", "openCL", "metal"}) {
        EXPECT_NE(metalOnly["gpu"].value(api, ""), "true") << api;
    }
}

// Grouping puts a vendor before the category. The definition's vendor wins over one set by the
// build, and with neither the category stands alone.
TEST(Grouping, TheVendorFromTheDefinitionOrTheBuildLeadsTheCategory) {
    const struct {
        const char* bundle;
        const char* grouping;
    } cases[] = {
        {"describe_vendor", "Definition Works/Framework Tests"},  // the definition wins over the build
        {"describe_vendor_build", "Build Works/Framework Tests"},
        {"describe_types", "Tests/Describe"},  // neither names one
    };
    for (const auto& c : cases) {
        const json described = describeBundle(c.bundle);
        EXPECT_EQ(describedPlugin(described).value("grouping", ""), c.grouping) << c.bundle;
    }
}

TEST(AccumulationBuffers, FlushCacheControlsAndSequentialRender) {
    // On the default profile, a bundle with accumulation buffers asks for sequential render value
    // 2 and gets a top-level Flush Cache button.
    const json legacy = describeBundle("describe_accum", {"--host", "org.example.viewer"});
    EXPECT_EQ(describedPlugin(legacy).value("sequentialRender", 0), 2);
    const json& ctx = describedContext(legacy, "filter");
    const json& button = findParam(ctx, "flush_cache");
    EXPECT_EQ(button.value("kind", ""), "PushButton");
    EXPECT_EQ(button.value("label", ""), "Flush Cache");
    // The fallback "x" makes an absent parent fail; an empty string means the button sits at top
    // level.
    EXPECT_EQ(button.value("parent", "x"), "");
    // The counter is described as a hidden, disabled, non-animating integer from 0 to 999999
    // starting at 0.
    const json& counter = findParam(ctx, "_flush_cache_counter");
    EXPECT_EQ(counter.value("kind", ""), "Integer");
    EXPECT_EQ(counter.value("label", ""), " ");
    EXPECT_EQ(counter.value("secret", false), true);
    EXPECT_EQ(counter.value("enabled", true), false);
    EXPECT_EQ(counter.value("animates", true), false);
    EXPECT_EQ(counter.value("min", -1), 0);
    EXPECT_EQ(counter.value("max", -1), 999999);
    EXPECT_EQ(counter.value("default", -1), 0);

    // On the paged host both controls lead the Settings page, ahead of the three framework groups.
    const json paged = describeBundle("describe_accum", {"--host", "com.autodesk.flame"});
    EXPECT_EQ(pageChildren(describedContext(paged, "filter"), "Settings"),
              (Names{"flush_cache", "_flush_cache_counter", "factoryPresets", "myPresets", "blendHelpGroup"}));

    // Without accumulation buffers there is neither control nor the sequential wish.
    const json plain = describeBundle("describe_center");
    EXPECT_TRUE(findParam(describedContext(plain, "filter"), "flush_cache").is_null());
    EXPECT_TRUE(findParam(describedContext(plain, "filter"), "_flush_cache_counter").is_null());
    // NE passes when sequentialRender is missing or holds any value but 2.
    EXPECT_NE(describedPlugin(plain).value("sequentialRender", 0), 2);
}

// The host refuses the sequential-render and no-spatial-awareness properties, yet describe still
// finishes: the label and flush button are set, and the log records each refusal as skipped.
TEST(AccumulationBuffers, HostsRejectingOptionalPropertiesStillGetTheEffect) {
    const json described = describeBundle("describe_accum", {"--reject", "OfxImageEffectInstancePropSequentialRender",
                                                             "--reject", "OfxImageEffectPropNoSpatialAwareness"});
    // Read after describeBundle, so the log holds this describe's lines.
    const std::string log = readBundleLog("describe_accum");
    const json& plugin = describedPlugin(described);
    EXPECT_NE(plugin.value("sequentialRender", 0), 2);
    EXPECT_EQ(plugin.value("label", ""), "Describe Accum");
    EXPECT_FALSE(findParam(describedContext(described, "filter"), "flush_cache").is_null());
    EXPECT_TRUE(logContains(log, "[DEBUG]   setSequentialRender not supported by host (skipped)"));
    EXPECT_TRUE(logContains(log, "[DEBUG]   setNoSpatialAwareness not supported by host (skipped)"));
    EXPECT_TRUE(logContains(log, "[INFO] GenericEffectFactory::describe completed successfully"));
}

// The same bundle is described twice. With the overlay host property set to 1, its two overlays
// are registered and the plugin announces an overlay interact. Set to 0, neither registration line
// appears and no interact is announced.
TEST(OverlayChoice, OverlaysAreRegisteredOnlyForHostsWithOverlaySupport) {
    const json withOverlays =
        describeBundle("describe_overlays", {"--host-prop", "OfxImageEffectPropSupportsOverlays=1"});
    std::string log = readBundleLog("describe_overlays");
    EXPECT_TRUE(logContains(log, "hasXmlOverlays=1, hasCenterParam=0, supportsOverlays=1"));
    EXPECT_TRUE(logContains(log, "[INFO] Registered 2 overlays for effect 'Describe Overlays' (coordSystem=1)"));
    EXPECT_TRUE(logContains(log, "XML overlay interact registered for effect 'Describe Overlays' with 2 overlays"));
    EXPECT_EQ(describedPlugin(withOverlays).value("overlayInteract", false), true);

    const json without = describeBundle("describe_overlays", {"--host-prop", "OfxImageEffectPropSupportsOverlays=0"});
    // The log is read again; the npos checks rely on it no longer holding the first describe's
    // registration lines.
    log = readBundleLog("describe_overlays");
    EXPECT_TRUE(logContains(log, "hasXmlOverlays=1, hasCenterParam=0, supportsOverlays=0"));
    EXPECT_EQ(log.find("Registered 2 overlays"), std::string::npos);
    EXPECT_EQ(log.find("overlay interact registered"), std::string::npos);
    EXPECT_EQ(describedPlugin(without).value("overlayInteract", true), false);
}

// A center parameter with no overlay section still yields an interact, logged as the legacy kind,
// and the overlay registry is not used.
TEST(OverlayChoice, CenterParameterIsFoundWithoutAnOverlaySection) {
    const json described = describeBundle("describe_center", {"--host-prop", "OfxImageEffectPropSupportsOverlays=1"});
    const std::string log = readBundleLog("describe_center");
    EXPECT_TRUE(logContains(log, "hasXmlOverlays=0, hasCenterParam=1, supportsOverlays=1"));
    EXPECT_TRUE(logContains(log, "Legacy overlay interact registered for effect 'Describe Center'"));
    EXPECT_EQ(describedPlugin(described).value("overlayInteract", false), true);
    // A point interact needs no registry entry.
    EXPECT_EQ(log.find("overlays for effect"), std::string::npos);
}

// For this host id the log carries the identity, the raw host description and the one-line profile
// summary. The summary is matched exactly, flag by flag.
TEST(HostProfileLog, IdentityRawFlagsAndProfileAreLogged) {
    describeBundle("describe_center",
                   {"--host", "uk.co.thefoundry.nuke.14", "--host-prop", "OfxImageEffectPropSupportsOverlays=0"});
    const std::string log = readBundleLog("describe_center");
    EXPECT_TRUE(logContains(log, "[INFO] HostCapabilities: Host identity — name='uk.co.thefoundry.nuke.14'"));
    EXPECT_TRUE(logContains(log, "[INFO] HostCapabilities: RAW OFX host desc — supportsCudaRender="));
    EXPECT_TRUE(logContains(log,
                            "[INFO] HostCapabilities: Profile 'Nuke' — pages=0, resetOptions=1, presetPrePop=1, "
                            "cudaReported=1, cudaFallback=0, metalFallback=1, drawSuite=0, mayCapAuxInputs=0"));
    EXPECT_TRUE(logContains(log, "[INFO] Host 'Nuke' reportsCudaSupport: true"));
}

}  // namespace

namespace {

// The CUDA context warm-up runs during describe only on a profile that reports CUDA support. The
// other host logs the skip and never starts initialization.
TEST(CudaWarmUp, OnlyOnHostsThatRenderThroughCuda) {
    describeBundle("describe_accum", {"--host", "DaVinciResolve"});
    std::string log = readBundleLog("describe_accum");
    EXPECT_TRUE(logContains(log, "[INFO] Host 'Resolve' reportsCudaSupport: true"));
    EXPECT_TRUE(logContains(log, "[DEBUG] Initializing CUDA context (warm-up)..."));
    EXPECT_TRUE(logContains(log, "[DEBUG] CUDA context warm-up complete in "));

    describeBundle("describe_accum", {"--host", "com.autodesk.flame"});
    log = readBundleLog("describe_accum");
    EXPECT_TRUE(logContains(log, "[INFO] Host 'Flame' reportsCudaSupport: false"));
    EXPECT_TRUE(logContains(log, "[DEBUG] Skipping CUDA warm-up (host does not support CUDA rendering)"));
    EXPECT_EQ(log.find("Initializing CUDA context"), std::string::npos);
}

}  // namespace
