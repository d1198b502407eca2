/*
 * Defines the framework's own parameters on an effect descriptor. Every control except the cache
 * pair goes through defineControl, which creates a new parameter through a ParamSetDescriptor
 * member-function pointer via defineNewParam and then sets its labels and hint. Functions that
 * take a group parent each control to it, so callers must create the group with defineGroup first.
 * Parameter names come from the FrameworkControls constants, and
 * GenericEffectFactory::createAccumulationCacheControls also lives here, calling defineNewParam
 * directly.
 */
#include "plugin/FrameworkControls.h"

#include <algorithm>

#include "plugin/GenericEffectFactory.h"
#include "core/Logger.h"
#include "plugin/ParamDefinitionGuard.h"

namespace FrameworkControls {

namespace {

// Descriptor is deduced from the return type of the member pointer; for example, defineDoubleParam
// yields a DoubleParamDescriptor. The same text fills all three label forms, and an empty hint
// leaves the hint unset.
template <class Descriptor>
Descriptor& defineControl(OFX::ImageEffectDescriptor& desc, const std::string& name, const std::string& label,
                          const std::string& hint, Descriptor* (OFX::ParamSetDescriptor::*define)(const std::string&)) {
    Descriptor& p = defineNewParam(desc, name, define);
    p.setLabels(label, label, label);
    if (!hint.empty()) p.setHint(hint);
    return p;
}

// This hint text is shared by the help button whichever of its two names is used.
const char* const HELP_HINT = "View tutorials, guides, and documentation for this effect";

}  // namespace

// The host drives this value. Default, range and display range keep it within 0 to 1, starting at
// 0.
void defineTransitionParam(OFX::ImageEffectDescriptor& desc) {
    auto& p = defineControl(desc, TRANSITION, "Transition", "Transition progress (controlled by host)",
                            &OFX::ParamSetDescriptor::defineDoubleParam);
    p.setDefault(0.0);
    p.setRange(0.0, 1.0);
    p.setDisplayRange(0.0, 1.0);
    p.setDoubleType(OFX::eDoubleTypeScale);
}

// open sets whether the group starts expanded; callers pass true only for the two blend groups.
OFX::GroupParamDescriptor& defineGroup(OFX::ImageEffectDescriptor& desc, const std::string& name,
                                       const std::string& label, const std::string& hint, bool open) {
    auto& g = defineControl(desc, name, label, hint, &OFX::ParamSetDescriptor::defineGroupParam);
    g.setOpen(open);
    return g;
}

// setDefault(0) selects the placeholder when one is given. Without a placeholder the list starts
// with no options, still defaulting to 0.
OFX::ChoiceParamDescriptor& defineFactoryPresetList(OFX::ImageEffectDescriptor& desc, OFX::GroupParamDescriptor& group,
                                                    const std::string& placeholder) {
    auto& p =
        defineControl(desc, FACTORY_PRESET_LIST, "Factory Presets", "Select a factory preset to apply it immediately",
                      &OFX::ParamSetDescriptor::defineChoiceParam);
    if (!placeholder.empty()) p.appendOption(placeholder, "");
    p.setDefault(0);
    p.setParent(group);
    return p;
}

// This follows the same rules as the factory list, under the name PRESET_LIST.
OFX::ChoiceParamDescriptor& defineUserPresetList(OFX::ImageEffectDescriptor& desc, OFX::GroupParamDescriptor& group,
                                                 const std::string& placeholder) {
    auto& p = defineControl(desc, PRESET_LIST, "My Presets", "Select a user preset to apply it immediately",
                            &OFX::ParamSetDescriptor::defineChoiceParam);
    if (!placeholder.empty()) p.appendOption(placeholder, "");
    p.setDefault(0);
    p.setParent(group);
    return p;
}

void definePresetEditing(OFX::ImageEffectDescriptor& desc, OFX::GroupParamDescriptor& group) {
    auto& remove = defineControl(desc, DELETE_PRESET, "Delete", "Delete the selected preset",
                                 &OFX::ParamSetDescriptor::definePushButtonParam);
    remove.setParent(group);
    auto& name = defineControl(desc, PRESET_NAME, "Save As", "Enter name for new preset (e.g., frosted_glass)",
                               &OFX::ParamSetDescriptor::defineStringParam);
    // The name field starts empty, so the user must type a name before saving.
    name.setDefault("");
    name.setParent(group);
    auto& save = defineControl(desc, SAVE_PRESET, "Save", "Save current parameters with the given name",
                               &OFX::ParamSetDescriptor::definePushButtonParam);
    save.setParent(group);
}

// A plain push button parented to the group; the caller adds it only for hosts without
// presetPrePop.
void defineRefreshPresets(OFX::ImageEffectDescriptor& desc, OFX::GroupParamDescriptor& group) {
    auto& p =
        defineControl(desc, REFRESH_PRESETS, "Refresh", "Rebuild the preset and stem dropdowns if they appear empty",
                      &OFX::ParamSetDescriptor::definePushButtonParam);
    p.setParent(group);
}

// Only the parameter name varies between calls, while the label and hint stay fixed.
void defineHelpButton(OFX::ImageEffectDescriptor& desc, const std::string& name, OFX::GroupParamDescriptor& group) {
    auto& p = defineControl(desc, name, "Tutorials & Documentation", HELP_HINT,
                            &OFX::ParamSetDescriptor::definePushButtonParam);
    p.setParent(group);
}

// Blend is limited to 0 to 1 and defaults to 1, the full effect. An increment of 0.01 gives 100
// steps across the range.
void defineBlend(OFX::ImageEffectDescriptor& desc, OFX::GroupParamDescriptor& group) {
    auto& p = defineControl(desc, BLEND, "Blend", "Amount of effect to apply (0.0 = original image, 1.0 = full effect)",
                            &OFX::ParamSetDescriptor::defineDoubleParam);
    p.setRange(0.0, 1.0);
    p.setDisplayRange(0.0, 1.0);
    p.setDefault(1.0);
    p.setIncrement(0.01);
    p.setParent(group);
}

void defineShowOverlays(OFX::ImageEffectDescriptor& desc, OFX::GroupParamDescriptor& group) {
    auto& p = defineControl(desc, SHOW_OVERLAYS, "Show Overlays", "Show or hide interactive overlays in the viewport",
                            &OFX::ParamSetDescriptor::defineBooleanParam);
    // The toggle defaults to true, so overlays are shown until the user turns them off.
    p.setDefault(true);
    p.setParent(group);
}

// For example, inputs named "src", "glow_map" and "depth_map" give the options "None", "glow map"
// and "depth map". The default of 1 selects "glow map".
void defineAuxInputRouting(OFX::ImageEffectDescriptor& desc, const XMLEffectDefinition& definition) {
    auto& group = defineGroup(
        desc, AUX_ROUTING_GROUP, "Resolve Color Page Aux Routing",
        "Resolve's Color page connects only one extra input ('Input 2'). Choose which of this effect's aux inputs that "
        "single extra input feeds. 'None' leaves every aux input off. On the Fusion page and in comp hosts, where "
        "inputs "
        "are wired directly, this control is absent — leave it on its default.",
        false);
    auto& choice = defineControl(desc, AUX_INPUT2_FEEDS, "Input 2 feeds",
                                 "Which aux input the single extra input ('Input 2') feeds on Resolve's Color page. "
                                 "'None' = all aux inputs off. "
                                 "The whole input-2 image is routed unchanged; the effect decides how to read it.",
                                 &OFX::ParamSetDescriptor::defineChoiceParam);
    choice.appendOption("None", "");
    const auto& inputs = definition.getInputs();
    // Starting at 1 skips inputs[0], so option index i names inputs[i] and index 0 stays "None".
    for (size_t i = 1; i < inputs.size(); ++i) {
        std::string text = inputs[i].name;
        std::replace(text.begin(), text.end(), '_', ' ');
        choice.appendOption(text, "");
    }
    // Index 1 is the first aux input, so the selector starts routing rather than at "None".
    choice.setDefault(1);
    choice.setParent(group);
}

}  // namespace FrameworkControls

// Defines a Flush Cache push button and a hidden integer counter. Each one is added to page only
// when page is not null, so the legacy layout passes nullptr and leaves both off any page.
void GenericEffectFactory::createAccumulationCacheControls(OFX::ImageEffectDescriptor& desc,
                                                           OFX::PageParamDescriptor* page) {
    using namespace FrameworkControls;
    auto& button = defineNewParam(desc, FLUSH_CACHE, &OFX::ParamSetDescriptor::definePushButtonParam);
    button.setLabels("Flush Cache", "Flush Cache", "Flush Cache");
    button.setHint(
        "Clear the host's render cache for this effect. Useful after scrubbing on hosts that fill the cache with "
        "non-monotonic frame ranges, which breaks accumulation/feedback effects.");
    if (page != nullptr) page->addChild(button);

    // Bumped by the instance to make the host drop its cached frames.
    auto& counter = defineNewParam(desc, FLUSH_CACHE_COUNTER, &OFX::ParamSetDescriptor::defineIntParam);
    // The counter gets blank labels, a range of 0 to 999999 and a default of 0. It is secret,
    // disabled and not animated, so the user never sees or edits it.
    counter.setLabels(" ", " ", " ");
    counter.setRange(0, 999999);
    counter.setDefault(0);
    counter.setAnimates(false);
    counter.setIsSecret(true);
    counter.setEnabled(false);
    if (page != nullptr) page->addChild(counter);

    Logger::getInstance().logMessage(LOG_INFO, "✓ Flush Cache control added (accumulation buffers present)");
}
