// The effect's side of audio reactivity: the render's audio step and the
// host access it runs with.

#include <algorithm>

#include "effect/EffectAudioHost.h"
#include "effect/GenericEffect.h"
#include "effect/RenderFrame.h"

namespace {

// Modulation may carry a target anywhere (an analysis peak times "Range
// High"); the kernels get it within the range the definition declares, as
// they would get any value the host hands in.
void clampTargetsToDeclaredRanges(std::map<std::string, ParameterValue>& values,
                                  const XMLEffectDefinition& definition) {
    const std::vector<XMLEffectDefinition::ParameterDef>& parameters = definition.getParameters();
    for (const XMLEffectDefinition::AudioReactiveTargetDef& target : definition.getAudioReactive().targets) {
        auto it = values.find(target.name);
        const auto found =
            std::find_if(parameters.begin(), parameters.end(),
                         [&](const XMLEffectDefinition::ParameterDef& p) { return p.name == target.name; });
        if (it == values.end() || found == parameters.end()) continue;
        const XMLEffectDefinition::ParameterDef& def = *found;
        const bool numeric =
            def.kind == ParamType::Double || def.kind == ParamType::Float || def.kind == ParamType::Int;
        const int32_t tag = it->second.getTypeTag();
        if (!numeric || def.minValue > def.maxValue || (tag != ParameterValue::DOUBLE && tag != ParameterValue::INT))
            continue;
        const double value = it->second.asDouble();
        const double clamped = std::clamp(value, def.minValue, def.maxValue);
        if (clamped != value) it->second = ParameterValue(clamped);
    }
}

}  // namespace

void GenericEffect::applyAudioReactivity(RenderFrame& frame) {
    if (!audioReactivity.active()) return;
    EffectAudioHost host(*this);
    // Stem choices a host emptied are refilled at the next parameter change;
    // hosts that keep their describe-time options are left alone.
    if (!hostCaps.presetPrePop) audioReactivity.checkStemChoices(host);
    audioReactivity.applyToRender(frame.paramValues, frame.args.time, host, vizSelectedRoute.load(), visualizerData);
    clampTargetsToDeclaredRanges(frame.paramValues, xmlDef);
    // The viewer's clicks read the record from here, never the render's own.
    publishedMonitor.publish(visualizerData);
}
