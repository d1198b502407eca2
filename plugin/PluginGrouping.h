#pragma once
// The grouping a host files the effect under (its menu folder).

#include <string>

// The category alone when there is no vendor, or when the category already
// starts with the vendor as a whole first level ("Vendor" or "Vendor/...");
// else "vendor/category".
std::string pluginGrouping(const std::string& vendor, const std::string& category);

// The effect's vendor: the definition's own when it names one, else the
// build's (may be empty).
std::string effectVendor(const std::string& definitionVendor, const char* buildVendor);
