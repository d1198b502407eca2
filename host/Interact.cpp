/*
 * Registers each interact object and each draw context as a handle of its own kind when built, and
 * unregisters it when destroyed.
 */
#include "host/Interact.h"

#include "host/Handles.h"

namespace ofxhost {

InteractObject::InteractObject() { registerHandle(this, HandleKind::Interact); }
InteractObject::~InteractObject() { unregisterHandle(this); }

DrawContext::DrawContext() { registerHandle(this, HandleKind::DrawContext); }
DrawContext::~DrawContext() { unregisterHandle(this); }

}  // namespace ofxhost
