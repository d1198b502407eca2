/*
 * checkPresetValue picks a check by the target's control kind and returns one of three outcomes.
 * Fits carries the value to apply, Clamped carries a value pulled into range plus a reason, and
 * Refused carries only a reason. Scalars and choices go through checkScalar and checkChoice, while
 * booleans, text and vectors are judged inline; every other kind is refused.
 */
#include "presets/PresetValueCheck.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

CheckedPresetValue refused(const std::string& reason) {
    CheckedPresetValue checked;
    checked.reason = reason;
    return checked;
}

CheckedPresetValue fits(const ParameterValue& value) {
    CheckedPresetValue checked;
    checked.fit = ValueFit::Fits;
    checked.value = value;
    return checked;
}

std::string numberText(double value) {
    char text[64];
    // %.17g keeps enough digits for any double to read back exactly, so 0.1 prints as
    // 0.10000000000000001.
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

bool isNumber(const ParameterValue& value) {
    // INT and DOUBLE both count, so a whole INT may fill a Double target and a whole DOUBLE may
    // fill an Int or Choice target.
    return value.getTypeTag() == ParameterValue::DOUBLE || value.getTypeTag() == ParameterValue::INT;
}

int componentsOf(ControlKind kind) {
    switch (kind) {
        case ControlKind::Double2D:
            return 2;
        case ControlKind::Double3D:
        case ControlKind::RGB:
            return 3;
        case ControlKind::RGBA:
            return 4;
        default:
            return 0;
    }
}

ParameterValue::Type vectorTypeOf(int components) {
    return components == 2 ? ParameterValue::VEC2 : components == 3 ? ParameterValue::VEC3 : ParameterValue::VEC4;
}

CheckedPresetValue checkScalar(const PresetTarget& target, const ParameterValue& value) {
    if (!isNumber(value)) return refused("a " + value.getType() + " where a number belongs");
    double number = value.asDouble();
    if (!std::isfinite(number)) return refused("the number is not finite");
    // Fractions are refused for Int targets, not rounded: 2.5 gives "2.5 is not a whole number".
    if (target.kind == ControlKind::Int && number != std::trunc(number))
        return refused(numberText(number) + " is not a whole number");
    // Without a range, any finite number fits; the bounds themselves count as inside.
    if (!target.range || (number >= target.range->min && number <= target.range->max)) return fits(value);
    // With a range of 0 to 10, the value 12 becomes Clamped with 10 and the reason "12 is outside
    // 0 to 10, set to 10"; an Int target gets an INT value back.
    const double clamped = std::clamp(number, target.range->min, target.range->max);
    CheckedPresetValue checked;
    checked.fit = ValueFit::Clamped;
    checked.value =
        target.kind == ControlKind::Int ? ParameterValue(static_cast<int>(clamped)) : ParameterValue(clamped);
    checked.reason = numberText(number) + " is outside " + numberText(target.range->min) + " to " +
                     numberText(target.range->max) + ", set to " + numberText(clamped);
    return checked;
}

CheckedPresetValue checkChoice(const PresetTarget& target, const ParameterValue& value) {
    if (!isNumber(value)) return refused("a " + value.getType() + " where an option index belongs");
    const double index = value.asDouble();
    if (!std::isfinite(index) || index != std::trunc(index)) return refused("the option index is not a whole number");
    // An optionCount of -1 leaves only negative indices refused. With 3 options, index 3 gives
    // "option 3 does not exist (the choice has 3 options)".
    if (index < 0 || (target.optionCount >= 0 && index >= target.optionCount))
        return refused("option " + numberText(index) + " does not exist (the choice has " +
                       std::to_string(target.optionCount) + " options)");
    // The index is returned as an INT even when it was read as a DOUBLE.
    return fits(ParameterValue(static_cast<int>(index)));
}

}  // namespace

CheckedPresetValue checkPresetValue(const PresetTarget& target, const ParameterValue& value) {
    switch (target.kind) {
        case ControlKind::Double:
        case ControlKind::Int:
            return checkScalar(target, value);
        case ControlKind::Choice:
            return checkChoice(target, value);
        case ControlKind::Bool:
            if (value.getTypeTag() == ParameterValue::BOOL) return fits(value);
            // Besides BOOL, only INT 0 and 1 are accepted, and they are turned into false and
            // true.
            if (value.getTypeTag() == ParameterValue::INT && (value.asInt() == 0 || value.asInt() == 1))
                return fits(ParameterValue(value.asInt() == 1));
            return refused("a " + value.getType() + " where true or false belongs");
        case ControlKind::String:
            if (value.getTypeTag() == ParameterValue::STRING) return fits(value);
            return refused("a " + value.getType() + " where text belongs");
        case ControlKind::Double2D:
        case ControlKind::Double3D:
        case ControlKind::RGB:
        case ControlKind::RGBA: {
            const int n = componentsOf(target.kind);
            // The tag must match the component count exactly, so a VEC3 given for an RGBA target
            // is refused.
            if (value.getTypeTag() != vectorTypeOf(n))
                return refused("a " + value.getType() + " where " + std::to_string(n) + " numbers belong");
            for (int i = 0; i < n; ++i) {
                // Components reach the host as floats.
                const double c = value.component(i);
                if (!std::isfinite(c) || std::fabs(c) > 3.4e38) return refused("a component is not a finite float");
            }
            return fits(value);
        }
        case ControlKind::PushButton:
        case ControlKind::Other:
            break;
    }
    return refused("the parameter takes no value");
}
