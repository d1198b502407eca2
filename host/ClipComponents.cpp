/*
 * Maps clip component names to channel counts and picks or checks the components a clip gets; an
 * empty supported list means the clip declared nothing, so any components the host delivers are
 * allowed.
 */
#include "host/ClipComponents.h"

#include <algorithm>

#include "ofxImageEffect.h"

namespace ofxhost {

namespace {
bool supports(const std::vector<std::string>& supported, const char* components) {
    // Each supported name is compared with the C string through std::string equality.
    return std::find(supported.begin(), supported.end(), components) != supported.end();
}
}  // namespace

int channelsOf(const std::string& components) {
    if (components == kOfxImageComponentRGBA) return 4;
    if (components == kOfxImageComponentRGB) return 3;
    if (components == kOfxImageComponentAlpha) return 1;
    return 0;
}

std::string defaultComponents(const std::vector<std::string>& supported) {
    if (supported.empty() || supports(supported, kOfxImageComponentRGBA)) return kOfxImageComponentRGBA;
    if (supports(supported, kOfxImageComponentAlpha)) return kOfxImageComponentAlpha;
    if (supports(supported, kOfxImageComponentRGB)) return kOfxImageComponentRGB;
    // When none of the three delivered kinds is supported, RGBA is chosen anyway.
    return kOfxImageComponentRGBA;
}

bool acceptableComponents(const std::string& components, const std::vector<std::string>& supported) {
    return channelsOf(components) > 0 && (supported.empty() || supports(supported, components.c_str()));
}

}  // namespace ofxhost
