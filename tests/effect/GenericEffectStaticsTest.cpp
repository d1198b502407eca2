/*
 * Checks how a bundle name comes from a definition path: the part after the last slash or
 * backslash, with a trailing ".xml" dropped only when something comes before it.
 */
#include <string>

#include <gtest/gtest.h>

#include "effect/GenericEffect.h"

namespace {

TEST(GenericEffect, BundleNameFromDefinitionPath) {
    struct Case {
        const char* path;
        const char* bundle;
    };
    const Case cases[] = {
        {"/usr/OFX/Plugins/fx.ofx.bundle/Contents/effects/alpha_diagnostic_v0_3.xml", "alpha_diagnostic_v0_3"},
        {"C:\\x\\fx.xml", "fx"},
        {"plain_name", "plain_name"},
        {"a.xml", "a"},    // five characters: the suffix goes
        {".xml", ".xml"},  // four: kept whole
        {"/a/b/.xml", ".xml"},
        {"fx.XML", "fx.XML"},  // the suffix test is case-sensitive
        {"dir/", ""},
        {"", ""},
        {"a/b\\c.xml", "c"},
    };
    // Each failure message carries its path, so the failing case can be told apart.
    for (const Case& c : cases) EXPECT_EQ(GenericEffect::deriveBundleName(c.path), c.bundle) << c.path;
}

}  // namespace
