#pragma once
// Whether a value read from a preset file may be given to the parameter it
// names. A preset is a file anyone may have written or edited: a value of
// another kind, a number that is not finite, an option index the dropdown
// does not have, or a number beyond the parameter's range is never handed
// to the host as it stands.

#include <optional>
#include <string>

#include "core/ParameterValue.h"
#include "presets/PresetAccess.h"

// What a parameter accepts, as far as the host told us.
struct PresetTarget {
    ControlKind kind = ControlKind::Other;
    std::optional<NumericRange> range;  // scalar numbers
    int optionCount = -1;               // choices; -1 when unknown
};

enum class ValueFit { Fits, Clamped, Refused };

struct CheckedPresetValue {
    ValueFit fit = ValueFit::Refused;
    ParameterValue value;  // what to apply (Fits, Clamped)
    std::string reason;    // why it was clamped or refused
};

CheckedPresetValue checkPresetValue(const PresetTarget& target, const ParameterValue& value);
