#include <gtest/gtest.h>

#include "host/Host.h"
#include "host/PropertySet.h"
#include "ofxProperty.h"

using namespace ofxhost;

namespace {
OfxPropertySetHandle h(PropertySet& p) { return reinterpret_cast<OfxPropertySetHandle>(&p); }
}  // namespace

TEST(PropertySuite, TypedAccessDimensionsAndErrors) {
    Host host(HostOptions{});
    auto* s = static_cast<const OfxPropertySuiteV1*>(host.fetchSuite(kOfxPropertySuite, 1));
    ASSERT_TRUE(s);
    PropertySet set("test");
    set.defineInt("fixed", {1, 2}, false, 2);

    EXPECT_EQ(s->propSetString(h(set), "list", 0, "a"), kOfxStatOK);
    EXPECT_EQ(s->propSetString(h(set), "list", 1, "b"), kOfxStatOK);
    EXPECT_EQ(s->propSetString(h(set), "list", 3, "gap"), kOfxStatErrBadIndex);
    int dim = 0;
    EXPECT_EQ(s->propGetDimension(h(set), "list", &dim), kOfxStatOK);
    EXPECT_EQ(dim, 2);
    char* text = nullptr;
    EXPECT_EQ(s->propGetString(h(set), "list", 1, &text), kOfxStatOK);
    EXPECT_STREQ(text, "b");

    int v[2] = {0, 0};
    EXPECT_EQ(s->propGetIntN(h(set), "fixed", 2, v), kOfxStatOK);
    EXPECT_EQ(v[1], 2);
    EXPECT_EQ(s->propSetInt(h(set), "fixed", 2, 9), kOfxStatErrBadIndex);
    EXPECT_EQ(s->propGetInt(h(set), "fixed", 2, v), kOfxStatErrBadIndex);
    double d = 0;
    EXPECT_EQ(s->propGetDouble(h(set), "fixed", 0, &d), kOfxStatErrValue);
    EXPECT_EQ(s->propSetDouble(h(set), "fixed", 0, 1.5), kOfxStatErrValue);
    EXPECT_EQ(s->propGetInt(h(set), "missing", 0, v), kOfxStatErrUnknown);

    int notASet = 0;
    OfxPropertySetHandle stale = reinterpret_cast<OfxPropertySetHandle>(&notASet);
    EXPECT_EQ(s->propGetInt(stale, "fixed", 0, v), kOfxStatErrBadHandle);
    EXPECT_EQ(s->propSetInt(nullptr, "fixed", 0, 1), kOfxStatErrBadHandle);
}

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
