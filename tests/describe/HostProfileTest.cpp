/*
 * Checks that the name a host reports selects its capability profile. Known names match exactly
 * and case-sensitively, except that names containing the Nuke spelling map to that profile. Every
 * other name, the empty one included, gets a conservative default whose host and display names are
 * both the reported name. A parameterised suite compares each profile field against a ProfileCase
 * row, and a second test checks that the free HostKind lookup agrees with the kind the profile
 * carries.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "plugin/HostCapabilities.h"

namespace {

// One row of expected profile values. The field order must match the positional brace initialisers
// below, so a new field has to be inserted at the same position in every row.
struct ProfileCase {
    std::string reported;
    std::string hostName;
    std::string displayName;
    bool resetOptions, pages, drawSuite, overlayToggle, cuda, cudaFallback, metalFallback;
    // Tolerance for a backward frame jump; only the first profile row expects a non-zero value,
    // 15.0.
    double backwardJump;
    bool presetPrePop, capAux;
};

class HostProfileTest : public ::testing::TestWithParam<ProfileCase> {};

TEST_P(HostProfileTest, SelectsProfileByReportedName) {
    const ProfileCase& c = GetParam();
    const HostCapabilities caps = HostCapabilities::profileForHostName(c.reported);
    EXPECT_EQ(caps.hostName, c.hostName);
    EXPECT_EQ(caps.displayName, c.displayName);
    EXPECT_EQ(caps.resetOptions, c.resetOptions);
    EXPECT_EQ(caps.supportsPages, c.pages);
    EXPECT_EQ(caps.supportsDrawSuite, c.drawSuite);
    EXPECT_EQ(caps.supportsOverlayToggle, c.overlayToggle);
    EXPECT_EQ(caps.reportsCudaSupport, c.cuda);
    EXPECT_EQ(caps.cudaFallback, c.cudaFallback);
    EXPECT_EQ(caps.metalFallback, c.metalFallback);
    EXPECT_DOUBLE_EQ(caps.backwardJumpTolerance, c.backwardJump);
    EXPECT_EQ(caps.presetPrePop, c.presetPrePop);
    EXPECT_EQ(caps.mayCapAuxInputs, c.capAux);
    // The overlay flag is never the profile's decision.
    EXPECT_FALSE(caps.supportsOverlays);
}

// The fallback rows show the default profile: every capability off and zero tolerance, except
// presetPrePop, which is true.
INSTANTIATE_TEST_SUITE_P(
    Hosts, HostProfileTest,
    ::testing::Values(
        ProfileCase{"DaVinciResolve", "DaVinciResolve", "Resolve", true, false, true, false, true, false, false, 15.0,
                    false, true},
        ProfileCase{"com.autodesk.flame", "com.autodesk.flame", "Flame", false, true, true, true, false, true, true,
                    0.0, true, false},
        ProfileCase{"uk.co.thefoundry.nuke", "uk.co.thefoundry.nuke", "Nuke", true, false, false, false, true, false,
                    true, 0.0, true, false},
        // Any name containing "nuke" or "Nuke" is Nuke, keeping the reported name.
        ProfileCase{"uk.co.thefoundry.nuke.15", "uk.co.thefoundry.nuke.15", "Nuke", true, false, false, false, true,
                    false, true, 0.0, true, false},
        ProfileCase{"NukeStudio", "NukeStudio", "Nuke", true, false, false, false, true, false, true, 0.0, true, false},
        ProfileCase{"com.blackmagicdesign.Fusion", "com.blackmagicdesign.Fusion", "Fusion", true, false, false, false,
                    true, true, true, 0.0, false, false},
        // Matching is case-sensitive: these are unknown hosts named as reported.
        ProfileCase{"com.blackmagicdesign.fusion", "com.blackmagicdesign.fusion", "com.blackmagicdesign.fusion", false,
                    false, false, false, false, false, false, 0.0, true, false},
        ProfileCase{"NUKE", "NUKE", "NUKE", false, false, false, false, false, false, false, 0.0, true, false},
        ProfileCase{"davinciresolve", "davinciresolve", "davinciresolve", false, false, false, false, false, false,
                    false, 0.0, true, false},
        ProfileCase{"", "", "", false, false, false, false, false, false, false, 0.0, true, false}));

// For each name the free lookup and the profile must give the same kind; the lower-case Fusion
// spelling and the empty name both map to Unknown.
TEST(HostKinds, ReportedNamesMapToTheirKindAndTheProfileCarriesIt) {
    const std::pair<const char*, HostKind> cases[] = {
        {"DaVinciResolve", HostKind::Resolve},
        {"com.autodesk.flame", HostKind::Flame},
        {"uk.co.thefoundry.nuke", HostKind::Nuke},
        {"NukeStudio", HostKind::Nuke},
        {"com.blackmagicdesign.Fusion", HostKind::Fusion},
        {"com.blackmagicdesign.fusion", HostKind::Unknown},
        {"", HostKind::Unknown},
    };
    for (const auto& [name, kind] : cases) {
        EXPECT_EQ(hostKindForName(name), kind) << name;
        EXPECT_EQ(HostCapabilities::profileForHostName(name).kind, kind) << name;
    }
}

}  // namespace
