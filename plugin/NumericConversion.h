#pragma once
// Conversions of definition numbers (always doubles) to the integers hosts
// take for integer parameters and choice indices.

#include <cmath>

#include "core/NumericNarrowing.h"

// A choice index from a definition default: truncated, then kept within the
// optionCount options (0 when there are none).
inline int choiceIndex(double value, int optionCount) {
    const int index = truncateToInt(value);
    if (optionCount <= 0 || index < 0) return 0;
    return index >= optionCount ? optionCount - 1 : index;
}

// Decimal digits shown for an increment: enough to show one step, at least 1.
inline int digitsForIncrement(double increment) {
    const int digits = truncateToInt(std::ceil(-std::log10(increment)));
    return digits < 1 ? 1 : digits;
}
