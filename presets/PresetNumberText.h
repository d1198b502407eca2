#pragma once
// Numbers in preset files, independent of the process locale (a host may
// have switched to a comma-decimal locale).

#include <string>

// 10 significant digits, general notation ("%.10g"): 0.5, 1, 1e-07, 1e+10.
std::string formatPresetNumber(double value);

// The leading number of text (white space first is skipped, anything after
// the number ignored). False, with a message in error, when the text does
// not start with a number, the number is out of range or not finite.
bool readPresetDouble(const std::string& text, double& value, std::string& error);
// As readPresetDouble, and the value must also fit a float.
bool readPresetFloat(const std::string& text, double& value, std::string& error);
// A base-10 int; out of the int range is an error.
bool readPresetInt(const std::string& text, int& value, std::string& error);
