/*
 * Checks the pure helpers that fix a plug-in's identity as hosts see it: the identifier built from
 * the definition file's base name, the vendor/category grouping string, the stripping of quotes
 * from effect names and the rule that marks an input clip as a mask. Each test is table-driven and
 * streams the input into the failure message, so a failing row names itself.
 */
#include <gtest/gtest.h>

#include <string>

#include "plugin/EffectNameText.h"
#include "plugin/GenericEffectFactory.h"
#include "plugin/PluginGrouping.h"
#include "plugin/XMLInputManager.h"

namespace {

// The base name starts after the last '/' or '\', whichever comes later, and only its final
// extension is dropped. So "my.effect.xml" keeps "my.effect", a segment with no dot is kept whole,
// and an empty path still yields the bare prefix.
TEST(PluginIdentifier, IsTheDefinitionFileBaseName) {
    const struct {
        const char* path;
        const char* identifier;
    } cases[] = {
        {"/usr/OFX/Plugins/alpha_diagnostic_v0_3.ofx.bundle/Contents/effects/alpha_diagnostic_v0_3.xml",
         "com.velkora.alpha_diagnostic_v0_3"},
        {"C:\\effects\\glow.xml", "com.velkora.glow"},
        {"dir/sub\\mixed.xml", "com.velkora.mixed"},
        {"plain.xml", "com.velkora.plain"},
        {"/no/extension/blur", "com.velkora.blur"},
        {"/x/my.effect.xml", "com.velkora.my.effect"},
        {"", "com.velkora."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GenericEffectFactory::generatePluginIdentifier(c.path), c.identifier) << c.path;
    // A second argument replaces the default prefix as given, with no separator added, so the
    // prefix supplies its own trailing dot.
    EXPECT_EQ(GenericEffectFactory::generatePluginIdentifier("/x/glow.xml", "org.example."), "org.example.glow");
}

// The category stands alone when it equals the vendor or starts with "vendor/". A bare prefix
// match ("Acmeish") or the vendor further down the path ("Tools/Acme") still gets the vendor
// prepended, and an empty vendor leaves the category unchanged.
TEST(PluginGrouping, VendorIsTheFirstLevelUnlessTheCategoryHasIt) {
    const struct {
        const char* vendor;
        const char* category;
        const char* grouping;
    } cases[] = {
        {"", "Corvane Studio", "Corvane Studio"},
        {"Acme", "Blur", "Acme/Blur"},
        {"Acme", "Acme", "Acme"},
        {"Acme", "Acme/Blur", "Acme/Blur"},
        {"Acme", "Acmeish", "Acme/Acmeish"},
        {"Acme", "Tools/Acme", "Acme/Tools/Acme"},
    };
    for (const auto& c : cases) EXPECT_EQ(pluginGrouping(c.vendor, c.category), c.grouping) << c.category;
    // The definition's vendor wins and the build's vendor is the fallback; both empty, or a null
    // build value, gives an empty string.
    EXPECT_EQ(effectVendor("Definition", "Build"), "Definition");
    EXPECT_EQ(effectVendor("", "Build"), "Build");
    EXPECT_EQ(effectVendor("", ""), "");
    EXPECT_EQ(effectVendor("", nullptr), "");
}

// Quotes come off only when the name starts and ends with one and has at least two characters, so
// a single quote character is left as it is.
TEST(EffectName, QuotesAreStrippedOnlyInPairs) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"\"alpha_diagnostic_v0_3\"", "alpha_diagnostic_v0_3"},
        {"alpha_diagnostic_v0_3", "alpha_diagnostic_v0_3"},
        {"\"half_quoted", "\"half_quoted"},
        {"half_quoted\"", "half_quoted\""},
        {"\"\"", ""},
        {"\"", "\""},
    };
    for (const auto& c : cases) EXPECT_EQ(stripEffectNameQuotes(c.in), c.out) << c.in;
}

// An isMask of -1 means the definition did not say, so the name decides: "mask" or "matte" in any
// case and position matches, as in "HoldoutMASK" and "mattes_in". An explicit 0 or 1 overrides the
// name either way.
TEST(InputClips, MaskRuleFollowsStatementThenName) {
    const struct {
        const char* name;
        int isMask;
        bool mask;
    } cases[] = {
        {"Matte", -1, true}, {"HoldoutMASK", -1, true}, {"mattes_in", -1, true}, {"Source", -1, false},
        {"Matte", 0, false}, {"Source", 1, true},       {"", -1, false},
    };
    for (const auto& c : cases) {
        XMLEffectDefinition::InputDef input;
        input.name = c.name;
        input.isMask = c.isMask;
        EXPECT_EQ(XMLInputManager::isMaskClip(input), c.mask) << c.name << " is_mask=" << c.isMask;
    }
}

}  // namespace
