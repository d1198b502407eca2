#pragma once
// The effect name constant may reach the build wrapped in double quotes;
// the name the plug-in goes by is what lies between them.

#include <string>

inline std::string stripEffectNameQuotes(const std::string& name) {
    if (name.size() >= 2 && name.front() == '"' && name.back() == '"') return name.substr(1, name.size() - 2);
    return name;
}
