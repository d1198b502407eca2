// The diagnostic effect as hosts see it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "OfxhostRunner.h"

namespace {

using nlohmann::json;

// Bundle described by every test below. Each test runs its own describe with the host arguments it
// needs, so tests share no result.
const char* const kDiagnostic = "alpha_diagnostic_v0_3";

// Turns a JSON array of strings into a vector so a whole list, order included, compares in one
// EXPECT_EQ. A value that is not an array gives an empty vector, which fails against any expected
// list.
std::vector<std::string> strings(const json& list) {
    std::vector<std::string> out;
    if (list.is_array()) {
        for (const auto& item : list) out.push_back(item.get<std::string>());
    }
    return out;
}

// With the host id org.example.viewer, the default profile applies. The plugin keeps the
// definition's identity, both contexts and float-only images, turns every listed capability flag
// off and announces CUDA with streams as its GPU path.
TEST(DiagnosticDescribe, UnknownHostGetsFilterAndGeneralFloatCudaOnly) {
    const json described = describeBundle(kDiagnostic, {"--host", "org.example.viewer"});
    const json& plugin = describedPlugin(described);
    EXPECT_EQ(plugin.value("identifier", ""), "com.velkora.alpha_diagnostic_v0_3");
    EXPECT_EQ(plugin.value("version", ""), "1.0");
    EXPECT_EQ(plugin.value("label", ""), "ORVX Alpha Diagnostic v0.3");
    EXPECT_EQ(plugin.value("grouping", ""), "Corvane Studio");
    // rfind with position 0 can only match at the start, so this checks that the description
    // begins with the phrase and leaves the rest free.
    EXPECT_EQ(plugin.value("description", "").rfind("Diagnostic tool for measuring host alpha", 0), 0u);
    EXPECT_EQ(strings(plugin["contexts"]), (std::vector<std::string>{"filter", "general"}));
    EXPECT_EQ(strings(plugin["bitDepths"]), (std::vector<std::string>{"OfxBitDepthFloat"}));
    for (const char* flag : {"singleInstance", "hostFrameThreading", "supportsMultiResolution", "supportsTiles",
                             "temporalClipAccess", "renderTwiceAlways", "supportsMultipleClipPARs"}) {
        // The fallback is true, so a flag missing from the output fails just as a flag set to true
        // would.
        EXPECT_EQ(plugin.value(flag, true), false) << flag;
    }
    EXPECT_EQ(plugin.value("renderThreadSafety", ""), "OfxImageEffectRenderInstanceSafe");
    EXPECT_EQ(plugin["gpu"].value("cuda", ""), "true");
    EXPECT_EQ(plugin["gpu"].value("cudaStream", ""), "true");
    EXPECT_NE(plugin["gpu"].value("openCL", ""), "true");
    EXPECT_NE(plugin["gpu"].value("metal", ""), "true");
    EXPECT_EQ(plugin.value("overlayInteract", true), false);
}

TEST(DiagnosticDescribe, UnknownHostClipsParametersAndFrameworkControls) {
    const json described = describeBundle(kDiagnostic, {"--host", "org.example.viewer"});
    // Both contexts must come out identical here, and SCOPED_TRACE tags every failure with the
    // context name.
    for (const char* name : {"filter", "general"}) {
        SCOPED_TRACE(name);
        const json& ctx = describedContext(described, name);
        // ASSERT returns from the whole test, so a missing filter context also skips the general
        // context.
        ASSERT_TRUE(ctx.is_object());

        std::vector<std::string> clipNames;
        for (const auto& clip : ctx["clips"]) clipNames.push_back(clip.value("name", ""));
        // Order matters: the mandatory Source first, then the two auxiliary inputs, with Output
        // last.
        EXPECT_EQ(clipNames, (std::vector<std::string>{"Source", "Matte", "Aux2", "Output"}));
        EXPECT_EQ(findClip(ctx, "Source").value("optional", true), false);
        for (const char* aux : {"Matte", "Aux2"}) {
            EXPECT_EQ(findClip(ctx, aux).value("optional", false), true) << aux;
            EXPECT_EQ(findClip(ctx, aux).value("isMask", true), false) << aux;  // stated is_mask="false"
        }
        // Every clip, Output included, accepts only RGBA and supports tiles.
        for (const auto& clip : ctx["clips"]) {
            EXPECT_EQ(strings(clip["supportedComponents"]), (std::vector<std::string>{"OfxImageComponentRGBA"}));
            EXPECT_EQ(clip.value("supportsTiles", false), true);
        }

        const json& mode = findParam(ctx, "mode");
        EXPECT_EQ(mode.value("kind", ""), "Choice");
        EXPECT_EQ(strings(mode["options"]),
                  (std::vector<std::string>{"Probe Input 1 RGB", "Probe Input 2 RGB", "Inject Constant",
                                            "Probe Input 1 Alpha", "Probe Input 2 Alpha", "Probe Input 2 Luminance",
                                            "Split Routing Demo"}));
        // Default index 0 selects the first option, Probe Input 1 RGB.
        EXPECT_EQ(mode.value("default", -1), 0);
        EXPECT_EQ(mode.value("parent", ""), "_grp_Mode");

        // Expected values for the four constants. They share the label forms, the 0 to 1 range,
        // the 0.001 step, three digits and the Inject Constants group, and differ only in name,
        // label and default.
        const struct {
            const char* name;
            const char* label;
            double def;
        } injects[] = {{"inject_r", "Inject R", 0.5},
                       {"inject_g", "Inject G", 0.0},
                       {"inject_b", "Inject B", 0.0},
                       {"inject_a", "Inject A", 0.5}};
        for (const auto& in : injects) {
            const json& p = findParam(ctx, in.name);
            EXPECT_EQ(p.value("kind", ""), "Double") << in.name;
            EXPECT_EQ(p.value("label", ""), in.label);
            EXPECT_EQ(p.value("shortLabel", ""), in.label);
            EXPECT_EQ(p.value("longLabel", ""), in.label);
            // EXPECT_DOUBLE_EQ tolerates a few units in the last place, so the decimal defaults
            // and the 0.001 step compare despite binary rounding.
            EXPECT_DOUBLE_EQ(p.value("default", -1.0), in.def) << in.name;
            EXPECT_DOUBLE_EQ(p.value("min", -1.0), 0.0);
            EXPECT_DOUBLE_EQ(p.value("max", -1.0), 1.0);
            EXPECT_DOUBLE_EQ(p.value("increment", -1.0), 0.001);
            EXPECT_EQ(p.value("digits", -1), 3);
            EXPECT_EQ(p.value("parent", ""), "_grp_Inject Constants");
        }

        // Blend sits in the Global Blend group with default 1.0; on the paged host below it moves
        // into blendHelpGroup.
        EXPECT_EQ(findParam(ctx, "Blend").value("parent", ""), "Global Blend");
        EXPECT_DOUBLE_EQ(findParam(ctx, "Blend").value("default", -1.0), 1.0);
        // Preset lists come filled at describe time: a single placeholder for factory presets, and
        // a placeholder plus a Load Defaults entry for user presets.
        EXPECT_EQ(strings(findParam(ctx, "factory_preset_list")["options"]),
                  (std::vector<std::string>{"(no factory presets)"}));
        EXPECT_EQ(strings(findParam(ctx, "preset_list")["options"]),
                  (std::vector<std::string>{"(no presets found)", ">> Load Defaults <<"}));
        // On this profile every preset control and the tutorials button share the presetsHelp
        // group.
        for (const char* control :
             {"factory_preset_list", "preset_list", "delete_preset", "preset_name", "save_preset", "tutorialsButton"}) {
            EXPECT_EQ(findParam(ctx, control).value("parent", ""), "presetsHelp") << control;
        }
        // The default profile fills preset lists at describe time, so no refresh button.
        for (const char* absent : {"refresh_presets", "show_overlays", "_grp_aux_routing", "_aux_input2_feeds",
                                   "flush_cache", "_flush_cache_counter", "getHelp", "Settings", "Transition"}) {
            // findParam gives null for a name that was not described. This covers aux routing, the
            // flush-cache pair, the overlay toggle, the help button and the Settings and
            // Transition pages.
            EXPECT_TRUE(findParam(ctx, absent).is_null()) << absent;
        }
        // The Main page holds only the definition's two groups, in definition order, without
        // padding.
        EXPECT_EQ(pageChildren(ctx, "Main"), (std::vector<std::string>{"_grp_Mode", "_grp_Inject Constants"}));
    }
}

// The routing choice for the second input appears only in the general context. Its default index 1
// selects Matte, and its group starts closed.
TEST(DiagnosticDescribe, ResolveRoutesTheSecondInputInTheGeneralContextOnly) {
    const json described = describeBundle(kDiagnostic, {"--host", "DaVinciResolve"});
    const json& general = describedContext(described, "general");
    const json& feeds = findParam(general, "_aux_input2_feeds");
    EXPECT_EQ(strings(feeds["options"]), (std::vector<std::string>{"None", "Matte", "Aux2"}));
    EXPECT_EQ(feeds.value("default", -1), 1);
    EXPECT_EQ(feeds.value("parent", ""), "_grp_aux_routing");
    EXPECT_EQ(findParam(general, "_grp_aux_routing").value("open", true), false);
    EXPECT_EQ(findParam(general, "_grp_aux_routing").value("label", ""), "Resolve Color Page Aux Routing");

    const json& filter = describedContext(described, "filter");
    ASSERT_TRUE(filter.is_object());
    EXPECT_TRUE(findParam(filter, "_grp_aux_routing").is_null());
    EXPECT_TRUE(findParam(filter, "_aux_input2_feeds").is_null());
    // Resolve does not fill preset lists at describe time: it gets the refresh button.
    EXPECT_EQ(findParam(filter, "refresh_presets").value("parent", ""), "presetsHelp");
    // No page support: the definition's pages give way to the single page.
    EXPECT_EQ(pageChildren(filter, "Main"), (std::vector<std::string>{"_grp_Mode", "_grp_Inject Constants"}));
}

// On this paged host, framework controls leave presetsHelp for a Settings page, and the Main page
// is filled out with padding groups.
TEST(DiagnosticDescribe, FlameGetsPaddedPagesAndTheSettingsPage) {
    const json described = describeBundle(kDiagnostic, {"--host", "com.autodesk.flame"});
    const json& ctx = describedContext(described, "filter");
    ASSERT_TRUE(ctx.is_object());
    // Two one-column groups, padded to a whole tab of six columns.
    EXPECT_EQ(pageChildren(ctx, "Main"),
              (std::vector<std::string>{"_grp_Mode", "_grp_Inject Constants", "_pad_0", "_pad_1", "_pad_2", "_pad_3"}));
    // Settings gets three groups in order: factory presets, user presets, then blend, help and the
    // overlay toggle.
    EXPECT_EQ(pageChildren(ctx, "Settings"),
              (std::vector<std::string>{"factoryPresets", "myPresets", "blendHelpGroup"}));
    EXPECT_EQ(findParam(ctx, "factory_preset_list").value("parent", ""), "factoryPresets");
    for (const char* control : {"preset_list", "delete_preset", "preset_name", "save_preset"}) {
        EXPECT_EQ(findParam(ctx, control).value("parent", ""), "myPresets") << control;
    }
    for (const char* control : {"Blend", "getHelp", "show_overlays"}) {
        EXPECT_EQ(findParam(ctx, control).value("parent", ""), "blendHelpGroup") << control;
    }
    // The overlay toggle, absent on the default profile, appears here and defaults to on.
    EXPECT_EQ(findParam(ctx, "show_overlays").value("default", false), true);
    EXPECT_EQ(findParam(ctx, "blendHelpGroup").value("open", false), true);
    EXPECT_EQ(findParam(ctx, "myPresets").value("open", true), false);
    // The groups and buttons used on other profiles are not described at all here, not merely
    // hidden.
    for (const char* absent : {"presetsHelp", "tutorialsButton", "Global Blend", "refresh_presets"}) {
        EXPECT_TRUE(findParam(ctx, absent).is_null()) << absent;
    }
    // Pages come first in the order the definition gives, "Settings" last.
    std::vector<std::string> pages;
    // params keeps description order, so collecting Page entries gives the page order.
    for (const auto& p : ctx["params"]) {
        if (p.value("kind", "") == "Page") pages.push_back(p.value("name", ""));
    }
    EXPECT_EQ(pages, (std::vector<std::string>{"Main", "Settings"}));
    // Padding columns are blank, closed and disabled, each with five blank switches.
    const json& pad = findParam(ctx, "_pad_2");
    EXPECT_EQ(pad.value("label", ""), " ");
    EXPECT_EQ(pad.value("enabled", true), false);
    EXPECT_EQ(pad.value("open", true), false);
    for (int j = 0; j < 5; ++j) {
        // Switch names append 0 to 4 to the group name, and each is parented to that group.
        const json& sw = findParam(ctx, "_pad_2_" + std::to_string(j));
        EXPECT_EQ(sw.value("kind", ""), "Boolean");
        EXPECT_EQ(sw.value("parent", ""), "_pad_2");
        EXPECT_EQ(sw.value("enabled", true), false);
        EXPECT_EQ(sw.value("default", true), false);
    }
    // Two groups plus _pad_0 to _pad_3 make six columns, so no fifth pad is made.
    EXPECT_TRUE(findParam(ctx, "_pad_4").is_null());
}

}  // namespace
