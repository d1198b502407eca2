/*
 * Builds the menu grouping a host files the effect under from a vendor and a category, and chooses
 * the vendor from the definition, falling back to the build's.
 */
#include "plugin/PluginGrouping.h"

std::string pluginGrouping(const std::string& vendor, const std::string& category) {
    if (vendor.empty()) return category;
    // Example: for vendor "Acme", the category "Acme/Blur" is kept as is, while "AcmeBlur" becomes
    // "Acme/AcmeBlur".
    if (category.compare(0, vendor.size(), vendor) == 0 &&
        (category.size() == vendor.size() || category[vendor.size()] == '/'))
        return category;
    return vendor + "/" + category;
}

std::string effectVendor(const std::string& definitionVendor, const char* buildVendor) {
    if (!definitionVendor.empty()) return definitionVendor;
    return buildVendor ? buildVendor : "";
}
