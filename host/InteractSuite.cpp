// The interact suite: property access and redraw requests (recorded).
#include "host/Handles.h"
#include "host/Host.h"
#include "host/Interact.h"
#include "host/Suites.h"
#include "ofxInteract.h"

namespace ofxhost {

namespace {

// Only validates the handle, with nothing to swap: OK for a registered interact handle, bad-handle
// for anything else.
OfxStatus swapBuffers(OfxInteractHandle h) {
    return handleCast<InteractObject>(h, HandleKind::Interact) ? kOfxStatOK : kOfxStatErrBadHandle;
}

OfxStatus redraw(OfxInteractHandle h) {
    InteractObject* i = handleCast<InteractObject>(h, HandleKind::Interact);
    if (!i) return kOfxStatErrBadHandle;
    // Redraw is only counted and, when a host is current, recorded in the trace as an empty
    // "redraw" entry; nothing is drawn.
    ++i->redrawRequests;
    if (Host* host = Host::current()) host->trace().add("redraw", nlohmann::json::object());
    return kOfxStatOK;
}

OfxStatus getPropertySet(OfxInteractHandle h, OfxPropertySetHandle* props) {
    InteractObject* i = handleCast<InteractObject>(h, HandleKind::Interact);
    if (!i) return kOfxStatErrBadHandle;
    // The handle is checked first, so a bad handle with a null out-pointer reports bad-handle
    // rather than a value error.
    if (!props) return kOfxStatErrValue;
    *props = reinterpret_cast<OfxPropertySetHandle>(&i->props);
    return kOfxStatOK;
}

// Entries follow the field order of OfxInteractSuiteV1.
const OfxInteractSuiteV1 kSuite = {swapBuffers, redraw, getPropertySet};

}  // namespace

const void* interactSuiteV1() { return &kSuite; }

}  // namespace ofxhost
