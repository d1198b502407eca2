// Definitions that cannot be described: the host hears of the failure, the
// log says why, and nothing crashes.

#include <gtest/gtest.h>

#include <string>

#include "OfxhostRunner.h"

namespace {

using nlohmann::json;

TEST(DescribeFailures, ParameterNamedLikeAFrameworkControlFailsTheContextByName) {
    for (const char* host : {"org.example.viewer", "com.autodesk.flame"}) {
        SCOPED_TRACE(host);
        const OfxhostResult r = runOfxhost({"describe", bundlePath("describe_clash"), "--host", host});
        const std::string log = readBundleLog("describe_clash");
        EXPECT_LT(r.exitCode, 128) << "ofxhost died: " << r.err;
        // Written although the definition asks for errors only.
        EXPECT_TRUE(logContains(log, "[ERROR] ✗ GenericEffectFactory::describeInContext failed: "));
        EXPECT_TRUE(logContains(log, "'Blend'"));
        // The host is told the context failed; describe itself went through.
        EXPECT_EQ(r.exitCode, 2) << r.err;
        const json parsed = json::parse(r.out, nullptr, false);
        ASSERT_FALSE(parsed.is_discarded()) << r.out;
        EXPECT_EQ(parsed.value("label", ""), "Describe Clash");
        const json& filter = describedContext(parsed, "filter");
        ASSERT_TRUE(filter.is_object());
        EXPECT_NE(filter.value("status", ""), "kOfxStatOK");
        // ...and why, through its message suite.
        EXPECT_NE(r.err.find("plug-in message (OfxMessageError): Describe failed: "), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("'Blend'"), std::string::npos) << r.err;
    }
}

TEST(DescribeFailures, AnInputDeclaredTwiceKeepsItsFirstDeclaration) {
    const OfxhostResult r = runOfxhost({"describe", bundlePath("describe_dupinput"), "--context", "filter"});
    const std::string log = readBundleLog("describe_dupinput");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const json parsed = json::parse(r.out, nullptr, false);
    ASSERT_FALSE(parsed.is_discarded()) << r.out;
    const json& filter = describedContext(parsed, "filter");
    // The later optional declaration must not make the required source
    // optional.
    EXPECT_EQ(findClip(filter, "Source").value("optional", true), false);
    EXPECT_EQ(findClip(filter, "Matte").value("optional", false), true);
    EXPECT_TRUE(
        logContains(log, "[ERROR] XMLInputManager: input 'Source' is declared twice - the first declaration stands"));
    // This bundle was built with an identifier prefix of its own.
    EXPECT_EQ(parsed.value("identifier", ""), "org.example.tests.describe_dupinput");
}

TEST(DescribeFailures, DefinitionThatDoesNotParseOffersNoPlugins) {
    const OfxhostResult r = runOfxhost({"list", bundlePath("describe_badxml")});
    const std::string log = readBundleLog("describe_badxml");
    EXPECT_LT(r.exitCode, 128) << "ofxhost died: " << r.err;
    EXPECT_EQ(r.out.find("com.velkora.describe_badxml"), std::string::npos) << r.out;
    EXPECT_TRUE(logContains(log, "[ERROR] Failed to parse embedded XML: Effect must have a <pipeline> section"));
    EXPECT_TRUE(logContains(log, "[ERROR] Could not create the effect factory: Failed to parse embedded XML"));
}

}  // namespace

namespace {

TEST(DescribeFailures, ClipsHalfDeclaredFailTheContextInsteadOfAddingASecondSet) {
    // Supported components are mandatory on a clip: refusing them fails the clip.
    const OfxhostResult r = runOfxhost({"describe", bundlePath("describe_types"), "--context", "filter", "--reject",
                                        "OfxImageEffectPropSupportedComponents"});
    const std::string log = readBundleLog("describe_types");
    EXPECT_EQ(r.exitCode, 2) << r.err;
    EXPECT_TRUE(logContains(log, "[ERROR] XMLInputManager: EXCEPTION in createClip for 'Source'"));
    EXPECT_TRUE(logContains(log, "[ERROR] XMLInputManager: ERROR - createClip returned null for 'Source'"));
    EXPECT_TRUE(logContains(
        log, "[ERROR] ✗ GenericEffectFactory::describeInContext failed: Failed to declare the effect's clips"));
    EXPECT_EQ(log.find("falling back to manual clips"), std::string::npos);
}

}  // namespace
