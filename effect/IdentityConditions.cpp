// The is-identity action: the effect passes its first input through as soon
// as one of the definition's identity conditions holds.

#include <exception>

#include "effect/GenericEffect.h"
#include "effect/IdentityConditions.h"
#include "core/Logger.h"

bool GenericEffect::evaluateIdentityCondition(const XMLEffectDefinition::IdentityConditionDef& condition, double time) {
    const double v = getParameterValue(condition.parameterName, time).asDouble();
    bool known = false;
    const bool holds = compareIdentityOperator(condition.opKind, v, condition.value, known);
    if (!known) Logger::getInstance().logMessage("WARNING: Unknown identity operator: %s", condition.op.c_str());
    return holds;
}

bool GenericEffect::isIdentity(const OFX::IsIdentityArguments& args, OFX::Clip*& identityClip, double& identityTime) {
    const auto& conditions = xmlDef.getIdentityConditions();
    const auto& inputs = xmlDef.getInputs();
    if (conditions.empty() || inputs.empty()) return false;

    try {
        // The host may ask before the first render: read real values, not
        // the defaults of an empty cache.
        ensureParametersFetched();
        for (const auto& condition : conditions) {
            if (!evaluateIdentityCondition(condition, args.time)) continue;
            OFX::Clip* clip = getClip(inputs.front().name);
            if (!clip) return false;  // e.g. the transition context: render normally
            identityClip = clip;
            identityTime = args.time;
            Logger::getInstance().logMessage("Identity condition met");
            return true;
        }
    } catch (const std::exception& e) {
        Logger::getInstance().logMessage(LOG_ERROR, "Identity evaluation failed: %s", e.what());
    } catch (...) {
        Logger::getInstance().logMessage(LOG_ERROR, "Identity evaluation failed: %s", "unknown exception");
    }
    return false;
}
