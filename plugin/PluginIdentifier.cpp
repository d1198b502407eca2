// The identifier hosts know the plug-in by, derived from the definition's
// nominal file name.

#include "plugin/GenericEffectFactory.h"

std::string GenericEffectFactory::generatePluginIdentifier(const std::string& xmlPath, const std::string& prefix) {
    std::string base = xmlPath;
    const size_t slash = base.find_last_of("/\\");
    if (slash != std::string::npos) base = base.substr(slash + 1);
    const size_t dot = base.find_last_of('.');
    if (dot != std::string::npos) base = base.substr(0, dot);
    return prefix + base;
}
