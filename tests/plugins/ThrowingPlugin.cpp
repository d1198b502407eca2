// Two plug-ins whose actions fail on request, to show that no exception
// crosses the C boundary and that each kind maps to its status:
//   org.ofxfw.test.throwing.describe  throws from describe;
//   org.ofxfw.test.throwing           renders a solid colour, or throws what
//                                     "render_failure" names; the "explode"
//                                     button throws from instance-changed;
//                                     "identity" makes it pass its source
//                                     through one frame later.

#include <memory>
#include <new>
#include <stdexcept>

#include "ofxsImageEffect.h"

namespace {

// The enumerators follow the order in which describeInContext appends the choice options, so the
// choice index read in render is switched on directly; kNone is index 0.
enum RenderFailure { kNone, kRuntimeError, kBadAlloc, kSuiteValue, kForeign, kHostInadequate };

class ThrowingEffect : public OFX::ImageEffect {
  public:
    explicit ThrowingEffect(OfxImageEffectHandle handle)
        : OFX::ImageEffect(handle),
          _src(fetchClip(kOfxImageEffectSimpleSourceClipName)),
          _dst(fetchClip(kOfxImageEffectOutputClipName)),
          _failure(fetchChoiceParam("render_failure")),
          _identity(fetchBooleanParam("identity")) {}

    // Every failure kind throws before any image is fetched, so a failed render writes no pixels.
    // The status each kind maps to can be checked on its own.
    void render(const OFX::RenderArguments& args) override {
        switch (_failure->getValueAtTime(args.time)) {
            case kRuntimeError:
                throw std::runtime_error("render failed on purpose");
            case kBadAlloc:
                throw std::bad_alloc();
            case kSuiteValue:
                throw OFX::Exception::Suite(kOfxStatErrValue);
            case kForeign:
                // An int derives from nothing in the standard library, covering an exception of a
                // wholly foreign type.
                throw 42;
            case kHostInadequate:
                throw OFX::Exception::HostInadequate("no such feature");
            default:
                break;
        }
        std::unique_ptr<OFX::Image> dst(_dst->fetchImage(args.time));
        // A missing output image leaves the action as kOfxStatFailed through the support library's
        // suite exception.
        if (!dst) OFX::throwSuiteStatusException(kOfxStatFailed);
        // Only the render window is filled. Addresses outside the image bounds come back null and
        // are skipped.
        for (int y = args.renderWindow.y1; y < args.renderWindow.y2; ++y)
            for (int x = args.renderWindow.x1; x < args.renderWindow.x2; ++x)
                if (auto* p = static_cast<float*>(dst->getPixelAddress(x, y))) {
                    // The fixed colour (0.25, 0.5, 0.75, 1) tells a real render apart from a
                    // pass-through of the source.
                    p[0] = 0.25f;
                    p[1] = 0.5f;
                    p[2] = 0.75f;
                    p[3] = 1.0f;
                }
    }

    // With the flag on, the host is told to show the source one frame later than asked: a request
    // at time 3 reads source frame 4, so a shifted pass-through is visible. With it off, the
    // effect renders as usual.
    bool isIdentity(const OFX::IsIdentityArguments& args, OFX::Clip*& identityClip, double& identityTime) override {
        if (!_identity->getValueAtTime(args.time)) return false;
        identityClip = _src;
        identityTime = args.time + 1.0;
        return true;
    }

    void changedParam(const OFX::InstanceChangedArgs&, const std::string& paramName) override {
        // Only the push button throws; a change to any other parameter returns normally.
        if (paramName == "explode") throw std::logic_error("instance-changed failed on purpose");
    }

  private:
    OFX::Clip* _src;
    OFX::Clip* _dst;
    OFX::ChoiceParam* _failure;
    OFX::BooleanParam* _identity;
};

// Minimal filter description, with one context and float pixels only, used by the throwing
// plug-in.
void describeFilter(OFX::ImageEffectDescriptor& desc, const std::string& label) {
    desc.setLabel(label);
    desc.addSupportedContext(OFX::eContextFilter);
    desc.addSupportedBitDepth(OFX::eBitDepthFloat);
}

class DescribeThrowsFactory : public OFX::PluginFactoryHelper<DescribeThrowsFactory> {
  public:
    DescribeThrowsFactory()
        : OFX::PluginFactoryHelper<DescribeThrowsFactory>("org.ofxfw.test.throwing.describe", 1, 0) {}
    // Throws before anything is described. The other two actions are empty stubs, and
    // createInstance returns null.
    void describe(OFX::ImageEffectDescriptor&) override { throw std::runtime_error("describe failed on purpose"); }
    void describeInContext(OFX::ImageEffectDescriptor&, OFX::ContextEnum) override {}
    OFX::ImageEffect* createInstance(OfxImageEffectHandle, OFX::ContextEnum) override { return nullptr; }
};

class ThrowingFactory : public OFX::PluginFactoryHelper<ThrowingFactory> {
  public:
    ThrowingFactory() : OFX::PluginFactoryHelper<ThrowingFactory>("org.ofxfw.test.throwing", 2, 5) {}

    void describe(OFX::ImageEffectDescriptor& desc) override { describeFilter(desc, "Support Throwing"); }

    void describeInContext(OFX::ImageEffectDescriptor& desc, OFX::ContextEnum) override {
        desc.defineClip(kOfxImageEffectSimpleSourceClipName)->addSupportedComponent(OFX::ePixelComponentRGBA);
        desc.defineClip(kOfxImageEffectOutputClipName)->addSupportedComponent(OFX::ePixelComponentRGBA);
        OFX::ChoiceParamDescriptor* failure = desc.defineChoiceParam("render_failure");
        failure->setLabel("Render Failure");
        // The option order must match RenderFailure, because render switches on the chosen index.
        for (const char* option : {"none", "runtime_error", "bad_alloc", "suite_value", "foreign", "host_inadequate"})
            failure->appendOption(option);
        // With none as the default, a fresh instance renders the solid colour.
        failure->setDefault(kNone);
        desc.defineBooleanParam("identity")->setLabel("Identity");
        desc.definePushButtonParam("explode")->setLabel("Explode");
    }

    OFX::ImageEffect* createInstance(OfxImageEffectHandle handle, OFX::ContextEnum) override {
        return new ThrowingEffect(handle);
    }
};

}  // namespace

namespace OFX {
namespace Plugin {
void getPluginIDs(PluginFactoryArray& ids) {
    // One binary offers two plug-ins. The statics keep both pointers valid after the function
    // returns.
    static DescribeThrowsFactory describeThrows;
    static ThrowingFactory throwing;
    ids.push_back(&describeThrows);
    ids.push_back(&throwing);
}
}  // namespace Plugin
}  // namespace OFX
