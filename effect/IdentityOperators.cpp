#include "effect/IdentityConditions.h"

bool compareIdentityOperator(const std::string& op, double v, double value, bool& known) {
    known = true;
    if (op == "equal") return v == value;
    if (op == "notEqual") return v != value;
    if (op == "lessThan") return v < value;
    if (op == "lessEqual") return v <= value;
    if (op == "greaterThan") return v > value;
    if (op == "greaterEqual") return v >= value;
    known = false;
    return false;
}
