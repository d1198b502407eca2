#ifndef OFXS_INTERACT_H
#define OFXS_INTERACT_H

// Interacts: overlays drawn in the host's viewer, the arguments of their
// actions, and the descriptors that create them.

#include <string>
#include <vector>

#include "ofxDrawSuite.h"
#include "ofxKeySyms.h"
#include "ofxsCore.h"

namespace OFX {

class ImageEffect;
class Param;

// What every interact action passes.
struct InteractArgs {
    explicit InteractArgs(const PropertySet& inArgs);
    double time;
    OfxPointD renderScale;
};

struct DrawArgs : InteractArgs {
    explicit DrawArgs(const PropertySet& inArgs);
    OfxPointD pixelScale;
    OfxRGBColourD backGroundColour;
    // The draw suite's context for this draw; null when the host gave none.
    OfxDrawContextHandle context;
};

struct PenArgs : InteractArgs {
    explicit PenArgs(const PropertySet& inArgs);
    OfxPointD pixelScale;
    OfxPointD penPosition;
    OfxPointI penViewportPosition;
    double penPressure;
};

struct KeyArgs : InteractArgs {
    explicit KeyArgs(const PropertySet& inArgs);
    int keySymbol;
    std::string keyString;
};

struct FocusArgs : InteractArgs {
    explicit FocusArgs(const PropertySet& inArgs);
    OfxPointD pixelScale;
    OfxRGBColourD backGroundColour;
};

// One interact instance. The event operations return true when they used
// the event.
class Interact {
  public:
    explicit Interact(OfxInteractHandle handle);
    virtual ~Interact();
    Interact(const Interact&) = delete;
    Interact& operator=(const Interact&) = delete;

    OfxInteractHandle getHandle() const { return _interactHandle; }
    PropertySet& getProperties() { return _interactProperties; }
    ImageEffect* getEffect() const { return _effect; }

    OfxPointD getPixelScale() const;
    OfxRGBColourD getBackgroundColour() const;
    // The colour the host suggests for this interact, when it has one.
    bool getSuggestedColour(OfxRGBColourD& colour) const;
    void addParamToSlaveTo(Param* param);
    void removeParamToSlaveTo(Param* param);
    void requestRedraw() const;
    void swapBuffers() const;

    virtual bool draw(const DrawArgs& args);
    virtual bool penMotion(const PenArgs& args);
    virtual bool penDown(const PenArgs& args);
    virtual bool penUp(const PenArgs& args);
    virtual bool keyDown(const KeyArgs& args);
    virtual bool keyUp(const KeyArgs& args);
    virtual bool keyRepeat(const KeyArgs& args);
    virtual void gainFocus(const FocusArgs& args);
    virtual void loseFocus(const FocusArgs& args);

  protected:
    OfxInteractHandle _interactHandle;
    PropertySet _interactProperties;
    std::vector<std::string> _slaveParams;
    ImageEffect* _effect;
};

// An interact drawn over the effect's viewer.
class OverlayInteract : public Interact {
  public:
    explicit OverlayInteract(OfxInteractHandle handle);
    OverlayInteract(OfxInteractHandle handle, ImageEffect* effect);
    ~OverlayInteract() override;
};

// Describes an interact kind to the host and creates its instances.
class InteractDescriptor {
  public:
    InteractDescriptor();
    virtual ~InteractDescriptor();

    void setHandle(OfxInteractHandle handle);
    PropertySet& getProperties() { return _props; }
    void setHasAlpha(bool hasAlpha);
    void setBitDepth(int bits);

    // Called by the describe action; override to set properties.
    virtual void describe() {}
    virtual Interact* createInstance(OfxInteractHandle handle, ImageEffect* effect) = 0;
    virtual OfxPluginEntryPoint* getMainEntry() = 0;

  protected:
    OfxInteractHandle _handle = nullptr;
    PropertySet _props;
};

class EffectOverlayDescriptor : public InteractDescriptor {};

namespace Private {
OfxStatus interactMainEntry(const char* action, const void* handle, OfxPropertySetHandle inArgs,
                            OfxPropertySetHandle outArgs, InteractDescriptor& desc);
}

// The usual overlay descriptor: INSTANCE is constructed from the interact
// handle and the effect instance it draws for.
template <class DESC, class INSTANCE>
class DefaultEffectOverlayDescriptor : public EffectOverlayDescriptor {
  public:
    Interact* createInstance(OfxInteractHandle handle, ImageEffect* effect) override {
        return new INSTANCE(handle, effect);
    }
    static OfxStatus overlayMain(const char* action, const void* handle, OfxPropertySetHandle inArgs,
                                 OfxPropertySetHandle outArgs) {
        static DESC desc;
        return Private::interactMainEntry(action, handle, inArgs, outArgs, desc);
    }
    OfxPluginEntryPoint* getMainEntry() override { return &overlayMain; }
};

}  // namespace OFX

#endif  // OFXS_INTERACT_H
