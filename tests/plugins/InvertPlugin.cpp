// Inverts the colour of its source on the CPU through ImageProcessor's
// banded multi-threading. With "stamp_bands" on, each pixel gets the rows of
// the band that processed it instead (red y1, green y2, blue the count of
// bands that touched the pixel), so a test can see how the window was split.

#include <memory>
#include <stdexcept>

#include "ofxsImageEffect.h"
#include "ofxsProcessing.H"

namespace {

// Worker for one render: process() runs preProcess once over the whole window, then splits the
// window into row bands and calls multiThreadProcessImages once per band, possibly on several
// threads at once.
class InvertProcessor : public OFX::ImageProcessor {
  public:
    // Only the destination is handed to the base class. The source is held by reference, so both
    // images must outlive the processor, as the unique_ptrs in render ensure.
    InvertProcessor(OFX::ImageEffect& effect, OFX::Image& src, OFX::Image& dst, double gain, int failRow,
                    bool stampBands)
        : OFX::ImageProcessor(effect), _src(src), _gain(gain), _failRow(failRow), _stampBands(stampBands) {
        setDstImg(&dst);
    }

    // Runs once over the whole render window before any band starts, so the zeroing cannot race
    // with the per-band increments.
    void preProcess() override {
        // Clear the stamp counter so a pixel visited twice shows up as 2.
        if (!_stampBands) return;
        for (int y = _renderWindow.y1; y < _renderWindow.y2; ++y)
            for (int x = _renderWindow.x1; x < _renderWindow.x2; ++x)
                if (auto* out = static_cast<float*>(_dstImg->getPixelAddress(x, y))) out[2] = 0.0f;
    }

    void multiThreadProcessImages(OfxRectI window) override {
        // A band whose rows contain _failRow throws before writing any pixel. For example,
        // fail_row 10 with bands [0,8) and [8,16) fails only the second band. The default of -1
        // falls in no window that starts at row 0 or above.
        if (_failRow >= window.y1 && _failRow < window.y2) throw std::runtime_error("band failed on purpose");
        for (int y = window.y1; y < window.y2; ++y) {
            for (int x = window.x1; x < window.x2; ++x) {
                auto* out = static_cast<float*>(_dstImg->getPixelAddress(x, y));
                const auto* in = static_cast<const float*>(_src.getPixelAddress(x, y));
                // Pixels outside the destination bounds give a null address and are skipped. A
                // null source pixel instead gives black with zero alpha further down.
                if (out == nullptr) continue;
                if (_stampBands) {
                    // Each pixel records the band that wrote it. A band covering rows [0,5) leaves
                    // (0, 5, 1, 1).
                    out[0] = static_cast<float>(window.y1);
                    out[1] = static_cast<float>(window.y2);
                    // Incremented rather than set, so a pixel that two bands both cover reads 2.
                    out[2] += 1.0f;
                    out[3] = 1.0f;
                    continue;
                }
                // Each colour channel becomes gain times its complement: with gain 2 and an input
                // of 0.25, the output is 2 × 0.75 = 1.5. Alpha is copied, not inverted.
                for (int c = 0; c < 3; ++c) out[c] = in ? static_cast<float>(_gain * (1.0f - in[c])) : 0.0f;
                out[3] = in ? in[3] : 0.0f;
            }
        }
    }

  private:
    OFX::Image& _src;
    double _gain;
    int _failRow;
    bool _stampBands;
};

class InvertEffect : public OFX::ImageEffect {
  public:
    explicit InvertEffect(OfxImageEffectHandle handle)
        : OFX::ImageEffect(handle),
          _src(fetchClip(kOfxImageEffectSimpleSourceClipName)),
          _dst(fetchClip(kOfxImageEffectOutputClipName)),
          _gain(fetchDoubleParam("gain")),
          _failRow(fetchIntParam("fail_row")),
          _stampBands(fetchBooleanParam("stamp_bands")) {}

    void render(const OFX::RenderArguments& args) override {
        std::unique_ptr<OFX::Image> src(_src->fetchImage(args.time));
        std::unique_ptr<OFX::Image> dst(_dst->fetchImage(args.time));
        if (!src || !dst) OFX::throwSuiteStatusException(kOfxStatFailed);
        // Parameters are sampled once at the render time and passed by value, so every band sees
        // the same gain, fail row and stamp flag.
        InvertProcessor processor(*this, *src, *dst, _gain->getValueAtTime(args.time),
                                  _failRow->getValueAtTime(args.time), _stampBands->getValueAtTime(args.time));
        // The window must be set before process(), because it is both what preProcess clears and
        // what gets split into bands.
        processor.setRenderWindow(args.renderWindow);
        // Hands over the GPU-related fields of the render arguments as well; describe declares no
        // GPU support for this effect.
        processor.setGPURenderArgs(args);
        processor.process();
    }

  private:
    OFX::Clip* _src;
    OFX::Clip* _dst;
    OFX::DoubleParam* _gain;
    OFX::IntParam* _failRow;
    OFX::BooleanParam* _stampBands;
};

class InvertFactory : public OFX::PluginFactoryHelper<InvertFactory> {
  public:
    InvertFactory() : OFX::PluginFactoryHelper<InvertFactory>("org.ofxfw.test.invert", 1, 2) {}

    void describe(OFX::ImageEffectDescriptor& desc) override {
        desc.setLabel("Support Invert");
        desc.setPluginGrouping("Test");
        desc.addSupportedContext(OFX::eContextFilter);
        desc.addSupportedBitDepth(OFX::eBitDepthFloat);
        // With tiles, a render window may be smaller than the image, which is why every loop walks
        // the render window and not the image bounds.
        desc.setSupportsTiles(true);
        desc.setRenderThreadSafety(OFX::eRenderFullySafe);
    }

    void describeInContext(OFX::ImageEffectDescriptor& desc, OFX::ContextEnum) override {
        OFX::ClipDescriptor* src = desc.defineClip(kOfxImageEffectSimpleSourceClipName);
        src->addSupportedComponent(OFX::ePixelComponentRGBA);
        OFX::ClipDescriptor* dst = desc.defineClip(kOfxImageEffectOutputClipName);
        dst->addSupportedComponent(OFX::ePixelComponentRGBA);
        OFX::DoubleParamDescriptor* gain = desc.defineDoubleParam("gain");
        gain->setLabel("Gain");
        gain->setDefault(1.0);
        OFX::IntParamDescriptor* failRow = desc.defineIntParam("fail_row");
        failRow->setLabel("Fail Row");
        // A row of -1 keeps the deliberate failure off unless a test picks a row.
        failRow->setDefault(-1);
        OFX::BooleanParamDescriptor* stamp = desc.defineBooleanParam("stamp_bands");
        stamp->setLabel("Stamp Bands");
        stamp->setDefault(false);
    }

    OFX::ImageEffect* createInstance(OfxImageEffectHandle handle, OFX::ContextEnum) override {
        return new InvertEffect(handle);
    }
};

}  // namespace

namespace OFX {
namespace Plugin {
void getPluginIDs(PluginFactoryArray& ids) {
    // A function-local static gives one factory that lives for the whole program, so the pointer
    // pushed into ids stays valid after return.
    static InvertFactory factory;
    ids.push_back(&factory);
}
}  // namespace Plugin
}  // namespace OFX
