// A parameter and clip zoo. Describe defines one parameter of every kind the
// layer offers (plus a group, a page and an optional mask clip) and checks
// the define rules on the spot, failing the action when one does not hold.
// In an instance, pressing "check" fetches everything, checks the fetch
// rules and writes what it found into the "report" string parameter. Render
// writes each output pixel's own coordinates, the render scale plus the
// CUDA flags (10 for CUDA enabled, 100 for a stream) and an accessor verdict. An
// overlay draws through the draw suite, moves "d2" where the pen goes down
// left of x = 4 and reports the keys it is given.

#include <cstdio>
#include <memory>
#include <sstream>
#include <stdexcept>

#include "ofxsImageEffect.h"
#include "ofxsSupportPrivate.h"

namespace {

// Turns a failed describe-time check into an exception. That fails the action, with a message that
// names the rule broken.
void require(bool condition, const char* what) {
    if (!condition) throw std::runtime_error(what);
}

// True only when f throws OFX::Exception::TypeRequest; any other exception, or none at all, gives
// false. It shows that asking for a name with the wrong kind is rejected.
template <class F>
bool throwsTypeRequest(F f) {
    try {
        f();
    } catch (const OFX::Exception::TypeRequest&) {
        return true;
    } catch (...) {
        return false;
    }
    return false;
}

// Same pattern for OFX::Exception::Suite, which is what fetching an unknown name is checked to
// raise.
template <class F>
bool throwsSuite(F f) {
    try {
        f();
    } catch (const OFX::Exception::Suite&) {
        return true;
    } catch (...) {
        return false;
    }
    return false;
}

// Keeps no fetched pointers. Render, getClipPreferences and changedParam each fetch by name
// whenever they run.
class ZooEffect : public OFX::ImageEffect {
  public:
    explicit ZooEffect(OfxImageEffectHandle handle) : OFX::ImageEffect(handle) {}

    void render(const OFX::RenderArguments& args) override {
        std::unique_ptr<OFX::Image> dst(fetchClip(kOfxImageEffectOutputClipName)->fetchImage(args.time));
        if (!dst) OFX::throwSuiteStatusException(kOfxStatFailed);
        const OfxRectI b = dst->getBounds();
        // Cross-checks the image accessors. Float RGBA must mean 4 components and 16 bytes a
        // pixel, and a row must hold at least width × 16 bytes (bounds 0..100 need 1600). The
        // half-open bounds must also give null one past the right, one before the left and at the
        // top edge.
        const bool accessorsAgree =
            dst->getPixelDepth() == OFX::eBitDepthFloat && dst->getPixelComponents() == OFX::ePixelComponentRGBA &&
            dst->getPixelComponentCount() == 4 && dst->getPixelBytes() == 16 &&
            dst->getRowBytes() >= (b.x2 - b.x1) * 16 && dst->getPixelAddress(b.x2, b.y1) == nullptr &&
            dst->getPixelAddress(b.x1 - 1, b.y1) == nullptr && dst->getPixelAddress(b.x1, b.y2) == nullptr &&
            dst->getPixelAspectRatio() > 0.0;
        // Red and green receive the pixel's own x and y, so a test can read back exactly where
        // each pixel landed.
        for (int y = args.renderWindow.y1; y < args.renderWindow.y2; ++y)
            for (int x = args.renderWindow.x1; x < args.renderWindow.x2; ++x)
                if (auto* p = static_cast<float*>(dst->getPixelAddress(x, y))) {
                    p[0] = static_cast<float>(x);
                    p[1] = static_cast<float>(y);
                    // Blue adds the CUDA markers to the render scale. Scale 0.5 with CUDA enabled
                    // and no stream gives 0.5 + 10 = 10.5; with a stream as well it gives 110.5.
                    p[2] = static_cast<float>(args.renderScale.x + (args.isEnabledCudaRender ? 10 : 0) +
                                              (args.pCudaStream ? 100 : 0));
                    // Alpha is 1 only when every accessor check above held, and 0 otherwise.
                    p[3] = accessorsAgree ? 1.0f : 0.0f;
                }
    }

    // Sets three distinct preferences on the output, so a test can see each one pass through the
    // preferences setter.
    void getClipPreferences(OFX::ClipPreferencesSetter& clipPreferences) override {
        clipPreferences.setOutputPremultiplication(OFX::eImageUnPreMultiplied);
        clipPreferences.setOutputFrameVarying(true);
        clipPreferences.setClipComponents(*fetchClip(kOfxImageEffectOutputClipName), OFX::ePixelComponentRGBA);
    }

    void changedParam(const OFX::InstanceChangedArgs& args, const std::string& paramName) override {
        // Every other name returns at once. This also makes the writes to i and report below
        // harmless if the host reports them back into this method.
        if (paramName != "check") return;
        std::ostringstream report;
        const double t = args.time;

        OFX::DoubleParam* d = fetchDoubleParam("d");
        // Fetching the same name twice, and reaching it through the generic getParam, must give
        // one and the same object. Booleans stream as 1 or 0 because boolalpha is never set.
        report << "stable=" << (d == fetchDoubleParam("d") && getParam("d") == d);
        // Asking for the double "d" as an int must raise a type error.
        report << " wrongKind=" << throwsTypeRequest([&] { fetchIntParam("d"); });
        report << " missing=" << throwsSuite([&] { fetchDoubleParam("no_such_param"); });
        // The two digits print back to back, so the field reads 10 when rgba is found and the
        // unknown name is not.
        report << " exists=" << paramExists("rgba") << paramExists("no_such_param");

        // The same locals are reused: r, g and b for both colours, and x and y for both vectors,
        // so each value is streamed before the next read overwrites it.
        double r, g, b, a, x, y, z;
        std::string s;
        report << " d=" << d->getValueAtTime(t);
        report << " i=" << fetchIntParam("i")->getValueAtTime(t);
        report << " b=" << fetchBooleanParam("b")->getValueAtTime(t);
        OFX::ChoiceParam* c = fetchChoiceParam("c");
        std::string option;
        // The option text is looked up from the current index. With the defaults (index 2 of
        // alpha, beta, gamma) the field reads c=2/3/gamma.
        c->getOption(c->getValueAtTime(t), option);
        report << " c=" << c->getValueAtTime(t) << "/" << c->getNOptions() << "/" << option;
        fetchStringParam("s")->getValueAtTime(t, s);
        report << " s=" << s;
        fetchRGBParam("rgb")->getValueAtTime(t, r, g, b);
        report << " rgb=" << r << "," << g << "," << b;
        fetchRGBAParam("rgba")->getValueAtTime(t, r, g, b, a);
        report << " rgba=" << r << "," << g << "," << b << "," << a;
        fetchDouble2DParam("d2")->getValueAtTime(t, x, y);
        report << " d2=" << x << "," << y;
        fetchDouble3DParam("d3")->getValueAtTime(t, x, y, z);
        report << " d3=" << x << "," << y << "," << z;
        // The describe step parents d to grp, so this reads parent=grp.
        report << " parent=" << d->getParentName();
        report << " group=" << (fetchGroupParam("grp") != nullptr);

        OFX::Clip* source = fetchClip(kOfxImageEffectSimpleSourceClipName);
        report << " clipStable=" << (source == fetchClip(kOfxImageEffectSimpleSourceClipName));
        report << " clipMissing=" << throwsSuite([&] { fetchClip("NoSuchClip"); });
        // Matte is declared optional, so it is fetched without error and reports 0 when the host
        // has left it unconnected.
        report << " matteConnected=" << fetchClip("Matte")->isConnected();

        // A plug-in edit inside an edit block.
        beginEditBlock("zoo check");
        // Uses the current value, not the value at t, so each press raises i by one. The report
        // was built before the increment: after the first press from the default it shows 7 while
        // the parameter then holds 8.
        OFX::IntParam* i = fetchIntParam("i");
        i->setValue(i->getValue() + 1);
        endEditBlock();

        // Written last, so the report reflects every read above, taken before the edit.
        fetchStringParam("report")->setValue(report.str());
    }

  private:
};

class ZooOverlay : public OFX::OverlayInteract {
  public:
    ZooOverlay(OfxInteractHandle handle, OFX::ImageEffect* effect) : OFX::OverlayInteract(handle, effect) {}

    bool draw(const OFX::DrawArgs& args) override {
        // The draw suite comes from the support library's globals. Without it, or without a draw
        // context, draw reports that it drew nothing.
        const OfxDrawSuiteV1* suite = OFX::Private::gDrawSuite;
        if (suite == nullptr || args.context == nullptr) return false;
        const OfxRGBAColourF colour{1.0f, 0.5f, 0.25f, 1.0f};
        suite->setColour(args.context, &colour);
        // The width and the end point are both scaled by pixelScale. The line is therefore one
        // screen pixel wide and ten screen pixels along each axis at any zoom.
        suite->setLineWidth(args.context, static_cast<float>(args.pixelScale.x));
        const OfxPointD line[2] = {{0.0, 0.0}, {args.pixelScale.x * 10.0, args.pixelScale.y * 10.0}};
        suite->draw(args.context, kOfxDrawPrimitiveLines, line, 2);
        return true;
    }

    bool penDown(const OFX::PenArgs& args) override {
        // Only presses left of x = 4 are claimed: a press at (2, 5) moves d2 to (2, 5). A press at
        // (4, 0) returns false and leaves d2 unchanged.
        if (args.penPosition.x >= 4.0) return false;
        _effect->fetchDouble2DParam("d2")->setValue(args.penPosition.x, args.penPosition.y);
        return true;
    }

    bool keyDown(const OFX::KeyArgs& args) override {
        // Only F1 is claimed; it overwrites report with a fixed text.
        if (args.keySymbol != kOfxKey_F1) return false;
        _effect->fetchStringParam("report")->setValue("key F1");
        return true;
    }
};

// Binds ZooOverlay to the effect, so each instance's overlay gets its own interact object.
class ZooOverlayDescriptor : public OFX::DefaultEffectOverlayDescriptor<ZooOverlayDescriptor, ZooOverlay> {};

class ZooFactory : public OFX::PluginFactoryHelper<ZooFactory> {
  public:
    ZooFactory() : OFX::PluginFactoryHelper<ZooFactory>("org.ofxfw.test.zoo", 3, 1) {}

    void describe(OFX::ImageEffectDescriptor& desc) override {
        desc.setLabels("Support Zoo", "Zoo", "Support Parameter Zoo");
        desc.setPluginGrouping("Test/Support");
        desc.setPluginDescription("Every parameter kind");
        desc.addSupportedContext(OFX::eContextFilter);
        desc.addSupportedContext(OFX::eContextGeneral);
        desc.addSupportedBitDepth(OFX::eBitDepthFloat);
        desc.setSingleInstance(false);
        desc.setHostFrameThreading(false);
        desc.setSupportsMultiResolution(true);
        desc.setSupportsTiles(false);
        desc.setTemporalClipAccess(false);
        desc.setRenderTwiceAlways(false);
        desc.setSupportsMultipleClipPARs(false);
        // Instance safety lets the host render separate instances at once, but not one instance on
        // several threads.
        desc.setRenderThreadSafety(OFX::eRenderInstanceSafe);
        // Declaring CUDA and stream support lets the flags checked in render arrive from the host.
        desc.setSupportsCudaRender(true);
        desc.setSupportsCudaStream(true);
        desc.setSupportsOpenCLRender(false);
        desc.setOverlayInteractDescriptor(new ZooOverlayDescriptor);
        // Optional properties: a host that refuses them must not fail describe.
        try {
            desc.setNoSpatialAwareness(false);
        } catch (const OFX::Exception::PropertyUnknownToHost&) {}
        try {
            // Written through the raw property set at index 0, with failure reporting on. A host
            // that rejects the property therefore raises the exception that the catch absorbs.
            desc.getPropertySet().propSetInt(kOfxImageEffectInstancePropSequentialRender, 2, 0, true);
        } catch (const OFX::Exception::PropertyUnknownToHost&) {}
    }

    void describeInContext(OFX::ImageEffectDescriptor& desc, OFX::ContextEnum context) override {
        OFX::ClipDescriptor* src = desc.defineClip(kOfxImageEffectSimpleSourceClipName);
        src->addSupportedComponent(OFX::ePixelComponentRGBA);
        src->setSupportsTiles(false);
        // Defining the same clip name twice must return the descriptor already made, not a second
        // one.
        require(desc.defineClip(kOfxImageEffectSimpleSourceClipName) == src, "redefined clip is a new descriptor");
        desc.defineClip(kOfxImageEffectOutputClipName)->addSupportedComponent(OFX::ePixelComponentRGBA);
        OFX::ClipDescriptor* matte = desc.defineClip("Matte");
        matte->addSupportedComponent(OFX::ePixelComponentRGBA);
        matte->setOptional(true);
        // Matte is a mask only in the general context; in the filter context it is an ordinary
        // optional clip.
        matte->setIsMask(context == OFX::eContextGeneral);

        OFX::GroupParamDescriptor* grp = desc.defineGroupParam("grp");
        grp->setLabels("Group", "Group", "Group");
        // The group starts closed. Parenting d to it below is what makes the instance report
        // parent=grp.
        grp->setOpen(false);

        OFX::DoubleParamDescriptor* d = desc.defineDoubleParam("d");
        d->setLabels("D", "D", "D");
        d->setDefault(1.5);
        // The hard range is -10..10, while the slider shows only 0..5.
        d->setRange(-10, 10);
        d->setDisplayRange(0, 5);
        d->setIncrement(0.1);
        d->setDigits(3);
        d->setDoubleType(OFX::eDoubleTypeScale);
        d->setParent(*grp);
        // Any failing require here throws and fails describe-in-context for the whole plug-in.
        require(desc.defineDoubleParam("d") == d, "redefined parameter is a new descriptor");
        require(desc.getParamDescriptor("d") == d, "getParamDescriptor lost the parameter");
        require(desc.getParamDescriptor("nothing") == nullptr, "getParamDescriptor invented a parameter");
        // Redefining the existing double name as an int must raise a type error.
        require(throwsTypeRequest([&] { desc.defineIntParam("d"); }), "redefinition with another kind did not throw");

        OFX::IntParamDescriptor* i = desc.defineIntParam("i");
        i->setLabel("I");
        i->setDefault(7);
        i->setRange(0, 100);
        OFX::BooleanParamDescriptor* b = desc.defineBooleanParam("b");
        b->setLabel("B");
        b->setDefault(true);
        OFX::ChoiceParamDescriptor* c = desc.defineChoiceParam("c");
        c->setLabel("C");
        c->appendOption("alpha");
        c->appendOption("beta");
        c->appendOption("gamma");
        // Default index 2 selects gamma, the third appended option.
        c->setDefault(2);
        require(c->getNOptions() == 3, "choice options were not appended");
        OFX::StringParamDescriptor* s = desc.defineStringParam("s");
        s->setLabel("S");
        s->setDefault("hello");
        s->setStringType(OFX::eStringTypeSingleLine);
        OFX::StringParamDescriptor* report = desc.defineStringParam("report");
        report->setLabel("Report");
        report->setStringType(OFX::eStringTypeLabel);
        // The report is a non-animating label, so setting it from changedParam sets a value rather
        // than a keyframe.
        report->setAnimates(false);
        desc.defineRGBParam("rgb")->setDefault(0.1, 0.2, 0.3);
        desc.defineRGBAParam("rgba")->setDefault(0.4, 0.5, 0.6, 0.7);
        OFX::Double2DParamDescriptor* d2 = desc.defineDouble2DParam("d2");
        d2->setDefault(1, 2);
        d2->setDoubleType(OFX::eDoubleTypeXYAbsolute);
        // Normalised default coordinates mean the default 1, 2 is read relative to the project,
        // not in pixels.
        d2->setDefaultCoordinateSystem(OFX::eCoordinatesNormalised);
        OFX::Double3DParamDescriptor* d3 = desc.defineDouble3DParam("d3");
        d3->setDefault(1, 2, 3);
        OFX::PushButtonParamDescriptor* check = desc.definePushButtonParam("check");
        check->setLabel("Check");
        check->setHint("Fetch every parameter and report");
        const OFX::ImageEffectHostDescription* host = OFX::getImageEffectHostDescription();
        require(host != nullptr, "no host description");
        // The curve is defined only when the host declares parametric parameters, so its absence
        // on other hosts does not fail describe.
        if (host->supportsParametricParameter) {
            OFX::ParametricParamDescriptor* curve = desc.defineParametricParam("curve");
            curve->setDimension(1);
            curve->setRange(0.0, 1.0);
            curve->setIdentity(0);
        }

        OFX::PageParamDescriptor* page = desc.definePageParam("Controls");
        page->addChild(*d);
        page->addChild(*i);
        // The skip-row marker leaves a blank slot on the page between i and the check button.
        page->addChild(OFX::PageParamDescriptor::gSkipRow);
        page->addChild(*check);
    }

    OFX::ImageEffect* createInstance(OfxImageEffectHandle handle, OFX::ContextEnum) override {
        return new ZooEffect(handle);
    }
};

}  // namespace

namespace OFX {
namespace Plugin {
void getPluginIDs(PluginFactoryArray& ids) {
    static ZooFactory factory;
    ids.push_back(&factory);
}
}  // namespace Plugin
}  // namespace OFX
