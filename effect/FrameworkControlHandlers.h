#pragma once
// What an instance needs to answer its framework controls: the preset
// controller with its access to the instance, and the browser opener of the
// help buttons. One per instance, made once the definition is parsed.

#include "core/UrlOpener.h"
#include "effect/PresetParamAccess.h"
#include "presets/PresetController.h"

class GenericEffect;

struct FrameworkControlHandlers {
    FrameworkControlHandlers(GenericEffect& effect, const XMLEffectDefinition& definition,
                             PresetControllerSettings settings)
        : access(effect), presets(access, definition, std::move(settings)) {}

    PresetParamAccess access;
    PresetController presets;
    UrlOpener browser;
};
