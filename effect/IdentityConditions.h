#pragma once
// Comparison operators of identity conditions.

#include "definition/DefinitionKinds.h"

// Compares v with value under op as IEEE doubles: with a NaN operand only
// NotEqual holds. known is false, and the result false, for an Unknown
// operator.
bool compareIdentityOperator(IdentityOperator op, double v, double value, bool& known);
