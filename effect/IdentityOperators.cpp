/*
 * Maps each identity operator to the matching comparison of two doubles and reports, through
 * known, when it cannot evaluate the operator.
 */
#include "effect/IdentityConditions.h"

bool compareIdentityOperator(IdentityOperator op, double v, double value, bool& known) {
    known = true;
    switch (op) {
        case IdentityOperator::Equal:
            return v == value;
        case IdentityOperator::NotEqual:
            return v != value;
        case IdentityOperator::LessThan:
            return v < value;
        case IdentityOperator::LessEqual:
            return v <= value;
        case IdentityOperator::GreaterThan:
            return v > value;
        case IdentityOperator::GreaterEqual:
            return v >= value;
        case IdentityOperator::Unknown:
            break;
    }
    // Reached for Unknown, or for a value outside the enumerators since the switch has no default;
    // known is cleared so the caller can log it.
    known = false;
    return false;
}
