#pragma once
// Comparison operators of identity conditions.

#include <string>

// Compares v with value under op ("equal", "notEqual", "lessThan",
// "lessEqual", "greaterThan", "greaterEqual") as IEEE doubles: with a NaN
// operand only "notEqual" holds. known is false, and the result false, for
// any other operator text.
bool compareIdentityOperator(const std::string& op, double v, double value, bool& known);
