#pragma once
// Plain records of the interact events the overlays see: the interact turns
// the host's action arguments into these, and tests build them directly.

#include <chrono>

#include "ofxCore.h"

namespace OFX {

struct OverlayDrawEvent {
    double time = 0.0;
    OfxPointD pixelScale{1.0, 1.0};  // canonical units per screen pixel
};

struct OverlayPenEvent {
    double time = 0.0;
    OfxPointD pixelScale{1.0, 1.0};
    OfxPointD penPosition{0.0, 0.0};  // canonical coordinates
};

struct OverlayKeyEvent {
    double time = 0.0;
    int keySymbol = 0;
    // When the key arrived, for the tap debounce.
    std::chrono::steady_clock::time_point when{};
};

}  // namespace OFX
