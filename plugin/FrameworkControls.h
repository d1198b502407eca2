#pragma once
// The controls every effect built with this framework carries beside its own
// parameters: presets, help, global blend, overlay toggle, aux-input routing
// and the transition progress. Their names are read back by the effect
// instance, so they are fixed.

#include <string>

#include "definition/XMLEffectDefinition.h"
#include "ofxsImageEffect.h"

namespace FrameworkControls {

constexpr const char* TRANSITION = "Transition";
constexpr const char* PRESETS_HELP_GROUP = "presetsHelp";
constexpr const char* FACTORY_PRESETS_GROUP = "factoryPresets";
constexpr const char* MY_PRESETS_GROUP = "myPresets";
constexpr const char* FACTORY_PRESET_LIST = "factory_preset_list";
constexpr const char* PRESET_LIST = "preset_list";
constexpr const char* DELETE_PRESET = "delete_preset";
constexpr const char* PRESET_NAME = "preset_name";
constexpr const char* SAVE_PRESET = "save_preset";
constexpr const char* REFRESH_PRESETS = "refresh_presets";
constexpr const char* TUTORIALS_BUTTON = "tutorialsButton";
constexpr const char* GET_HELP = "getHelp";
constexpr const char* AUX_ROUTING_GROUP = "_grp_aux_routing";
constexpr const char* AUX_INPUT2_FEEDS = "_aux_input2_feeds";
constexpr const char* GLOBAL_BLEND_GROUP = "Global Blend";
constexpr const char* BLEND_HELP_GROUP = "blendHelpGroup";
constexpr const char* BLEND = "Blend";
constexpr const char* SHOW_OVERLAYS = "show_overlays";
constexpr const char* FLUSH_CACHE = "flush_cache";
constexpr const char* FLUSH_CACHE_COUNTER = "_flush_cache_counter";
constexpr const char* SETTINGS_PAGE = "Settings";
constexpr const char* AUDIO_PAGE = "Audio";

// The host-driven progress of a transition, 0 to 1.
void defineTransitionParam(OFX::ImageEffectDescriptor& desc);

// A framework group with its label, hint and open state.
OFX::GroupParamDescriptor& defineGroup(OFX::ImageEffectDescriptor& desc, const std::string& name,
                                       const std::string& label, const std::string& hint, bool open);

// The preset choices. placeholder, when not empty, becomes the single
// option until the preset list is filled.
OFX::ChoiceParamDescriptor& defineFactoryPresetList(OFX::ImageEffectDescriptor& desc, OFX::GroupParamDescriptor& group,
                                                    const std::string& placeholder);
OFX::ChoiceParamDescriptor& defineUserPresetList(OFX::ImageEffectDescriptor& desc, OFX::GroupParamDescriptor& group,
                                                 const std::string& placeholder);
// "delete_preset", "preset_name" and "save_preset", in that order.
void definePresetEditing(OFX::ImageEffectDescriptor& desc, OFX::GroupParamDescriptor& group);
void defineRefreshPresets(OFX::ImageEffectDescriptor& desc, OFX::GroupParamDescriptor& group);
// The documentation button, named "tutorialsButton" or "getHelp".
void defineHelpButton(OFX::ImageEffectDescriptor& desc, const std::string& name, OFX::GroupParamDescriptor& group);

void defineBlend(OFX::ImageEffectDescriptor& desc, OFX::GroupParamDescriptor& group);
void defineShowOverlays(OFX::ImageEffectDescriptor& desc, OFX::GroupParamDescriptor& group);

// The routing selector for hosts that connect only one extra input: "None",
// then every input after the first (underscores shown as blanks); default 1.
void defineAuxInputRouting(OFX::ImageEffectDescriptor& desc, const XMLEffectDefinition& definition);

}  // namespace FrameworkControls
