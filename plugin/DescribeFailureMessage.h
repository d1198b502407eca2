#pragma once
// Tells the host why describe failed, through its message suite, so that the
// user sees the reason without reading the log file. Never throws: the
// failure itself is already logged and reported by the action's status.
#include <string>

#include "ofxsImageEffect.h"

inline void tellHostDescribeFailed(OFX::ImageEffectDescriptor& desc, const std::string& reason) noexcept {
    try {
        desc.sendMessage(OFX::Message::eMessageError, "", "Describe failed: " + reason);
    } catch (...) {}
}
