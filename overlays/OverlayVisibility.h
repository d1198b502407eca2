#pragma once
// Visibility expressions of overlays: empty (always visible), the name of a
// boolean parameter, or one comparison "name OP number" with OP one of
// != == >= <= > <. There is no negation, conjunction or grouping. Anything
// that cannot be evaluated shows the overlay.

#include <cstddef>
#include <string>

namespace OFX {

class EffectAccess;

// Without leading and trailing spaces and tabs.
std::string trim(const std::string& text);

struct OperatorMatch {
    std::size_t position = std::string::npos;  // npos: no operator
    std::size_t length = 0;
};
// The first operator kind found anywhere, looked for in the order
// "!=", "==", ">=", "<=", ">", "<".
OperatorMatch findOperator(const std::string& expression);

// value OP number; an unknown operator text yields true.
bool evaluateComparison(double value, const std::string& op, double number);

// Whether an overlay with this expression shows at time; no effect: visible.
bool evaluateVisibility(const std::string& expression, EffectAccess* effect, double time);

}  // namespace OFX
