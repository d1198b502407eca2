/*
 * Fetches the property suite from a Host and drives it on PropertySet objects passed as opaque
 * handles. The tests cover typed get and set, list growth and index limits, dimension, reset to
 * the defined value, read-only and rejected names, and overrides of the host's own properties from
 * text. The strict profile answers unknown for properties outside the core set, refuses mistyped
 * writes with a line on stderr, and serves fewer suites. Options given by name can also withhold
 * single suites or properties.
 */
#include <gtest/gtest.h>

#include "host/Host.h"
#include "host/PropertySet.h"
#include "ofxProperty.h"

using namespace ofxhost;

namespace {
// The handle is only the set's address, and the suite must still tell a real set from other
// memory.
OfxPropertySetHandle h(PropertySet& p) { return reinterpret_cast<OfxPropertySetHandle>(&p); }
}  // namespace

TEST(PropertySuite, TypedAccessDimensionsAndErrors) {
    Host host(HostOptions{});
    auto* s = static_cast<const OfxPropertySuiteV1*>(host.fetchSuite(kOfxPropertySuite, 1));
    ASSERT_TRUE(s);
    PropertySet set("test");
    // "fixed" holds ints 1 and 2 with dimension 2. The "ro" case below shows that true in the
    // third argument makes a property read-only.
    set.defineInt("fixed", {1, 2}, false, 2);

    EXPECT_EQ(s->propSetString(h(set), "list", 0, "a"), kOfxStatOK);
    EXPECT_EQ(s->propSetString(h(set), "list", 1, "b"), kOfxStatOK);
    // Past the end a list grows, the values between left empty; a wild index
    // is refused instead of allocated.
    EXPECT_EQ(s->propSetString(h(set), "list", 3, "gap"), kOfxStatOK);
    EXPECT_EQ(s->propSetString(h(set), "list", 1 << 30, "wild"), kOfxStatErrBadIndex);
    EXPECT_EQ(s->propSetString(h(set), "list", 0x7fffffff, "wild"), kOfxStatErrBadIndex);
    int dim = 0;
    EXPECT_EQ(s->propGetDimension(h(set), "list", &dim), kOfxStatOK);
    EXPECT_EQ(dim, 4);
    char* text = nullptr;
    EXPECT_EQ(s->propGetString(h(set), "list", 1, &text), kOfxStatOK);
    EXPECT_STREQ(text, "b");
    EXPECT_EQ(s->propGetString(h(set), "list", 2, &text), kOfxStatOK);
    EXPECT_STREQ(text, "");
    EXPECT_EQ(s->propGetString(h(set), "list", 0x7fffffff, &text), kOfxStatErrBadIndex);

    int v[2] = {0, 0};
    EXPECT_EQ(s->propGetIntN(h(set), "fixed", 2, v), kOfxStatOK);
    EXPECT_EQ(v[1], 2);
    // Unlike the undefined list, the defined dimension of 2 stops writes and reads at index 2.
    EXPECT_EQ(s->propSetInt(h(set), "fixed", 2, 9), kOfxStatErrBadIndex);
    EXPECT_EQ(s->propGetInt(h(set), "fixed", 2, v), kOfxStatErrBadIndex);
    double d = 0;
    // An int property accessed as double fails with a value error both ways, not with a
    // conversion.
    EXPECT_EQ(s->propGetDouble(h(set), "fixed", 0, &d), kOfxStatErrValue);
    EXPECT_EQ(s->propSetDouble(h(set), "fixed", 0, 1.5), kOfxStatErrValue);
    EXPECT_EQ(s->propGetInt(h(set), "missing", 0, v), kOfxStatErrUnknown);

    // A pointer to an int and a null pointer are both refused as bad handles.
    int notASet = 0;
    OfxPropertySetHandle stale = reinterpret_cast<OfxPropertySetHandle>(&notASet);
    EXPECT_EQ(s->propGetInt(stale, "fixed", 0, v), kOfxStatErrBadHandle);
    EXPECT_EQ(s->propSetInt(nullptr, "fixed", 0, 1), kOfxStatErrBadHandle);
}

// A list write replaces the whole list, so three strings followed by one leave just "z". Reset
// returns to the definition: the empty option list, or 2 at index 1 of "pair".
TEST(PropertySuite, ListsAreReplacedAndResetToTheirDefinition) {
    Host host(HostOptions{});
    auto* s = static_cast<const OfxPropertySuiteV1*>(host.fetchSuite(kOfxPropertySuite, 1));
    PropertySet set("param");
    set.defineString("options", {}, false, -1);
    set.defineDouble("pair", {1, 2}, false, 2);
    const char* three[] = {"a", "b", "c"};
    const char* one[] = {"z"};
    ASSERT_EQ(s->propSetStringN(h(set), "options", 3, three), kOfxStatOK);
    ASSERT_EQ(s->propSetStringN(h(set), "options", 1, one), kOfxStatOK);
    EXPECT_EQ(set.getStrings("options"), std::vector<std::string>{"z"});
    ASSERT_EQ(s->propReset(h(set), "options"), kOfxStatOK);
    EXPECT_TRUE(set.getStrings("options").empty());
    ASSERT_EQ(s->propSetDouble(h(set), "pair", 1, 5.0), kOfxStatOK);
    ASSERT_EQ(s->propReset(h(set), "pair"), kOfxStatOK);
    EXPECT_EQ(set.getDouble("pair", 1), 2.0);
    EXPECT_EQ(s->propReset(h(set), "missing"), kOfxStatErrUnknown);
}

// A rejected name is refused as unknown, is not created by the write, and leaves one
// propertyRejected event in the trace.
TEST(PropertySuite, ReadOnlyClosedAndRejectedProperties) {
    HostOptions options;
    options.rejected = {"OfxImageEffectPropNoSpatialAwareness"};
    Host host(options);
    auto* s = static_cast<const OfxPropertySuiteV1*>(host.fetchSuite(kOfxPropertySuite, 1));
    PropertySet set("descriptor");
    set.setRejected(&host.options().rejected);
    set.defineString("ro", {"x"}, true, 1);
    EXPECT_EQ(s->propSetString(h(set), "ro", 0, "y"), kOfxStatErrValue);
    EXPECT_EQ(s->propSetInt(h(set), "OfxImageEffectPropNoSpatialAwareness", 0, 1), kOfxStatErrUnknown);
    EXPECT_FALSE(set.has("OfxImageEffectPropNoSpatialAwareness"));
    EXPECT_EQ(host.trace().since(0, "propertyRejected").size(), 1u);

    // The host's own set is closed and read-only to plug-ins.
    EXPECT_EQ(s->propSetInt(host.ofxHost()->host, kOfxPropAPIVersion, 0, 9), kOfxStatErrValue);
    EXPECT_EQ(s->propSetInt(host.ofxHost()->host, "NewThing", 0, 9), kOfxStatErrUnknown);
}

// Override text is parsed per property: "19,1,3" becomes three ints, so index 2 is 3, and "1.5,2"
// becomes doubles. The name comes from options.name, and non-numeric text for the API version is
// refused.
TEST(HostProperties, OverridesFromText) {
    HostOptions options;
    options.name = "DaVinciResolve";
    options.props = {{kOfxPropVersion, "19,1,3"},
                     {kOfxPropVersionLabel, "19.1.3"},
                     {"OfxImageEffectPropSupportsOverlays", "0"},
                     {"Custom", "1.5,2"}};
    Host host(options);
    std::string error;
    ASSERT_TRUE(host.applyOverrides(error)) << error;
    PropertySet& p = host.props();
    EXPECT_EQ(p.getString(kOfxPropName), "DaVinciResolve");
    EXPECT_EQ(p.getInt(kOfxPropVersion, 2), 3);
    EXPECT_EQ(p.getString(kOfxPropVersionLabel), "19.1.3");
    EXPECT_EQ(p.getInt("OfxImageEffectPropSupportsOverlays"), 0);
    EXPECT_EQ(p.getDouble("Custom", 1), 2.0);
    EXPECT_FALSE(setPropertyFromText(p, kOfxPropAPIVersion, "one", error));
    EXPECT_EQ(host.fetchSuite("NoSuchSuite", 1), nullptr);
}

// Under the strict profile even the host's own non-core properties answer unknown, while core
// names stay usable and clip-preference names accept any clip suffix.
TEST(StrictProfile, HidesNonCorePropertiesAndRejectsMistypedWritesLoudly) {
    HostOptions options;
    options.strict = true;
    Host host(options);
    auto* s = static_cast<const OfxPropertySuiteV1*>(host.fetchSuite(kOfxPropertySuite, 1));
    ASSERT_TRUE(s);
    PropertySet set("clip descriptor");

    // Outside the core set: unknown for writes, reads, dimension and reset,
    // even on the host's own properties.
    EXPECT_EQ(s->propSetString(h(set), "OfxImageEffectPropCudaRenderSupported", 0, "true"), kOfxStatErrUnknown);
    char* text = nullptr;
    EXPECT_EQ(s->propGetString(h(host.props()), "OfxImageEffectPropCudaRenderSupported", 0, &text), kOfxStatErrUnknown);
    int dim = 0;
    EXPECT_EQ(s->propGetDimension(h(host.props()), "OfxImageEffectInstancePropSequentialRender", &dim),
              kOfxStatErrUnknown);
    EXPECT_EQ(s->propReset(h(set), "OfxParamPropGroupOpen"), kOfxStatErrUnknown);
    // Core properties, and the clip-preference names built from a clip name.
    EXPECT_EQ(s->propGetDimension(h(host.props()), "OfxImageEffectPropSupportedComponents", &dim), kOfxStatOK);
    EXPECT_EQ(s->propSetInt(h(set), "OfxImageClipPropOptional", 0, 1), kOfxStatOK);
    EXPECT_EQ(s->propSetString(h(set), "OfxImageClipPropDepth_Source", 0, "OfxBitDepthFloat"), kOfxStatOK);

    // Wrong type or beyond the dimension: an error status and a line naming
    // the property on stderr, even on a set that would take anything.
    struct Case {
        const char* property;
        OfxStatus expected;
        const char* message;
    };
    // Each message names the property, the set's name and either the attempted type or the index
    // limit. The render-scale case fails on index 2 because its dimension is 2, and it is written
    // at that index below.
    const Case cases[] = {
        {"OfxImageClipPropIsMask", kOfxStatErrValue, "OfxImageClipPropIsMask on the clip descriptor as double"},
        {"OfxImageEffectPropRenderScale", kOfxStatErrBadIndex,
         "OfxImageEffectPropRenderScale on the clip descriptor up to index 2"},
        {"OfxImageClipPropDepth_Matte", kOfxStatErrValue,
         "OfxImageClipPropDepth_Matte on the clip descriptor as double"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.property);
        ::testing::internal::CaptureStderr();
        const OfxStatus st = std::string(c.property) == "OfxImageEffectPropRenderScale"
                                 ? s->propSetDouble(h(set), c.property, 2, 1.0)
                                 : s->propSetDouble(h(set), c.property, 0, 1.0);
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(st, c.expected);
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
    }
}

// Strict hosts serve the core suites, the message suite only at version 1, and none of the draw,
// parametric or timeline suites.
TEST(StrictProfile, SuitesLeftOutByProfileOrByName) {
    HostOptions strict;
    strict.strict = true;
    {
        Host host(strict);
        for (const char* name : {"OfxPropertySuite", "OfxImageEffectSuite", "OfxParameterSuite", "OfxMemorySuite",
                                 "OfxMultiThreadSuite", "OfxInteractSuite"})
            EXPECT_NE(host.fetchSuite(name, 1), nullptr) << name;
        EXPECT_NE(host.fetchSuite("OfxMessageSuite", 1), nullptr);
        EXPECT_EQ(host.fetchSuite("OfxMessageSuite", 2), nullptr);
        for (const char* name : {"OfxDrawSuite", "OfxParametricParameterSuite", "OfxTimeLineSuite"})
            EXPECT_EQ(host.fetchSuite(name, 1), nullptr) << name;
    }
    // Absent suites and unknown properties named in the options are withheld on a host that is
    // otherwise lenient, so the draw suite is still served and other property names are still
    // taken.
    HostOptions named;
    named.absentSuites = {"OfxMultiThreadSuite"};
    named.unknownProps = {"OfxImageClipPropOptional"};
    Host host(named);
    EXPECT_EQ(host.fetchSuite("OfxMultiThreadSuite", 1), nullptr);
    EXPECT_NE(host.fetchSuite("OfxDrawSuite", 1), nullptr);
    auto* s = static_cast<const OfxPropertySuiteV1*>(host.fetchSuite(kOfxPropertySuite, 1));
    PropertySet set("clip descriptor");
    EXPECT_EQ(s->propSetInt(h(set), "OfxImageClipPropOptional", 0, 1), kOfxStatErrUnknown);
    EXPECT_EQ(s->propSetInt(h(set), "AnythingElse", 0, 1), kOfxStatOK);
}
