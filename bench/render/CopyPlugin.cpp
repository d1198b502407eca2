// The yardstick of the render benchmark: a plug-in that copies Source to
// Output row by row through the support layer's CPU tiling, the cheapest
// render a host can ask of a plug-in with the same images.

#include <cstring>
#include <memory>

#include "ofxsImageEffect.h"
#include "ofxsProcessing.H"

namespace {

// Copies the render window row by row from the source image into the destination set through
// setDstImg; it keeps only a reference to the source, so both images must outlive it.
class CopyProcessor : public OFX::ImageProcessor {
  public:
    CopyProcessor(OFX::ImageEffect& effect, OFX::Image& src, OFX::Image& dst) : OFX::ImageProcessor(effect), src_(src) {
        setDstImg(&dst);
    }

    void multiThreadProcessImages(OfxRectI window) override {
        // 16 bytes per pixel, the float RGBA the factory declares: a window from x1 0 to x2 1920
        // copies 30 720 bytes a row.
        const size_t rowBytes = (size_t)(window.x2 - window.x1) * 16;
        for (int y = window.y1; y < window.y2; ++y) {
            void* out = _dstImg->getPixelAddress(window.x1, y);
            const void* in = src_.getPixelAddress(window.x1, y);
            // Rows for which either image gives no pixel address are left untouched.
            if (out && in) std::memcpy(out, in, rowBytes);
        }
    }

  private:
    OFX::Image& src_;
};

class CopyEffect : public OFX::ImageEffect {
  public:
    explicit CopyEffect(OfxImageEffectHandle handle)
        : OFX::ImageEffect(handle),
          src_(fetchClip(kOfxImageEffectSimpleSourceClipName)),
          dst_(fetchClip(kOfxImageEffectOutputClipName)) {}

    // The unique_ptrs free the fetched images when render returns; a missing image fails the
    // render with kOfxStatFailed.
    void render(const OFX::RenderArguments& args) override {
        std::unique_ptr<OFX::Image> src(src_->fetchImage(args.time));
        std::unique_ptr<OFX::Image> dst(dst_->fetchImage(args.time));
        if (!src || !dst) OFX::throwSuiteStatusException(kOfxStatFailed);
        CopyProcessor processor(*this, *src, *dst);
        processor.setRenderWindow(args.renderWindow);
        processor.process();
    }

  private:
    OFX::Clip* src_;
    OFX::Clip* dst_;
};

class CopyFactory : public OFX::PluginFactoryHelper<CopyFactory> {
  public:
    CopyFactory() : OFX::PluginFactoryHelper<CopyFactory>("org.ofxfw.bench.copy", 1, 0) {}

    void describe(OFX::ImageEffectDescriptor& desc) override {
        desc.setLabel("Bench Copy");
        desc.setPluginGrouping("Bench");
        desc.addSupportedContext(OFX::eContextFilter);
        desc.addSupportedBitDepth(OFX::eBitDepthFloat);
        // Without tiles the host hands over whole images; instance-safe means renders of one
        // instance are not run concurrently.
        desc.setSupportsTiles(false);
        desc.setRenderThreadSafety(OFX::eRenderInstanceSafe);
    }

    void describeInContext(OFX::ImageEffectDescriptor& desc, OFX::ContextEnum) override {
        desc.defineClip(kOfxImageEffectSimpleSourceClipName)->addSupportedComponent(OFX::ePixelComponentRGBA);
        desc.defineClip(kOfxImageEffectOutputClipName)->addSupportedComponent(OFX::ePixelComponentRGBA);
    }

    OFX::ImageEffect* createInstance(OfxImageEffectHandle handle, OFX::ContextEnum) override {
        return new CopyEffect(handle);
    }
};

}  // namespace

namespace OFX {
namespace Plugin {
void getPluginIDs(PluginFactoryArray& ids) {
    // A function-local static, so after the first call the one factory lives for the rest of the
    // process.
    static CopyFactory factory;
    ids.push_back(&factory);
}
}  // namespace Plugin
}  // namespace OFX
