#pragma once
// Narrowing doubles for kernels and integer fields. A double beyond the
// target type's range does not convert (the behaviour is undefined, and on
// a GPU an infinity spreads through every pixel it touches): these clamp
// first, and read NaN as 0.

#include <cfloat>
#include <climits>
#include <cmath>

// Truncates toward zero, clamped to the int range; NaN gives 0.
inline int truncateToInt(double value) {
    if (std::isnan(value)) return 0;
    if (value >= static_cast<double>(INT_MAX)) return INT_MAX;
    if (value <= static_cast<double>(INT_MIN)) return INT_MIN;
    return static_cast<int>(value);
}

// The nearest finite float: values beyond the float range give its largest
// value of that sign, infinities too; NaN gives 0.
inline float toFiniteFloat(double value) {
    if (std::isnan(value)) return 0.0f;
    if (value >= static_cast<double>(FLT_MAX)) return FLT_MAX;
    if (value <= -static_cast<double>(FLT_MAX)) return -FLT_MAX;
    return static_cast<float>(value);
}

// The frame number kernels see for a host time: trunc(time x 24), clamped
// to the int range (hosts accept times far beyond it).
inline int frameNumberAt(double time) { return truncateToInt(time * 24.0); }
