/*
 * Reads numbers without depending on the process locale: a cached "C" locale object drives
 * strtod_l, and the two helpers build on parseDoubleC for attributes and list items.
 */
#include "definition/NumberText.h"

#include <locale.h>
#include <stdlib.h>

#include <cmath>
#include <stdexcept>

#include <pugixml.hpp>

namespace {

locale_t cLocale() {
    // Created once and never freed. It is null if newlocale fails, and then strtod with the
    // process locale is used.
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

}  // namespace

double parseDoubleC(const char* text, const char** end) {
    char* stop = const_cast<char*>(text);
    double value = 0.0;
    if (text != nullptr) {
        locale_t locale = cLocale();
        value = locale != static_cast<locale_t>(nullptr) ? strtod_l(text, &stop, locale) : strtod(text, &stop);
    }
    if (end != nullptr) *end = stop;
    return value;
}

double attributeDouble(const pugi::xml_attribute& attribute, double fallback) {
    if (!attribute) return fallback;
    return parseDoubleC(attribute.value(), nullptr);
}

double requireDouble(const std::string& text, const std::string& context) {
    const char* end = nullptr;
    double value = parseDoubleC(text.c_str(), &end);
    // Trailing text is accepted, so "0.25x" gives 0.25, while "x", "inf" and "nan" throw.
    if (end == text.c_str() || !std::isfinite(value)) {
        throw std::invalid_argument("Invalid number '" + text + "' in " + context);
    }
    return value;
}
