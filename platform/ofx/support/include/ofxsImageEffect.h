/*
 * Declares the plug-in side of an image effect and the objects it works through. Each plug-in
 * class has a factory built on PluginFactoryHelper, which builds a uid from the id and version and
 * stores it in per-class static storage. That lets one static entry point per factory class
 * forward every host action, tagged with that uid, to Private::mainEntryStr. During describe,
 * ImageEffectDescriptor and its ClipDescriptors write host property sets. At run time an
 * ImageEffect owns the Clips it fetches, and Clips return Images that the caller owns. The
 * argument structs and setter interfaces carry each action's inputs and outputs between the host
 * and the effect's virtual methods.
 */
#ifndef OFXS_IMAGE_EFFECT_H
#define OFXS_IMAGE_EFFECT_H

// Image effects: the host description, factories, effect descriptors and
// instances, clips, images and the arguments of the image effect actions.

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ofxGPURender.h"
#include "ofxsCore.h"
#include "ofxsInteract.h"
#include "ofxsMessage.h"
#include "ofxsParam.h"

namespace OFX {

class ImageEffect;
class ImageEffectDescriptor;

// ---------------------------------------------------------------------------
// Host description, filled once when the plug-in is loaded.

struct ImageEffectHostDescription {
    std::string hostName;
    std::string hostLabel;
    int versionMajor = 0;
    int versionMinor = 0;
    int versionMicro = 0;
    std::string versionLabel;
    int APIVersionMajor = 1;
    int APIVersionMinor = 0;
    bool hostIsBackground = false;
    bool supportsOverlays = false;
    bool supportsMultiResolution = false;
    bool supportsTiles = false;
    bool temporalClipAccess = false;
    bool supportsMultipleClipDepths = false;
    bool supportsMultipleClipPARs = false;
    bool supportsSetableFrameRate = false;
    bool supportsSetableFielding = false;
    bool supportsStringAnimation = false;
    bool supportsCustomInteract = false;
    bool supportsChoiceAnimation = false;
    bool supportsBooleanAnimation = false;
    bool supportsCustomAnimation = false;
    bool supportsParametricAnimation = false;
    bool supportsParametricParameter = false;
    bool supportsDrawSuite = false;
    bool supportsTimeLineSuite = false;
    bool supportsMessageSuiteV2 = false;
    bool supportsOpenGLRender = false;
    bool supportsCudaRender = false;
    bool supportsCudaStream = false;
    bool supportsOpenCLRender = false;
    bool supportsMetalRender = false;
    int maxParameters = -1;
    int maxPages = 0;
    int pageRowCount = 0;
    int pageColumnCount = 0;
    std::vector<ContextEnum> supportedContexts;
    std::vector<BitDepthEnum> supportedPixelDepths;
    std::vector<PixelComponentEnum> supportedComponents;

    bool supportsContext(ContextEnum context) const;
    bool supportsBitDepth(BitDepthEnum depth) const;
    bool supportsPixelComponent(PixelComponentEnum components) const;
};

// The host's description, or null before the load action or when the host
// gave no property set.
const ImageEffectHostDescription* getImageEffectHostDescription();

// ---------------------------------------------------------------------------
// Factories

class PluginFactory {
  public:
    // Both default to doing nothing, so a factory overrides them only when it has setup or
    // teardown tied to loading the binary.
    virtual void load() {}
    virtual void unload() {}
    // Every factory must supply both: describe fills the context-independent properties, and
    // describeInContext is called with the specific context being described.
    virtual void describe(ImageEffectDescriptor& desc) = 0;
    virtual void describeInContext(ImageEffectDescriptor& desc, ContextEnum context) = 0;
    virtual ImageEffect* createInstance(OfxImageEffectHandle handle, ContextEnum context) = 0;
    virtual const std::string& getID() const = 0;
    virtual const std::string& getUID() const = 0;
    virtual unsigned int getMajorVersion() const = 0;
    virtual unsigned int getMinorVersion() const = 0;
    // The function the host calls for this plug-in's actions. In PluginFactoryHelper it is a
    // static function, distinct for each FACTORY class.
    virtual OfxPluginEntryPoint* getMainEntry() = 0;
    virtual ~PluginFactory();
};

namespace Private {
// Runs one action for the factory registered under uid; never throws.
OfxStatus mainEntryStr(const char* action, const void* handle, OfxPropertySetHandle inArgs,
                       OfxPropertySetHandle outArgs, const char* uid);
}  // namespace Private

// Gives each factory class an entry point of its own that routes to the
// factory registered under the class's unique id.
template <class FACTORY>
class FactoryMainEntryHelper {
  protected:
    // A function-local static gives each FACTORY instantiation its own string and creates it on
    // first use, whatever the order of static initialisation. The most recently constructed
    // factory of that class sets its value.
    static std::string& uidStorage() {
        static std::string uid;
        return uid;
    }
    // Has the host's entry point signature, so it cannot receive the factory as an argument. It
    // finds the factory by the uid in uidStorage, which is still empty if no factory of this class
    // has been constructed.
    static OfxStatus mainEntry(const char* action, const void* handle, OfxPropertySetHandle inArgs,
                               OfxPropertySetHandle outArgs) {
        return Private::mainEntryStr(action, handle, inArgs, outArgs, uidStorage().c_str());
    }
};

// FACTORY is normally the derived factory class itself, which keeps the static uid and entry point
// separate for each plug-in class.
template <class FACTORY>
class PluginFactoryHelper : public PluginFactory, protected FactoryMainEntryHelper<FACTORY> {
  public:
    PluginFactoryHelper(const std::string& id, unsigned int versionMajor, unsigned int versionMinor)
        : _id(id), _versionMajor(versionMajor), _versionMinor(versionMinor) {
        // For example, id "Blur" with versions 2 and 0 gives the uid "Blur.2.0", so two versions
        // of one id register under different uids.
        _uid = id + "." + std::to_string(versionMajor) + "." + std::to_string(versionMinor);
        // Publishing the uid here is what routes mainEntry's actions to this factory; it must
        // happen before the host calls the entry point.
        FactoryMainEntryHelper<FACTORY>::uidStorage() = _uid;
    }
    const std::string& getID() const override { return _id; }
    const std::string& getUID() const override { return _uid; }
    unsigned int getMajorVersion() const override { return _versionMajor; }
    unsigned int getMinorVersion() const override { return _versionMinor; }
    // The address of the FACTORY-specific static, so every factory class hands the host a
    // different function.
    OfxPluginEntryPoint* getMainEntry() override { return &FactoryMainEntryHelper<FACTORY>::mainEntry; }

  protected:
    std::string _id;
    std::string _uid;
    unsigned int _versionMajor;
    unsigned int _versionMinor;
};

// ---------------------------------------------------------------------------
// Descriptors

class ClipDescriptor {
  public:
    // Wraps a property set supplied by the host; the descriptor writes into it rather than holding
    // its own copy of the values.
    ClipDescriptor(const std::string& name, OfxPropertySetHandle props);
    const std::string& getName() const { return _clipName; }
    PropertySet& getPropertySet() { return _clipProps; }

    void setLabel(const std::string& label);
    void setLabels(const std::string& label, const std::string& shortLabel, const std::string& longLabel);
    void addSupportedComponent(PixelComponentEnum components);
    void addSupportedComponent(const std::string& components);
    bool setTemporalClipAccess(bool access);
    bool setSupportsTiles(bool supports);
    bool setOptional(bool optional);
    bool setIsMask(bool isMask);
    bool setFieldExtraction(FieldExtractionEnum extraction);

  private:
    std::string _clipName;
    PropertySet _clipProps;
    int _nComponents = 0;
};

// Derives from ParamSetDescriptor, so parameters are defined on the same object that describes the
// effect and its clips.
class ImageEffectDescriptor : public ParamSetDescriptor {
  public:
    explicit ImageEffectDescriptor(OfxImageEffectHandle handle);
    ~ImageEffectDescriptor() override;

    OfxImageEffectHandle getHandle() const { return _effectHandle; }
    PropertySet& getPropertySet() { return _effectProps; }

    void setLabel(const std::string& label);
    void setLabels(const std::string& label, const std::string& shortLabel, const std::string& longLabel);
    bool setPluginGrouping(const std::string& grouping);
    void setPluginDescription(const std::string& description);
    void addSupportedContext(ContextEnum context);
    void addSupportedBitDepth(BitDepthEnum depth);
    bool setSingleInstance(bool single);
    bool setHostFrameThreading(bool hostThreading);
    bool setSupportsMultiResolution(bool supports);
    bool setSupportsTiles(bool supports);
    bool setTemporalClipAccess(bool access);
    bool setRenderTwiceAlways(bool always);
    bool setSupportsMultipleClipDepths(bool supports);
    bool setSupportsMultipleClipPARs(bool supports);
    bool setRenderThreadSafety(RenderSafetyEnum safety);
    // Optional properties: a host that does not know them makes these throw
    // Exception::PropertyUnknownToHost (callers decide whether to tolerate it).
    bool setNoSpatialAwareness(bool noSpatialAwareness);
    bool setSupportsOpenGLRender(bool supports);
    bool setSupportsOpenCLRender(bool supports);
    bool setSupportsCudaRender(bool supports);
    bool setSupportsCudaStream(bool supports);
    bool setSupportsMetalRender(bool supports);
    bool addClipPreferencesSlaveParam(ParamDescriptor& param);
    // Takes ownership of desc and announces its entry point as the effect's
    // overlay interact.
    void setOverlayInteractDescriptor(EffectOverlayDescriptor* desc);

    // Defines a clip; defining the same name again returns the same
    // descriptor.
    ClipDescriptor* defineClip(const std::string& name);
    ClipDescriptor* getClipDescriptor(const std::string& name) const;

    // Posts a message about this effect through the host's message suite
    // (eMessageReplyFailed when the host has none), e.g. why describe failed.
    Message::MessageReplyEnum sendMessage(Message::MessageTypeEnum type, const std::string& id,
                                          const std::string& message);

  private:
    OfxImageEffectHandle _effectHandle;
    PropertySet _effectProps;
    // Owns every ClipDescriptor by name. Map nodes and unique_ptr targets do not move, so pointers
    // returned earlier stay valid while this descriptor lives.
    std::map<std::string, std::unique_ptr<ClipDescriptor>> _definedClips;
    // Holds the descriptor passed to setOverlayInteractDescriptor and destroys it along with this
    // object.
    std::unique_ptr<EffectOverlayDescriptor> _overlayDescriptor;
    int _nContexts = 0;
    int _nBitDepths = 0;
    int _nSlaveParams = 0;
};

// ---------------------------------------------------------------------------
// Images

// An image fetched from a clip; releases it on destruction.
class Image {
  public:
    // The fields below hold what the getters return; their initialisers are what an Image reports
    // for anything not taken from props.
    explicit Image(OfxPropertySetHandle props);
    virtual ~Image();
    // Copying is deleted because destruction releases the host image, and a copy would release it
    // a second time.
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    PropertySet& getPropertySet() { return _imageProps; }
    void* getPixelData() const { return _pixelData; }
    const OfxRectI& getBounds() const { return _bounds; }
    const OfxRectI& getRegionOfDefinition() const { return _regionOfDefinition; }
    int getRowBytes() const { return _rowBytes; }
    BitDepthEnum getPixelDepth() const { return _pixelDepth; }
    PixelComponentEnum getPixelComponents() const { return _pixelComponents; }
    int getPixelComponentCount() const;
    // Bytes per pixel; 0 for unknown depths or components.
    int getPixelBytes() const;
    PreMultiplicationEnum getPreMultiplication() const { return _preMultiplication; }
    OfxPointD getRenderScale() const { return _renderScale; }
    double getPixelAspectRatio() const { return _pixelAspectRatio; }
    FieldEnum getField() const { return _field; }
    std::string getUniqueIdentifier() const;

    // Address of pixel (x, y), or null when it lies outside the bounds.
    void* getPixelAddress(int x, int y);
    const void* getPixelAddress(int x, int y) const;

  private:
    PropertySet _imageProps;
    void* _pixelData = nullptr;
    // Bounds are the pixels actually held in memory, which can be smaller than the region of
    // definition; getPixelAddress works against the bounds.
    OfxRectI _bounds{0, 0, 0, 0};
    OfxRectI _regionOfDefinition{0, 0, 0, 0};
    // Under the OFX API row bytes may be negative, so step between rows with this value rather
    // than with width times pixel bytes.
    int _rowBytes = 0;
    BitDepthEnum _pixelDepth = eBitDepthNone;
    PixelComponentEnum _pixelComponents = ePixelComponentNone;
    PreMultiplicationEnum _preMultiplication = eImageOpaque;
    OfxPointD _renderScale{1.0, 1.0};
    double _pixelAspectRatio = 1.0;
    FieldEnum _field = eFieldNone;
};

// Memory from the host's image memory pool.
class ImageMemory {
  public:
    ImageMemory(size_t nBytes, ImageEffect* effect = nullptr);
    ~ImageMemory();
    // The destructor gives the host memory back, so copies are deleted to keep a single owner of
    // _handle.
    ImageMemory(const ImageMemory&) = delete;
    ImageMemory& operator=(const ImageMemory&) = delete;
    // Under the OFX memory suite, the address from lock is only valid until the matching unlock;
    // lock again after unlocking instead of keeping the old pointer.
    void* lock();
    void unlock();

  private:
    OfxImageMemoryHandle _handle = nullptr;
};

// ---------------------------------------------------------------------------
// Clips

class Clip {
  public:
    // Keeps the effect pointer without owning it. Clips made by ImageEffect::fetchClip live no
    // longer than that effect.
    Clip(ImageEffect* effect, const std::string& name, OfxImageClipHandle handle, OfxPropertySetHandle props);
    const std::string& name() const { return _clipName; }
    const std::string& getName() const { return _clipName; }
    OfxImageClipHandle getHandle() const { return _clipHandle; }
    PropertySet& getPropertySet() { return _clipProps; }
    ImageEffect* getEffect() const { return _effect; }

    std::string getLabel() const;
    BitDepthEnum getPixelDepth() const;
    PixelComponentEnum getPixelComponents() const;
    // The unmapped values describe what the clip delivers before the host applies the effect's
    // clip preferences; the plain getters report the mapped values.
    BitDepthEnum getUnmappedPixelDepth() const;
    PixelComponentEnum getUnmappedPixelComponents() const;
    PreMultiplicationEnum getPreMultiplication() const;
    FieldEnum getFieldOrder() const;
    bool isConnected() const;
    bool hasContinuousSamples() const;
    double getPixelAspectRatio() const;
    double getFrameRate() const;
    OfxRangeD getFrameRange() const;
    double getUnmappedFrameRate() const;
    OfxRangeD getUnmappedFrameRange() const;
    // An OfxRectD in canonical coordinates, unlike the integer pixel rectangles held by Image.
    OfxRectD getRegionOfDefinition(double time) const;

    // The image at time (optionally restricted to region); the caller owns
    // it. Null when the host has no image there.
    Image* fetchImage(double time);
    Image* fetchImage(double time, const OfxRectD& region);

  private:
    ImageEffect* _effect;
    std::string _clipName;
    OfxImageClipHandle _clipHandle;
    PropertySet _clipProps;
};

// ---------------------------------------------------------------------------
// Action arguments

struct RenderArguments {
    double time = 0.0;
    OfxPointD renderScale{1.0, 1.0};
    // An integer pixel rectangle that render must fill; it is already scaled by renderScale,
    // unlike canonical-coordinate rectangles.
    OfxRectI renderWindow{0, 0, 0, 0};
    FieldEnum fieldToRender = eFieldNone;
    bool sequentialRenderStatus = false;
    bool interactiveRenderStatus = false;
    bool renderQualityDraft = false;
    bool isEnabledOpenGLRender = false;
    bool isEnabledCudaRender = false;
    bool isEnabledOpenCLRender = false;
    bool isEnabledMetalRender = false;
    // These queue and stream pointers default to null and only mean something alongside the
    // matching isEnabled flag.
    void* pOpenCLCmdQ = nullptr;
    void* pCudaStream = nullptr;
    void* pMetalCmdQ = nullptr;
};

struct IsIdentityArguments {
    double time = 0.0;
    OfxPointD renderScale{1.0, 1.0};
    OfxRectI renderWindow{0, 0, 0, 0};
    FieldEnum fieldToRender = eFieldNone;
};

enum InstanceChangeReason { eChangeUserEdit, eChangePluginEdit, eChangeTime };

// Passed to changedParam and changedClip. The reason tells a user edit apart from an edit the
// plug-in made itself or a change of time.
struct InstanceChangedArgs {
    InstanceChangeReason reason = eChangeUserEdit;
    double time = 0.0;
    OfxPointD renderScale{1.0, 1.0};
};

struct BeginSequenceRenderArguments {
    OfxRangeD frameRange{0.0, 0.0};
    // A default step of 1 visits every frame of frameRange.
    double frameStep = 1.0;
    bool isInteractive = false;
    OfxPointD renderScale{1.0, 1.0};
    bool sequentialRenderStatus = false;
    bool interactiveRenderStatus = false;
    bool isEnabledOpenGLRender = false;
    bool isEnabledCudaRender = false;
    bool isEnabledOpenCLRender = false;
    bool isEnabledMetalRender = false;
    void* pOpenCLCmdQ = nullptr;
    void* pCudaStream = nullptr;
    void* pMetalCmdQ = nullptr;
};

struct EndSequenceRenderArguments {
    bool isInteractive = false;
    OfxPointD renderScale{1.0, 1.0};
    bool sequentialRenderStatus = false;
    bool interactiveRenderStatus = false;
    bool isEnabledOpenGLRender = false;
    bool isEnabledCudaRender = false;
    bool isEnabledOpenCLRender = false;
    bool isEnabledMetalRender = false;
    void* pOpenCLCmdQ = nullptr;
    void* pCudaStream = nullptr;
    void* pMetalCmdQ = nullptr;
};

struct RegionOfDefinitionArguments {
    double time = 0.0;
    OfxPointD renderScale{1.0, 1.0};
};

struct RegionsOfInterestArguments {
    double time = 0.0;
    OfxPointD renderScale{1.0, 1.0};
    // The output region the host is asking about, in canonical coordinates; rois receives the
    // region needed from each input clip.
    OfxRectD regionOfInterest{0.0, 0.0, 0.0, 0.0};
};

// Abstract so the action code can supply an implementation that records each clip's region into
// the action's out arguments.
class RegionOfInterestSetter {
  public:
    virtual ~RegionOfInterestSetter();
    virtual void setRegionOfInterest(const Clip& clip, const OfxRectD& roi) = 0;
};

struct FramesNeededArguments {
    double time = 0.0;
};

// Same pattern as RegionOfInterestSetter: getFramesNeeded reports, for each clip, the frame range
// it reads.
class FramesNeededSetter {
  public:
    virtual ~FramesNeededSetter();
    virtual void setFramesNeeded(const Clip& clip, const OfxRangeD& range) = 0;
};

// Writes the effect's clip preferences into the action's out arguments.
class ClipPreferencesSetter {
  public:
    // Wraps the action's out-argument set. Each setter writes into it, and nothing else holds the
    // values.
    explicit ClipPreferencesSetter(OfxPropertySetHandle outArgs);
    void setClipComponents(Clip& clip, PixelComponentEnum components);
    void setClipBitDepth(Clip& clip, BitDepthEnum depth);
    void setPixelAspectRatio(Clip& clip, double par);
    void setOutputFrameRate(double fps);
    void setOutputPremultiplication(PreMultiplicationEnum premult);
    void setOutputFielding(FieldEnum fielding);
    void setOutputHasContinuousSamples(bool continuous);
    void setOutputFrameVarying(bool varying);
    // Reports _doneSomething, which starts false for each new setter object.
    bool didSomething() const { return _doneSomething; }

  private:
    PropertySet _outArgs;
    bool _doneSomething = false;
};

// ---------------------------------------------------------------------------
// Effect instances

class ImageEffect : public ParamSet {
  public:
    // The context field is filled when the instance is built, and getContext returns it unchanged
    // afterwards.
    explicit ImageEffect(OfxImageEffectHandle handle);
    ~ImageEffect() override;

    OfxImageEffectHandle getHandle() const { return _effectHandle; }
    PropertySet& getPropertySet() { return _effectProps; }
    ContextEnum getContext() const { return _context; }

    // Clips are fetched once per name; the object stays valid until the
    // instance is destroyed. Throws Exception::Suite for unknown names.
    Clip* fetchClip(const std::string& name);

    double getFrameRate() const;
    OfxPointD getProjectSize() const;
    OfxPointD getProjectOffset() const;
    OfxPointD getProjectExtent() const;
    double getProjectPixelAspectRatio() const;
    double getEffectDuration() const;
    bool isInteractive() const;
    // True when the host wants the current render abandoned.
    bool abort() const;
    // Writes the instance's sequential-render property, for effects that need frames rendered in
    // order.
    void setSequentialRender(bool sequential);

    Message::MessageReplyEnum sendMessage(Message::MessageTypeEnum type, const std::string& id,
                                          const std::string& message);
    Message::MessageReplyEnum setPersistentMessage(Message::MessageTypeEnum type, const std::string& id,
                                                   const std::string& message);
    void clearPersistentMessage();

    double timeLineGetTime();
    void timeLineGotoTime(double time);
    void timeLineGetBounds(double& t1, double& t2);

    // Actions; the defaults leave everything to the host.
    virtual void purgeCaches() {}
    virtual void syncPrivateData() {}
    virtual void beginSequenceRender(const BeginSequenceRenderArguments& /*args*/) {}
    // The only action without a default; every effect must implement render.
    virtual void render(const RenderArguments& args) = 0;
    virtual void endSequenceRender(const EndSequenceRenderArguments& /*args*/) {}
    // On true, identityClip and identityTime name the input and time the host should pass through
    // instead of calling render.
    virtual bool isIdentity(const IsIdentityArguments& args, Clip*& identityClip, double& identityTime);
    // A return of true means rod holds the effect's own region of definition.
    virtual bool getRegionOfDefinition(const RegionOfDefinitionArguments& args, OfxRectD& rod);
    virtual void getRegionsOfInterest(const RegionsOfInterestArguments& /*args*/, RegionOfInterestSetter& /*rois*/) {}
    virtual void getFramesNeeded(const FramesNeededArguments& /*args*/, FramesNeededSetter& /*frames*/) {}
    virtual void getClipPreferences(ClipPreferencesSetter& /*clipPreferences*/) {}
    virtual bool getTimeDomain(OfxRangeD& range);
    // Under the OFX API, beginChanged and endChanged bracket one or more changedParam or
    // changedClip calls that share the same reason.
    virtual void beginChanged(InstanceChangeReason /*reason*/) {}
    virtual void changedParam(const InstanceChangedArgs& /*args*/, const std::string& /*paramName*/) {}
    virtual void changedClip(const InstanceChangedArgs& /*args*/, const std::string& /*clipName*/) {}
    virtual void endChanged(InstanceChangeReason /*reason*/) {}
    virtual void beginEdit() {}
    virtual void endEdit() {}

  protected:
    OfxImageEffectHandle _effectHandle;
    PropertySet _effectProps;
    ContextEnum _context;

  private:
    // A std::map allows no concurrent insertion, so lookups and inserts into _fetchedClips from
    // several threads need this lock.
    std::mutex _clipMutex;
    // Owning map keyed by clip name; its nodes do not move, so Clip pointers handed out earlier
    // survive later insertions.
    std::map<std::string, std::unique_ptr<Clip>> _fetchedClips;
};

}  // namespace OFX

#endif  // OFXS_IMAGE_EFFECT_H
