/*
 * Evaluates an overlay's visibility expression against the effect's parameters at a given time.
 * findOperator splits "name OP number", trim and parseNumber clean the two sides, readAsNumber
 * reads the parameter whatever its kind, and evaluateComparison applies the operator. Every
 * failure along the way returns true, so an overlay is hidden only by an expression that evaluates
 * cleanly to false.
 */
#include "overlays/OverlayVisibility.h"

#include <cstdlib>

#include "overlays/EffectAccess.h"

namespace OFX {
namespace {

// The whole text must be a number: strtod has to consume at least one character and stop at the
// terminator. "0.5" passes, while "0.5x" and "x" fail.
bool parseNumber(const std::string& text, double& number) {
    if (text.empty()) return false;
    char* end = nullptr;
    number = std::strtod(text.c_str(), &end);
    return end != text.c_str() && *end == '\0';
}

// The parameter as a number: choice index, integer, double or boolean (1/0),
// whichever kind the effect has under that name.
bool readAsNumber(EffectAccess& effect, const std::string& name, double time, double& value) {
    int i = 0;
    // The first kind that reads successfully wins: choice, then int, then double, then bool.
    if (effect.readChoice(name, time, i) || effect.readInt(name, time, i)) {
        value = i;
        return true;
    }
    double d = 0.0;
    if (effect.readDouble(name, time, d)) {
        value = d;
        return true;
    }
    bool b = false;
    if (effect.readBool(name, time, b)) {
        value = b ? 1.0 : 0.0;
        return true;
    }
    return false;
}

}  // namespace

std::string trim(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    const std::size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

OperatorMatch findOperator(const std::string& expression) {
    // Two-character operators come before their one-character prefixes. Otherwise "a>=3" would
    // match ">" and leave "=3" as the number.
    static const char* const operators[] = {"!=", "==", ">=", "<=", ">", "<"};
    for (const char* op : operators) {
        const std::size_t position = expression.find(op);
        if (position != std::string::npos) return {position, std::string(op).size()};
    }
    return {};
}

bool evaluateComparison(double value, const std::string& op, double number) {
    if (op == "==") return value == number;
    if (op == "!=") return value != number;
    if (op == ">") return value > number;
    if (op == "<") return value < number;
    if (op == ">=") return value >= number;
    if (op == "<=") return value <= number;
    // Reached only for an operator text not listed above.
    return true;
}

bool evaluateVisibility(const std::string& expression, EffectAccess* effect, double time) {
    if (expression.empty() || effect == nullptr) return true;
    const OperatorMatch match = findOperator(expression);
    if (match.position == std::string::npos) {
        bool on = true;
        // Without an operator, the whole expression is a boolean parameter name; if it cannot be
        // read, the overlay shows.
        return effect->readBool(expression, time, on) ? on : true;
    }
    const std::string name = trim(expression.substr(0, match.position));
    const std::string right = trim(expression.substr(match.position + match.length));
    double number = 0.0;
    if (name.empty() || !parseNumber(right, number)) return true;
    double value = 0.0;
    if (!readAsNumber(*effect, name, time, value)) return true;
    // For example, "mode == 2" reads "mode" as a choice index and compares it with 2.
    return evaluateComparison(value, expression.substr(match.position, match.length), number);
}

}  // namespace OFX
