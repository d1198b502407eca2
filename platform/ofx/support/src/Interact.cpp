// Interacts: action arguments, interact instances and their entry point.

#include <algorithm>
#include <memory>
#include <new>

#include "ofxsImageEffect.h"
#include "ofxsInteract.h"
#include "ofxsSupportPrivate.h"

namespace OFX {

namespace {

// Returns the fallback when the property holds fewer than two values, so a host that leaves out a
// scale or position gives the caller a defined point instead of a read past the end. Only the
// first two entries are read; for example a pixel scale of (2, 2) comes back as is, while a
// missing one becomes whatever fallback the caller passed, (1, 1) for scales here.
OfxPointD readPoint(const PropertySet& props, const char* property, OfxPointD fallback) {
    if (props.propGetDimension(property, false) < 2) return fallback;
    return OfxPointD{props.propGetDouble(property, 0, false), props.propGetDouble(property, 1, false)};
}

// A colour property with fewer than three values yields black (0, 0, 0); otherwise entries 0, 1
// and 2 fill r, g and b, and any further entries are ignored.
OfxRGBColourD readColour(const PropertySet& props, const char* property) {
    OfxRGBColourD c{0, 0, 0};
    if (props.propGetDimension(property, false) >= 3) {
        c.r = props.propGetDouble(property, 0, false);
        c.g = props.propGetDouble(property, 1, false);
        c.b = props.propGetDouble(property, 2, false);
    }
    return c;
}

// Throws the host-missing-suite exception rather than dereferencing a null suite pointer;
// interactProperties and therefore every dispatch path that reads interact properties goes through
// this check.
const OfxInteractSuiteV1& interactSuite() {
    if (Private::gInteractSuite == nullptr) throwHostMissingSuiteException(kOfxInteractSuite);
    return *Private::gInteractSuite;
}

PropertySet interactProperties(OfxInteractHandle handle) {
    OfxPropertySetHandle props = nullptr;
    // A failing host status becomes an exception here, so callers never wrap a property handle
    // left null by a failed call.
    throwSuiteStatusException(interactSuite().interactGetPropertySet(handle, &props));
    return PropertySet(props);
}

// The effect instance an interact instance belongs to, or null.
ImageEffect* effectOfInteract(const PropertySet& interactProps) {
    // Reads the effect handle that the host stored on the interact's own properties; it is only a
    // handle, and the C++ object is found below.
    auto effectHandle =
        static_cast<OfxImageEffectHandle>(interactProps.propGetPointer(kOfxPropEffectInstance, 0, false));
    // Every failure returns null instead of throwing, so an interact can still be created when
    // there is no effect instance property, no effect suite, or the effect's properties cannot be
    // fetched.
    if (effectHandle == nullptr || Private::gEffectSuite == nullptr) return nullptr;
    OfxPropertySetHandle effectProps = nullptr;
    if (Private::gEffectSuite->getPropertySet(effectHandle, &effectProps) != kOfxStatOK) return nullptr;
    // The ImageEffect object comes from the effect's instance-data pointer, so this gives an
    // object only once that pointer has been set on the effect.
    return static_cast<ImageEffect*>(PropertySet(effectProps).propGetPointer(kOfxPropInstanceData, 0, false));
}

// Recovers the Interact stored under instance data by the create-instance branch of
// dispatchInteract. A null pointer, as for an action before create or after destroy, becomes a
// bad-handle suite exception, which interactMainEntry turns into kOfxStatErrBadHandle.
Interact* interactOf(OfxInteractHandle handle) {
    auto* interact = static_cast<Interact*>(interactProperties(handle).propGetPointer(kOfxPropInstanceData, 0, false));
    if (interact == nullptr) throw Exception::Suite(kOfxStatErrBadHandle, "no interact instance behind this handle");
    return interact;
}

// Handlers return true when they used the event; false is reported to the host as
// kOfxStatReplyDefault rather than as an error.
OfxStatus used(bool wasUsed) { return wasUsed ? kOfxStatOK : kOfxStatReplyDefault; }

OfxStatus dispatchInteract(const std::string& action, OfxInteractHandle handle, OfxPropertySetHandle inArgs,
                           InteractDescriptor& desc) {
    // Suites are fetched before any action so the suite pointers tested by the helpers above are
    // filled in.
    Private::fetchSuites();
    // Describe has no Interact instance behind it, so it must be handled before interactOf, which
    // would throw for lack of instance data.
    if (action == kOfxActionDescribe) {
        desc.setHandle(handle);
        desc.describe();
        return kOfxStatOK;
    }
    if (action == kOfxActionCreateInstance) {
        PropertySet props = interactProperties(handle);
        // The unique_ptr owns the new instance until its pointer is stored; if propSetPointer
        // throws, the instance is deleted rather than leaked.
        std::unique_ptr<Interact> interact(desc.createInstance(handle, effectOfInteract(props)));
        // A descriptor that creates nothing makes the action fail, and no instance data is
        // written.
        if (!interact) return kOfxStatFailed;
        props.propSetPointer(kOfxPropInstanceData, interact.get(), 0);
        // Ownership passes to the instance-data pointer; the object is deleted only by the destroy
        // branch below.
        interact.release();
        return kOfxStatOK;
    }
    // Every remaining action needs an existing instance, so a handle without one throws here
    // before any argument is read.
    Interact* interact = interactOf(handle);
    if (action == kOfxActionDestroyInstance) {
        // Instance data is cleared before the delete, so a later action on this handle fails with
        // a bad-handle error instead of reaching freed memory.
        interactProperties(handle).propSetPointer(kOfxPropInstanceData, nullptr, 0, false);
        delete interact;
        return kOfxStatOK;
    }
    PropertySet in(inArgs);
    // Each action builds only the argument type it needs from the same inArgs set, and the
    // handler's bool becomes the status through used().
    if (action == kOfxInteractActionDraw) return used(interact->draw(DrawArgs(in)));
    if (action == kOfxInteractActionPenMotion) return used(interact->penMotion(PenArgs(in)));
    if (action == kOfxInteractActionPenDown) return used(interact->penDown(PenArgs(in)));
    if (action == kOfxInteractActionPenUp) return used(interact->penUp(PenArgs(in)));
    if (action == kOfxInteractActionKeyDown) return used(interact->keyDown(KeyArgs(in)));
    if (action == kOfxInteractActionKeyUp) return used(interact->keyUp(KeyArgs(in)));
    if (action == kOfxInteractActionKeyRepeat) return used(interact->keyRepeat(KeyArgs(in)));
    // The focus handlers return nothing, so both focus actions always report kOfxStatOK.
    if (action == kOfxInteractActionGainFocus) {
        interact->gainFocus(FocusArgs(in));
        return kOfxStatOK;
    }
    if (action == kOfxInteractActionLoseFocus) {
        interact->loseFocus(FocusArgs(in));
        return kOfxStatOK;
    }
    // Any action not matched above is left to the host with kOfxStatReplyDefault.
    return kOfxStatReplyDefault;
}

}  // namespace

// ---------------------------------------------------------------------------
// Arguments

InteractArgs::InteractArgs(const PropertySet& inArgs)
    : time(inArgs.propGetDouble(kOfxPropTime, 0, false)),
      renderScale(readPoint(inArgs, kOfxImageEffectPropRenderScale, OfxPointD{1.0, 1.0})) {}

// Pixel scale falls back to (1, 1) and background colour to black when the host sends too few
// values; the draw context is passed through as an opaque handle.
DrawArgs::DrawArgs(const PropertySet& inArgs)
    : InteractArgs(inArgs),
      pixelScale(readPoint(inArgs, kOfxInteractPropPixelScale, OfxPointD{1.0, 1.0})),
      backGroundColour(readColour(inArgs, kOfxInteractPropBackgroundColour)),
      context(static_cast<OfxDrawContextHandle>(inArgs.propGetPointer(kOfxInteractPropDrawContext, 0, false))) {}

// Pen position falls back to the origin when fewer than two values are sent, while the viewport
// position is read as two ints, one per index, without that fallback.
PenArgs::PenArgs(const PropertySet& inArgs)
    : InteractArgs(inArgs),
      pixelScale(readPoint(inArgs, kOfxInteractPropPixelScale, OfxPointD{1.0, 1.0})),
      penPosition(readPoint(inArgs, kOfxInteractPropPenPosition, OfxPointD{0.0, 0.0})),
      penViewportPosition{inArgs.propGetInt(kOfxInteractPropPenViewportPosition, 0, false),
                          inArgs.propGetInt(kOfxInteractPropPenViewportPosition, 1, false)},
      penPressure(inArgs.propGetDouble(kOfxInteractPropPenPressure, 0, false)) {}

// The key symbol is read as an int from index 0, and the key string from index 0 of its own
// property.
KeyArgs::KeyArgs(const PropertySet& inArgs)
    : InteractArgs(inArgs),
      keySymbol(inArgs.propGetInt(kOfxPropKeySym, 0, false)),
      keyString(inArgs.propGetString(kOfxPropKeyString, 0, false)) {}

// Focus arguments carry the same pixel scale and background colour fallbacks as DrawArgs, but no
// draw context.
FocusArgs::FocusArgs(const PropertySet& inArgs)
    : InteractArgs(inArgs),
      pixelScale(readPoint(inArgs, kOfxInteractPropPixelScale, OfxPointD{1.0, 1.0})),
      backGroundColour(readColour(inArgs, kOfxInteractPropBackgroundColour)) {}

// ---------------------------------------------------------------------------
// Interact

Interact::Interact(OfxInteractHandle handle) : _interactHandle(handle), _effect(nullptr) {
    // The properties are fetched before the effect lookup because effectOfInteract reads the
    // effect handle from them; _effect stays null when no effect is found.
    _interactProperties = interactProperties(handle);
    _effect = effectOfInteract(_interactProperties);
}

Interact::~Interact() = default;

// Pixel scale and background colour are read afresh from the interact properties on each call, so
// they follow whatever the host last set.
OfxPointD Interact::getPixelScale() const {
    return readPoint(_interactProperties, kOfxInteractPropPixelScale, OfxPointD{1.0, 1.0});
}
OfxRGBColourD Interact::getBackgroundColour() const {
    return readColour(_interactProperties, kOfxInteractPropBackgroundColour);
}
bool Interact::getSuggestedColour(OfxRGBColourD& colour) const {
    // Returns false and leaves the caller's colour untouched when fewer than three values exist,
    // so readColour's black fallback never reaches the caller here.
    if (_interactProperties.propGetDimension(kOfxInteractPropSuggestedColour, false) < 3) return false;
    colour = readColour(_interactProperties, kOfxInteractPropSuggestedColour);
    return true;
}

void Interact::addParamToSlaveTo(Param* param) {
    if (param == nullptr) return;
    // Null parameters and names already listed are ignored, so _slaveParams holds each name once.
    if (std::find(_slaveParams.begin(), _slaveParams.end(), param->getName()) != _slaveParams.end()) return;
    _slaveParams.push_back(param->getName());
    // The name is written at index size − 1, keeping property index i equal to _slaveParams[i];
    // adding "a" then "b" writes index 0, then index 1.
    _interactProperties.propSetString(kOfxInteractPropSlaveToParam, param->getName(),
                                      static_cast<int>(_slaveParams.size()) - 1);
}

void Interact::removeParamToSlaveTo(Param* param) {
    if (param == nullptr) return;
    auto it = std::find(_slaveParams.begin(), _slaveParams.end(), param->getName());
    if (it == _slaveParams.end()) return;
    _slaveParams.erase(it);
    // Erasing from the middle would leave a gap in the indexed property, so it is reset and
    // rewritten from the vector; removing "a" from {a, b, c} rewrites b at index 0 and c at index
    // 1.
    _interactProperties.propReset(kOfxInteractPropSlaveToParam);
    for (size_t i = 0; i < _slaveParams.size(); ++i)
        _interactProperties.propSetString(kOfxInteractPropSlaveToParam, _slaveParams[i], static_cast<int>(i));
}

void Interact::requestRedraw() const {
    // Without an interact suite the redraw request, and the buffer swap below, are skipped
    // silently instead of throwing as interactSuite() does.
    if (Private::gInteractSuite != nullptr) Private::gInteractSuite->interactRedraw(_interactHandle);
}
void Interact::swapBuffers() const {
    if (Private::gInteractSuite != nullptr) Private::gInteractSuite->interactSwapBuffers(_interactHandle);
}

// Every default handler returns false, so an action a subclass does not override is answered with
// kOfxStatReplyDefault.
bool Interact::draw(const DrawArgs& /*args*/) { return false; }
bool Interact::penMotion(const PenArgs& /*args*/) { return false; }
bool Interact::penDown(const PenArgs& /*args*/) { return false; }
bool Interact::penUp(const PenArgs& /*args*/) { return false; }
bool Interact::keyDown(const KeyArgs& /*args*/) { return false; }
bool Interact::keyUp(const KeyArgs& /*args*/) { return false; }
bool Interact::keyRepeat(const KeyArgs& /*args*/) { return false; }
void Interact::gainFocus(const FocusArgs& /*args*/) {}
void Interact::loseFocus(const FocusArgs& /*args*/) {}

OverlayInteract::OverlayInteract(OfxInteractHandle handle) : Interact(handle) {}
OverlayInteract::OverlayInteract(OfxInteractHandle handle, ImageEffect* effect) : Interact(handle) {
    // A non-null effect replaces the one the base constructor looked up from the properties; a
    // null argument keeps that lookup's result.
    if (effect != nullptr) _effect = effect;
}
OverlayInteract::~OverlayInteract() = default;

// ---------------------------------------------------------------------------
// Descriptor

InteractDescriptor::InteractDescriptor() = default;
InteractDescriptor::~InteractDescriptor() = default;

void InteractDescriptor::setHandle(OfxInteractHandle handle) {
    // setHasAlpha and setBitDepth write into the _props fetched here, so setHandle must run first;
    // dispatchInteract calls it just before describe().
    _handle = handle;
    _props = interactProperties(handle);
}
void InteractDescriptor::setHasAlpha(bool hasAlpha) {
    _props.propSetInt(kOfxInteractPropHasAlpha, hasAlpha ? 1 : 0, false);
}
void InteractDescriptor::setBitDepth(int bits) { _props.propSetInt(kOfxInteractPropBitDepth, bits, false); }

namespace Private {

OfxStatus interactMainEntry(const char* action, const void* handle, OfxPropertySetHandle inArgs,
                            OfxPropertySetHandle /*outArgs*/, InteractDescriptor& desc) {
    try {
        // Null action and handle are rejected before the string conversion and the cast, which
        // both need a valid pointer.
        if (action == nullptr) return kOfxStatErrValue;
        if (handle == nullptr) return kOfxStatErrBadHandle;
        return dispatchInteract(action, static_cast<OfxInteractHandle>(const_cast<void*>(handle)), inArgs, desc);
    } catch (const Exception::Suite& e) {
        // A suite exception carrying kOfxStatOK still means something went wrong, so it is
        // reported as kOfxStatFailed rather than as success.
        return e.status() == kOfxStatOK ? kOfxStatFailed : e.status();
    } catch (const std::bad_alloc&) {
        return kOfxStatErrMemory;
    } catch (const Exception::HostInadequate&) {
        return kOfxStatErrMissingHostFeature;
    } catch (...) {
        // No exception leaves this function; any other type becomes a generic failure status.
        return kOfxStatFailed;
    }
}

}  // namespace Private
}  // namespace OFX
