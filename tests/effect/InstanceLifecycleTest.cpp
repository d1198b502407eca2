// Effect instances created, queried and destroyed through a host in this
// process: contexts, clip preferences, identity conditions, and the CPU
// runtime's live objects after destruction.

#include <string>

#include <cuda_cpu_testing.h>

#include <gtest/gtest.h>

#include "InstanceTestHost.h"
#include "ofxImageEffect.h"

namespace {

const int kWindow[4] = {0, 0, 8, 4};

void expectNoLiveGpuObjects(const cuda_cpu::LiveCounts& before, const std::string& what) {
    const cuda_cpu::LiveCounts after = cuda_cpu::liveCounts();
    EXPECT_EQ(after.allocations, before.allocations) << what;
    EXPECT_EQ(after.arrays, before.arrays) << what;
    EXPECT_EQ(after.textures, before.textures) << what;
    EXPECT_EQ(after.surfaces, before.surfaces) << what;
    EXPECT_EQ(after.streams, before.streams) << what;
    EXPECT_EQ(after.events, before.events) << what;
    EXPECT_EQ(after.bytes, before.bytes) << what;
}

TEST(InstanceLifecycle, CreatedAndDestroyedInEveryContext) {
    struct Case {
        const char* bundle;
        const char* context;
        int frameVarying;
    };
    const Case cases[] = {
        {INSTANCE_PROBE_BUNDLE, kOfxImageEffectContextFilter, 1},
        {INSTANCE_PROBE_BUNDLE, kOfxImageEffectContextGeneral, 1},
        {INSTANCE_TRANSITION_BUNDLE, kOfxImageEffectContextTransition, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.bundle) + " in " + c.context);
        const cuda_cpu::LiveCounts before = cuda_cpu::liveCounts();
        {
            InstanceTestHost host(c.bundle);
            ASSERT_TRUE(host.ok()) << host.error;
            auto instance = host.makeInstance(c.context);
            ASSERT_TRUE(instance) << host.error;
            const ofxhost::ActionResult created = instance->create();
            ASSERT_TRUE(created.ok()) << ofxhost::statusName(created.status) << " " << created.error;

            ofxhost::PropertySet prefs;
            EXPECT_TRUE(instance->clipPreferences(prefs).ok());
            EXPECT_EQ(prefs.getInt(kOfxImageEffectFrameVarying), c.frameVarying);

            // An instance that never rendered is destroyed cleanly, twice over.
            EXPECT_TRUE(instance->destroy().ok());
            auto second = host.makeInstance(c.context);
            ASSERT_TRUE(second->create().ok());
            EXPECT_TRUE(second->destroy().ok());
        }
        expectNoLiveGpuObjects(before, "after destroying instances that never rendered");
    }
}

TEST(InstanceLifecycle, TransitionDefinitionCreatedAsFilterWarnsAndCarriesOn) {
    InstanceTestHost host(INSTANCE_TRANSITION_BUNDLE);
    ASSERT_TRUE(host.ok()) << host.error;
    auto instance = host.makeInstance(kOfxImageEffectContextFilter);
    ASSERT_TRUE(instance) << host.error;
    ASSERT_TRUE(instance->create().ok());

    const std::string log = readTextFile(pluginLogPath("instance_transition"));
    EXPECT_NE(log.find("WARNING: Effect is defined as transition but host instantiated as filter! "
                       "Apply from Transitions bin, not Effects."),
              std::string::npos);

    // As a filter the definition's own input is fetched, so its identity
    // condition (always true) can name it.
    std::string clip;
    double clipTime = -1;
    ASSERT_TRUE(instance->isIdentity(3.0, kWindow, 1, 1, clip, clipTime).ok());
    EXPECT_EQ(clip, "Source");
    EXPECT_EQ(clipTime, 3.0);
    EXPECT_TRUE(instance->destroy().ok());
}

TEST(InstanceLifecycle, TransitionContextNeverPassesThrough) {
    // The first input's clip does not exist in the transition context, so a
    // condition that holds still leads to a normal render.
    InstanceTestHost host(INSTANCE_TRANSITION_BUNDLE);
    ASSERT_TRUE(host.ok()) << host.error;
    auto instance = host.makeInstance(kOfxImageEffectContextTransition);
    ASSERT_TRUE(instance->create().ok());
    std::string clip;
    double clipTime = -1;
    const ofxhost::ActionResult r = instance->isIdentity(1.0, kWindow, 1, 1, clip, clipTime);
    EXPECT_EQ(r.status, kOfxStatReplyDefault);
    EXPECT_TRUE(clip.empty());
    EXPECT_TRUE(instance->destroy().ok());
}

TEST(InstanceIdentity, ConditionsReadRealValuesFromTheFirstQuery) {
    InstanceTestHost host(INSTANCE_PROBE_BUNDLE);
    ASSERT_TRUE(host.ok()) << host.error;
    auto instance = host.makeInstance(kOfxImageEffectContextFilter);
    ASSERT_TRUE(instance->create().ok());

    // Conditions, or-ed: strength <= 0; count "sameAs" 2 (unknown operator,
    // never true); count == 7; style (choice index) >= 2; label_text == 42.
    // Defaults: strength 0.5, count 2, style 1, label_text "hello".
    struct Case {
        const char* param;
        const char* value;
        bool identity;
    };
    const Case cases[] = {
        {nullptr, nullptr, false},  // first query, before any render: real defaults, not zeros
        {"strength", "0", true},   {"strength", "0.001", false},  {"count", "7", true},
        {"style", "2", true},      {"label_text", "42abc", true}, {"label_text", "x42", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.param ? std::string(c.param) + "=" + c.value : std::string("defaults"));
        if (c.param) {
            ASSERT_TRUE(host.setParam(*instance, c.param, c.value)) << host.error;
        }
        std::string clip;
        double clipTime = -1;
        const ofxhost::ActionResult r = instance->isIdentity(5.0, kWindow, 1, 1, clip, clipTime);
        if (c.identity) {
            EXPECT_EQ(r.status, kOfxStatOK);
            EXPECT_EQ(clip, "Source");
            EXPECT_EQ(clipTime, 5.0);
        } else {
            EXPECT_EQ(r.status, kOfxStatReplyDefault);
        }
        // Back to the defaults for the next case.
        ASSERT_TRUE(host.setParam(*instance, "strength", "0.5"));
        ASSERT_TRUE(host.setParam(*instance, "count", "2"));
        ASSERT_TRUE(host.setParam(*instance, "style", "1"));
        ASSERT_TRUE(host.setParam(*instance, "label_text", "hello"));
    }

    // The lazy fetch skipped the one type it cannot read, with its error.
    const std::string log = readTextFile(pluginLogPath("instance_probe"));
    EXPECT_NE(log.find("Unsupported parameter type: curve"), std::string::npos);
    EXPECT_TRUE(instance->destroy().ok());
}

}  // namespace
