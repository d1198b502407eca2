// Interact handles (overlay descriptors and instances) and the draw context
// the draw suite records into.
#pragma once

#include "host/PropertySet.h"

namespace ofxhost {

struct InteractObject {
    InteractObject();
    ~InteractObject();
    InteractObject(const InteractObject&) = delete;
    InteractObject& operator=(const InteractObject&) = delete;

    PropertySet props{"interact"};
    int redrawRequests = 0;
};

struct DrawContext {
    DrawContext();
    ~DrawContext();
    DrawContext(const DrawContext&) = delete;
    DrawContext& operator=(const DrawContext&) = delete;

    float colour[4] = {1, 1, 1, 1};
    float lineWidth = 1.0f;
    int stipple = 0;
    int calls = 0;
};

}  // namespace ofxhost
