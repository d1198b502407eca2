// Pages, groups, padding and page synthesis as hosts see them.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "OfxhostRunner.h"

namespace {

using nlohmann::json;
using Names = std::vector<std::string>;

// Padding parameter names numbered from first to last inclusive, as the paged layout creates them.
Names padNames(int first, int last) {
    Names names;
    for (int k = first; k <= last; ++k) names.push_back("_pad_" + std::to_string(k));
    return names;
}

// Takes the first list by value, so it can be extended and returned without changing the caller's
// copy.
Names concat(Names a, const Names& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Returns names.size() for a missing name, so a missing name sorts after every present one in the
// ordering checks.
size_t indexOf(const Names& names, const std::string& name) {
    return static_cast<size_t>(std::find(names.begin(), names.end(), name) - names.begin());
}

// Describes the bundle for the paged host named by --host and checks pages, padding and creation
// order against the layout summary written to the bundle log.
TEST(PagedLayout, PadsEveryPageToWholeTabsAndAddsOverflowPages) {
    const json described = describeBundle("describe_pages", {"--host", "com.autodesk.flame"});
    const std::string log = readBundleLog("describe_pages");
    const json& ctx = describedContext(described, "filter");
    ASSERT_TRUE(ctx.is_object());

    // Fourteen double-row parameters fill seven columns: two tabs, padded to twelve.
    EXPECT_EQ(pageChildren(ctx, "Controls"), concat({"_grp_Wide"}, padNames(0, 4)));
    EXPECT_TRUE(pageChildren(ctx, "Controls (2)").empty());
    EXPECT_FALSE(findParam(ctx, "Controls (2)").is_null());
    // Padding numbers continue across pages; the top-level block comes where the page puts it.
    EXPECT_EQ(pageChildren(ctx, "Second"), concat({"top0", "top1", "_grp_Small"}, padNames(5, 8)));
    EXPECT_FALSE(findParam(ctx, "Empty").is_null());
    EXPECT_TRUE(pageChildren(ctx, "Empty").empty());
    // Padding ends at _pad_8: five padding columns on the first page plus four on the second, and
    // none on the empty page.
    EXPECT_TRUE(findParam(ctx, "_pad_9").is_null());

    // Layout order: each group followed by its parameters, overflow page, then padding.
    const Names order = paramNames(ctx);
    EXPECT_LT(indexOf(order, "Controls"), indexOf(order, "_grp_Wide"));
    EXPECT_EQ(indexOf(order, "_grp_Wide") + 1, indexOf(order, "w0"));
    EXPECT_LT(indexOf(order, "w13"), indexOf(order, "Controls (2)"));
    EXPECT_LT(indexOf(order, "Controls (2)"), indexOf(order, "_pad_0"));
    EXPECT_LT(indexOf(order, "_pad_4_4"), indexOf(order, "Second"));
    EXPECT_EQ(order.back(), "show_overlays");  // the Settings page is built last

    EXPECT_EQ(findParam(ctx, "w0").value("parent", ""), "_grp_Wide");
    EXPECT_EQ(findParam(ctx, "_grp_Wide").value("open", true), false);
    EXPECT_EQ(findParam(ctx, "_grp_Wide").value("hint", ""), "Fourteen double-row parameters");
    EXPECT_EQ(findParam(ctx, "top0").value("parent", "x"), "");
    // Referenced nowhere: never reaches a paged host.
    EXPECT_TRUE(findParam(ctx, "orphan").is_null());

    // The three pages are the definition's own. Its user tabs are 2 + 1 + 0 = 3, and the
    // separately counted Settings page brings the total to 4.
    EXPECT_TRUE(logContains(log, "[INFO] Using page layout for Flame (3 pages)"));
    EXPECT_TRUE(logContains(log, "  Page 'Controls': 7 columns used, padding to 12 (5 padding cols, 2 Flame tabs)"));
    EXPECT_TRUE(logContains(log, "  Page 'Second': 2 columns used, padding to 6 (4 padding cols, 1 Flame tab)\n"));
    EXPECT_TRUE(logContains(log, "  Page 'Empty': 0 columns used, padding to 0 (0 padding cols, 0 Flame tab)"));
    EXPECT_TRUE(logContains(log, "    Overflow page 'Controls (2)' for tab 2 of 2"));
    EXPECT_TRUE(logContains(log, "  Total Flame tabs: 4 (user: 3 + Settings: 1)\n"));
    // The unreferenced parameter is logged at error level even though the text says WARNING.
    EXPECT_TRUE(logContains(log, "[ERROR] WARNING: Parameter 'orphan' defined in <parameters> but not referenced"));
    EXPECT_TRUE(logContains(log, "[ERROR] WARNING: 1 parameters not referenced in <ui> groups."));
}

// A host without page support gets one Main page listing only the two groups; page, Settings and
// padding parameters are not created at all.
TEST(PagedLayout, HostWithoutPagesGetsTheSinglePageLayout) {
    const json described = describeBundle("describe_pages", {"--host", "DaVinciResolve"});
    const std::string log = readBundleLog("describe_pages");
    const json& ctx = describedContext(described, "filter");
    ASSERT_TRUE(ctx.is_object());
    EXPECT_TRUE(logContains(log, "[INFO] Resolve does not support pages — using legacy layout"));
    EXPECT_EQ(pageChildren(ctx, "Main"), (Names{"_grp_Wide", "_grp_Small"}));
    for (const char* absent : {"Controls", "Second", "Settings", "_pad_0"}) {
        EXPECT_TRUE(findParam(ctx, absent).is_null()) << absent;
    }
    // Created in definition order, the unreferenced one left ungrouped.
    const json& orphan = findParam(ctx, "orphan");
    ASSERT_FALSE(orphan.is_null());
    EXPECT_EQ(orphan.value("parent", "x"), "");
    EXPECT_EQ(findParam(ctx, "w13").value("parent", ""), "_grp_Wide");
    EXPECT_EQ(findParam(ctx, "top1").value("parent", "x"), "");
}

// The definition has seven groups and no pages. On the paged host the first six fill Main, and the
// seventh spills onto a synthesised Page 2 padded with five columns. This test reads the general
// context rather than filter.
TEST(PagedLayout, GroupsWithoutPagesAreSplitIntoPagesOnPagedHosts) {
    const json described = describeBundle("describe_synth", {"--host", "com.autodesk.flame"});
    const std::string log = readBundleLog("describe_synth");
    const json& ctx = describedContext(described, "general");
    ASSERT_TRUE(ctx.is_object());
    EXPECT_EQ(pageChildren(ctx, "Main"), (Names{"_grp_G1", "_grp_G2", "_grp_G3", "_grp_G4", "_grp_G5", "_grp_G6"}));
    EXPECT_EQ(pageChildren(ctx, "Page 2"), concat({"_grp_G7"}, padNames(0, 4)));
    EXPECT_EQ(pageChildren(ctx, "Settings"), (Names{"factoryPresets", "myPresets", "blendHelpGroup"}));
    EXPECT_TRUE(logContains(log, "[INFO] Using page layout for Flame (2 pages)"));
}

// An unrecognised host name falls back to the default profile without pages, so all seven groups
// stay on Main and no Page 2 is synthesised.
TEST(PagedLayout, UnknownHostKeepsGroupsWithoutPagesOnOnePage) {
    const json described = describeBundle("describe_synth", {"--host", "org.example.viewer"});
    const std::string log = readBundleLog("describe_synth");
    const json& ctx = describedContext(described, "filter");
    EXPECT_EQ(pageChildren(ctx, "Main"),
              (Names{"_grp_G1", "_grp_G2", "_grp_G3", "_grp_G4", "_grp_G5", "_grp_G6", "_grp_G7"}));
    EXPECT_TRUE(findParam(ctx, "Page 2").is_null());
    EXPECT_TRUE(logContains(log, "[INFO] Using legacy single-page layout"));
    EXPECT_TRUE(
        logContains(log, "HostCapabilities: Unknown host 'org.example.viewer' — using conservative default profile"));
}

// A transition-only definition offers just that context, with the clips SourceFrom, SourceTo and
// Output in that order and none of them supporting tiles.
TEST(TransitionDescribe, TransitionClipsAndProgressBeforeTheUsualControls) {
    const json described = describeBundle("describe_transition", {"--host", "org.example.viewer"});
    const json& plugin = describedPlugin(described);
    ASSERT_TRUE(plugin["contexts"].is_array());
    EXPECT_EQ(plugin["contexts"].size(), 1u);
    EXPECT_EQ(plugin["contexts"][0], "transition");
    const json& ctx = describedContext(described, "transition");
    ASSERT_TRUE(ctx.is_object());
    Names clips;
    for (const auto& clip : ctx["clips"]) {
        clips.push_back(clip.value("name", ""));
        EXPECT_EQ(clip.value("supportsTiles", true), false);
    }
    EXPECT_EQ(clips, (Names{"SourceFrom", "SourceTo", "Output"}));

    // The host-driven progress parameter is a scale double over 0..1 with a default of 0, and it
    // is created before every other parameter.
    const json& progress = findParam(ctx, "Transition");
    EXPECT_EQ(progress.value("hint", ""), "Transition progress (controlled by host)");
    EXPECT_DOUBLE_EQ(progress.value("default", -1.0), 0.0);
    EXPECT_DOUBLE_EQ(progress.value("min", -1.0), 0.0);
    EXPECT_DOUBLE_EQ(progress.value("max", -1.0), 1.0);
    EXPECT_DOUBLE_EQ(progress.value("displayMax", -1.0), 1.0);
    EXPECT_EQ(progress.value("doubleType", ""), "OfxParamDoubleTypeScale");
    const Names order = paramNames(ctx);
    EXPECT_EQ(order.front(), "Transition");
    // The definition's own parameters, the preset list and the Blend control are still created
    // after it.
    for (const char* name : {"softness", "preset_list", "Blend"}) EXPECT_FALSE(findParam(ctx, name).is_null()) << name;
}

}  // namespace
