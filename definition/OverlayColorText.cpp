// Overlay colour texts: "#rrggbb", "#rgb", "r,g,b" or a colour name.

#include <cctype>
#include <sstream>

#include "definition/NumberText.h"
#include "definition/XMLEffectDefinition.h"
#include "core/Logger.h"

namespace {

struct NamedColor {
    const char* name;
    float r, g, b;
};

// Looked up after lowercasing, so "Red" matches; gray and grey give the same value.
const NamedColor kNamedColors[] = {
    {"red", 1.0f, 0.0f, 0.0f},   {"green", 0.0f, 1.0f, 0.0f},   {"blue", 0.0f, 0.0f, 1.0f},
    {"cyan", 0.0f, 1.0f, 1.0f},  {"magenta", 1.0f, 0.0f, 1.0f}, {"yellow", 1.0f, 1.0f, 0.0f},
    {"white", 1.0f, 1.0f, 1.0f}, {"black", 0.0f, 0.0f, 0.0f},   {"gray", 0.5f, 0.5f, 0.5f},
    {"grey", 0.5f, 0.5f, 0.5f},  {"orange", 1.0f, 0.5f, 0.0f},  {"purple", 0.5f, 0.0f, 0.5f},
    {"pink", 1.0f, 0.5f, 0.5f},
};

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "#rrggbb" or "#rgb"; false for any other length or a non-hex digit.
bool parseHexColor(const std::string& text, XMLEffectDefinition::OverlayColorDef& color) {
    // Callers pass text starting with '#', so size() is at least 1 and digits cannot underflow.
    const size_t digits = text.size() - 1;
    if (digits != 6 && digits != 3) return false;
    int values[6];
    for (size_t i = 0; i < digits; ++i) {
        values[i] = hexDigit(text[i + 1]);
        if (values[i] < 0) return false;
    }
    if (digits == 6) {
        // Two digits per channel, divided by 255: "#ff8000" gives r 1.0, g 128/255 ≈ 0.502 and b
        // 0.0.
        color.r = static_cast<float>(values[0] * 16 + values[1]) / 255.0f;
        color.g = static_cast<float>(values[2] * 16 + values[3]) / 255.0f;
        color.b = static_cast<float>(values[4] * 16 + values[5]) / 255.0f;
    } else {
        // Each digit is doubled, since x*17 = x*16+x: "#f80" gives 255, 136 and 0, each over 255.
        color.r = static_cast<float>(values[0] * 17) / 255.0f;
        color.g = static_cast<float>(values[1] * 17) / 255.0f;
        color.b = static_cast<float>(values[2] * 17) / 255.0f;
    }
    return true;
}

// A component that is missing or does not start with a number counts as 1.
float commaComponent(const std::vector<std::string>& items, size_t index) {
    // Components are not clamped, so "2,0.5,-1" keeps 2 and -1. "0.5,0.2" gives b = 1, and
    // "0.5,x,0" gives g = 1.
    if (index >= items.size()) return 1.0f;
    const char* start = items[index].c_str();
    const char* end = nullptr;
    double value = parseDoubleC(start, &end);
    return end == start ? 1.0f : static_cast<float>(value);
}

void logUnknown(const std::string& text) {
    Logger::getInstance().logMessage(LOG_INFO, "Unknown overlay color '%s', using white", text.c_str());
}

}  // namespace

// Empty text leaves the default colour unmarked. Any other text marks it specified even when it
// cannot be read, so unreadable texts keep the defaults but still count as given. The first
// character picks the form: '#' means hex, a comma anywhere means a list, and anything else is a
// name.
XMLEffectDefinition::OverlayColorDef XMLEffectDefinition::parseOverlayColor(const std::string& text) {
    OverlayColorDef color;
    if (text.empty()) return color;
    color.specified = true;

    if (text[0] == '#') {
        if (!parseHexColor(text, color)) {
            // A bad hex text is logged and gives the defaults, still marked specified.
            color = OverlayColorDef{};
            color.specified = true;
            logUnknown(text);
        }
        return color;
    }

    if (text.find(',') != std::string::npos) {
        std::vector<std::string> items;
        std::istringstream in(text);
        // Empty items keep their place, so ",0,0" keeps r at 1 and sets g and b to 0. Nothing in
        // this branch is logged.
        for (std::string item; std::getline(in, item, ',');) items.push_back(item);
        color.r = commaComponent(items, 0);
        color.g = commaComponent(items, 1);
        color.b = commaComponent(items, 2);
        return color;
    }

    std::string lowered;
    for (char c : text) lowered += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const NamedColor& named : kNamedColors) {
        if (lowered == named.name) {
            color.r = named.r;
            color.g = named.g;
            color.b = named.b;
            return color;
        }
    }
    logUnknown(text);
    return color;
}
