#pragma once
// Number conversions for definition files. They never depend on the process
// locale: a host may have switched to a comma-decimal locale, and "0.5" must
// still read as one half.

#include <string>

namespace pugi {
class xml_attribute;
}

// strtod in the "C" locale: leading blanks skipped, the longest numeric
// prefix converted, *end set past it (to text when nothing converts).
double parseDoubleC(const char* text, const char** end);

// The attribute's value read as a number (0 when it does not convert), or
// fallback when the attribute is absent.
double attributeDouble(const pugi::xml_attribute& attribute, double fallback);

// One item of a number list such as " 0.25": throws std::invalid_argument
// naming the text and what it belongs to when it does not start with a finite
// number.
double requireDouble(const std::string& text, const std::string& context);
