// Effect descriptors and instances, clips, images and clip preferences.

#include <cstdarg>
#include <cstdint>

#include "ofxsImageEffect.h"
#include "ofxsSupportPrivate.h"

namespace OFX {

namespace {

// Throws the missing-suite exception instead of dereferencing null when fetchSuites has not stored
// the image effect suite. Every caller below can then use the returned reference directly.
const OfxImageEffectSuiteV1& effectSuite() {
    if (Private::gEffectSuite == nullptr) throwHostMissingSuiteException(kOfxImageEffectSuite);
    return *Private::gEffectSuite;
}

// The GPU and spatial-awareness properties below are written as the strings "true" or "false",
// unlike the other flags, which are written as integers 1 or 0.
const char* boolText(bool value) { return value ? "true" : "false"; }

// An empty string gives eBitDepthNone, while a non-empty string the mapping rejects gives
// eBitDepthCustom. Callers can thus tell an unset depth from an unrecognised one.
BitDepthEnum depthOrNone(const std::string& text) {
    if (text.empty()) return eBitDepthNone;
    try {
        return mapBitDepthStringToEnum(text);
    } catch (const std::invalid_argument&) {
        return eBitDepthCustom;
    }
}

// Both an empty string and an unrecognised one give eImageOpaque, so the two cases cannot be told
// apart from the result.
PreMultiplicationEnum premultOrOpaque(const std::string& text) {
    if (text.empty()) return eImageOpaque;
    try {
        return mapPreMultiplicationStringToEnum(text);
    } catch (const std::invalid_argument&) {
        return eImageOpaque;
    }
}

// Both an empty string and an unrecognised one give eFieldNone.
FieldEnum fieldOrNone(const std::string& text) {
    if (text.empty()) return eFieldNone;
    try {
        return mapFieldStringToEnum(text);
    } catch (const std::invalid_argument&) {
        return eFieldNone;
    }
}

// Only OK, Yes and No have their own replies. Every other status, including any error code,
// becomes eMessageReplyFailed.
Message::MessageReplyEnum replyFor(OfxStatus status) {
    switch (status) {
        case kOfxStatOK:
            return Message::eMessageReplyOK;
        case kOfxStatReplyYes:
            return Message::eMessageReplyYes;
        case kOfxStatReplyNo:
            return Message::eMessageReplyNo;
        default:
            return Message::eMessageReplyFailed;
    }
}

// eMessageMessage, and any value outside the listed cases, leaves the switch and maps to
// kOfxMessageMessage.
const char* messageTypeName(Message::MessageTypeEnum type) {
    switch (type) {
        case Message::eMessageFatal:
            return kOfxMessageFatal;
        case Message::eMessageError:
            return kOfxMessageError;
        case Message::eMessageWarning:
            return kOfxMessageWarning;
        case Message::eMessageLog:
            return kOfxMessageLog;
        case Message::eMessageQuestion:
            return kOfxMessageQuestion;
        case Message::eMessageMessage:
            break;
    }
    return kOfxMessageMessage;
}

}  // namespace

// ---------------------------------------------------------------------------
// Clip descriptor

ClipDescriptor::ClipDescriptor(const std::string& name, OfxPropertySetHandle props)
    : _clipName(name), _clipProps(props) {}

void ClipDescriptor::setLabel(const std::string& label) { _clipProps.propSetString(kOfxPropLabel, label); }
// The main label goes through setLabel. The short and long labels are written with an extra false
// argument that the main label does not get.
void ClipDescriptor::setLabels(const std::string& label, const std::string& shortLabel, const std::string& longLabel) {
    setLabel(label);
    _clipProps.propSetString(kOfxPropShortLabel, shortLabel, false);
    _clipProps.propSetString(kOfxPropLongLabel, longLabel, false);
}
void ClipDescriptor::addSupportedComponent(PixelComponentEnum components) {
    addSupportedComponent(std::string(mapPixelComponentEnumToString(components)));
}
// Each call writes at index _nComponents and then advances it, so components land at 0, 1, 2 in
// call order. Adding the same component twice stores it twice.
void ClipDescriptor::addSupportedComponent(const std::string& components) {
    _clipProps.propSetString(kOfxImageEffectPropSupportedComponents, components, _nComponents);
    ++_nComponents;
}
// This and the other optional setters return exactly what Private::writeOptional reports for the
// write.
bool ClipDescriptor::setTemporalClipAccess(bool access) {
    return Private::writeOptional(
        [&] { _clipProps.propSetInt(kOfxImageEffectPropTemporalClipAccess, access ? 1 : 0); });
}
bool ClipDescriptor::setSupportsTiles(bool supports) {
    return Private::writeOptional([&] { _clipProps.propSetInt(kOfxImageEffectPropSupportsTiles, supports ? 1 : 0); });
}
bool ClipDescriptor::setOptional(bool optional) {
    return Private::writeOptional([&] { _clipProps.propSetInt(kOfxImageClipPropOptional, optional ? 1 : 0); });
}
bool ClipDescriptor::setIsMask(bool isMask) {
    return Private::writeOptional([&] { _clipProps.propSetInt(kOfxImageClipPropIsMask, isMask ? 1 : 0); });
}
// Single and doubled map to their own strings. Every other value, including the both case, writes
// kOfxImageFieldBoth.
bool ClipDescriptor::setFieldExtraction(FieldExtractionEnum extraction) {
    const char* value = extraction == eFieldExtractSingle    ? kOfxImageFieldSingle
                        : extraction == eFieldExtractDoubled ? kOfxImageFieldDoubled
                                                             : kOfxImageFieldBoth;
    return Private::writeOptional([&] { _clipProps.propSetString(kOfxImageClipPropFieldExtraction, value); });
}

// ---------------------------------------------------------------------------
// Effect descriptor

ImageEffectDescriptor::ImageEffectDescriptor(OfxImageEffectHandle handle) : _effectHandle(handle) {
    // Fetches the effect's property set and then its parameter set. A failing status from either
    // call is thrown. effectSuite() itself throws first if the suite was never fetched.
    OfxPropertySetHandle props = nullptr;
    throwSuiteStatusException(effectSuite().getPropertySet(handle, &props));
    _effectProps.propSetHandle(props);
    OfxParamSetHandle paramSet = nullptr;
    throwSuiteStatusException(effectSuite().getParamSet(handle, &paramSet));
    setParamSetHandle(paramSet);
}

ImageEffectDescriptor::~ImageEffectDescriptor() = default;

void ImageEffectDescriptor::setLabel(const std::string& label) { _effectProps.propSetString(kOfxPropLabel, label); }
void ImageEffectDescriptor::setLabels(const std::string& label, const std::string& shortLabel,
                                      const std::string& longLabel) {
    setLabel(label);
    _effectProps.propSetString(kOfxPropShortLabel, shortLabel, false);
    _effectProps.propSetString(kOfxPropLongLabel, longLabel, false);
}
bool ImageEffectDescriptor::setPluginGrouping(const std::string& grouping) {
    return Private::writeOptional([&] { _effectProps.propSetString(kOfxImageEffectPluginPropGrouping, grouping); });
}
void ImageEffectDescriptor::setPluginDescription(const std::string& description) {
    _effectProps.propSetString(kOfxPropPluginDescription, description, false);
}
// Contexts are appended at index _nContexts, as components are on clips. Duplicates are not
// filtered.
void ImageEffectDescriptor::addSupportedContext(ContextEnum context) {
    _effectProps.propSetString(kOfxImageEffectPropSupportedContexts, mapContextEnumToString(context), _nContexts);
    ++_nContexts;
}
// Same appending scheme for bit depths, using the separate _nBitDepths counter.
void ImageEffectDescriptor::addSupportedBitDepth(BitDepthEnum depth) {
    _effectProps.propSetString(kOfxImageEffectPropSupportedPixelDepths, mapBitDepthEnumToString(depth), _nBitDepths);
    ++_nBitDepths;
}
bool ImageEffectDescriptor::setSingleInstance(bool single) {
    return Private::writeOptional(
        [&] { _effectProps.propSetInt(kOfxImageEffectPluginPropSingleInstance, single ? 1 : 0); });
}
bool ImageEffectDescriptor::setHostFrameThreading(bool hostThreading) {
    return Private::writeOptional(
        [&] { _effectProps.propSetInt(kOfxImageEffectPluginPropHostFrameThreading, hostThreading ? 1 : 0); });
}
bool ImageEffectDescriptor::setSupportsMultiResolution(bool supports) {
    return Private::writeOptional(
        [&] { _effectProps.propSetInt(kOfxImageEffectPropSupportsMultiResolution, supports ? 1 : 0); });
}
bool ImageEffectDescriptor::setSupportsTiles(bool supports) {
    return Private::writeOptional([&] { _effectProps.propSetInt(kOfxImageEffectPropSupportsTiles, supports ? 1 : 0); });
}
bool ImageEffectDescriptor::setTemporalClipAccess(bool access) {
    return Private::writeOptional(
        [&] { _effectProps.propSetInt(kOfxImageEffectPropTemporalClipAccess, access ? 1 : 0); });
}
bool ImageEffectDescriptor::setRenderTwiceAlways(bool always) {
    return Private::writeOptional(
        [&] { _effectProps.propSetInt(kOfxImageEffectPluginPropFieldRenderTwiceAlways, always ? 1 : 0); });
}
bool ImageEffectDescriptor::setSupportsMultipleClipDepths(bool supports) {
    return Private::writeOptional(
        [&] { _effectProps.propSetInt(kOfxImageEffectPropSupportsMultipleClipDepths, supports ? 1 : 0); });
}
bool ImageEffectDescriptor::setSupportsMultipleClipPARs(bool supports) {
    return Private::writeOptional(
        [&] { _effectProps.propSetInt(kOfxImageEffectPropSupportsMultipleClipPARs, supports ? 1 : 0); });
}
// Fully safe and instance safe map to their own strings. Any other value writes
// kOfxImageEffectRenderUnsafe.
bool ImageEffectDescriptor::setRenderThreadSafety(RenderSafetyEnum safety) {
    const char* value = safety == eRenderFullySafe      ? kOfxImageEffectRenderFullySafe
                        : safety == eRenderInstanceSafe ? kOfxImageEffectRenderInstanceSafe
                                                        : kOfxImageEffectRenderUnsafe;
    return Private::writeOptional([&] { _effectProps.propSetString(kOfxImageEffectPluginRenderThreadSafety, value); });
}
bool ImageEffectDescriptor::setNoSpatialAwareness(bool noSpatialAwareness) {
    return Private::writeOptional(
        [&] { _effectProps.propSetString(kOfxImageEffectPropNoSpatialAwareness, boolText(noSpatialAwareness)); });
}
bool ImageEffectDescriptor::setSupportsOpenGLRender(bool supports) {
    return Private::writeOptional(
        [&] { _effectProps.propSetString(kOfxImageEffectPropOpenGLRenderSupported, boolText(supports)); });
}
bool ImageEffectDescriptor::setSupportsOpenCLRender(bool supports) {
    return Private::writeOptional(
        [&] { _effectProps.propSetString(kOfxImageEffectPropOpenCLRenderSupported, boolText(supports)); });
}
bool ImageEffectDescriptor::setSupportsCudaRender(bool supports) {
    return Private::writeOptional(
        [&] { _effectProps.propSetString(kOfxImageEffectPropCudaRenderSupported, boolText(supports)); });
}
bool ImageEffectDescriptor::setSupportsCudaStream(bool supports) {
    return Private::writeOptional(
        [&] { _effectProps.propSetString(kOfxImageEffectPropCudaStreamSupported, boolText(supports)); });
}
bool ImageEffectDescriptor::setSupportsMetalRender(bool supports) {
    return Private::writeOptional(
        [&] { _effectProps.propSetString(kOfxImageEffectPropMetalRenderSupported, boolText(supports)); });
}
bool ImageEffectDescriptor::addClipPreferencesSlaveParam(ParamDescriptor& param) {
    // The index advances only when writeOptional returns true. After a false, the next parameter
    // is written at the same index.
    if (!Private::writeOptional([&] {
            _effectProps.propSetString(kOfxImageEffectPropClipPreferencesSlaveParam, param.getName(), _nSlaveParams);
        }))
        return false;
    ++_nSlaveParams;
    return true;
}
void ImageEffectDescriptor::setOverlayInteractDescriptor(EffectOverlayDescriptor* desc) {
    // Takes ownership of desc, destroying any previous descriptor. A null desc only clears it and
    // writes nothing to the property.
    _overlayDescriptor.reset(desc);
    if (desc == nullptr) return;
    Private::writeOptional([&] {
        // The overlay's main entry function is stored in the pointer property through a
        // reinterpret_cast to void*.
        _effectProps.propSetPointer(kOfxImageEffectPluginPropOverlayInteractV1,
                                    reinterpret_cast<void*>(desc->getMainEntry()));
    });
}

// A name already defined returns the same descriptor without asking the host again. A host that
// reports success but gives no property set raises a bad-handle Suite exception. _definedClips
// owns the descriptor, so the returned pointer lives as long as this effect descriptor.
ClipDescriptor* ImageEffectDescriptor::defineClip(const std::string& name) {
    auto it = _definedClips.find(name);
    if (it != _definedClips.end()) return it->second.get();
    OfxPropertySetHandle props = nullptr;
    throwSuiteStatusException(effectSuite().clipDefine(_effectHandle, name.c_str(), &props));
    if (props == nullptr)
        throw Exception::Suite(kOfxStatErrBadHandle, "host defined clip '" + name + "' without properties");
    auto clip = std::make_unique<ClipDescriptor>(name, props);
    ClipDescriptor* result = clip.get();
    _definedClips[name] = std::move(clip);
    return result;
}

// Looks only at clips defined through defineClip and never asks the host. Returns null for any
// other name.
ClipDescriptor* ImageEffectDescriptor::getClipDescriptor(const std::string& name) const {
    auto it = _definedClips.find(name);
    return it == _definedClips.end() ? nullptr : it->second.get();
}

// ---------------------------------------------------------------------------
// Image

Image::Image(OfxPropertySetHandle props) : _imageProps(props) {
    // The data pointer, bounds and row bytes are read with the default arguments. The remaining
    // properties are read with a trailing false, and each one falls back to a value set here.
    _pixelData = _imageProps.propGetPointer(kOfxImagePropData, 0);
    int b[4] = {0, 0, 0, 0};
    _imageProps.propGetIntN(kOfxImagePropBounds, b, 4);
    _bounds = OfxRectI{b[0], b[1], b[2], b[3]};
    // The region of definition starts as a copy of the bounds. If the host writes nothing, bounds
    // {0,0,1920,1080} also become the region of definition.
    int r[4] = {b[0], b[1], b[2], b[3]};
    _imageProps.propGetIntN(kOfxImagePropRegionOfDefinition, r, 4, false);
    _regionOfDefinition = OfxRectI{r[0], r[1], r[2], r[3]};
    _rowBytes = _imageProps.propGetInt(kOfxImagePropRowBytes, 0);
    _pixelDepth = depthOrNone(_imageProps.propGetString(kOfxImageEffectPropPixelDepth, 0, false));
    _pixelComponents =
        mapPixelComponentStringToEnum(_imageProps.propGetString(kOfxImageEffectPropComponents, 0, false));
    _preMultiplication = premultOrOpaque(_imageProps.propGetString(kOfxImageEffectPropPreMultiplication, 0, false));
    // Render scale is read only when both axes are present. Otherwise _renderScale keeps its
    // default.
    if (_imageProps.propGetDimension(kOfxImageEffectPropRenderScale, false) >= 2) {
        _renderScale.x = _imageProps.propGetDouble(kOfxImageEffectPropRenderScale, 0, false);
        _renderScale.y = _imageProps.propGetDouble(kOfxImageEffectPropRenderScale, 1, false);
    }
    const double par = _imageProps.propGetDouble(kOfxImagePropPixelAspectRatio, 0, false);
    // A missing, zero or negative ratio becomes 1.0, so later division by it stays finite.
    _pixelAspectRatio = par > 0.0 ? par : 1.0;
    _field = fieldOrNone(_imageProps.propGetString(kOfxImagePropField, 0, false));
}

Image::~Image() {
    // The Image owns the host image handle and hands it back on destruction. This is skipped when
    // the suite is gone or there is no handle.
    if (Private::gEffectSuite != nullptr && _imageProps.propSetHandle() != nullptr)
        Private::gEffectSuite->clipReleaseImage(_imageProps.propSetHandle());
}

// Any layout other than RGBA, RGB or Alpha counts as 0 components. That makes getPixelBytes 0 and
// getPixelAddress return null.
int Image::getPixelComponentCount() const {
    switch (_pixelComponents) {
        case ePixelComponentRGBA:
            return 4;
        case ePixelComponentRGB:
            return 3;
        case ePixelComponentAlpha:
            return 1;
        default:
            return 0;
    }
}

// Bytes per component times component count. RGBA float gives 4*4=16, RGB UShort gives 2*3=6, and
// a custom or unset depth gives 0.
int Image::getPixelBytes() const {
    int bytesPerComponent = 0;
    switch (_pixelDepth) {
        case eBitDepthUByte:
            bytesPerComponent = 1;
            break;
        case eBitDepthUShort:
        case eBitDepthHalf:
            bytesPerComponent = 2;
            break;
        case eBitDepthFloat:
            bytesPerComponent = 4;
            break;
        default:
            return 0;
    }
    return bytesPerComponent * getPixelComponentCount();
}

std::string Image::getUniqueIdentifier() const {
    return _imageProps.propGetString(kOfxImagePropUniqueIdentifier, 0, false);
}

const void* Image::getPixelAddress(int x, int y) const {
    // Bounds are half-open, [x1,x2) by [y1,y2), so x == x2 is already outside. Missing data or an
    // unknown pixel size also gives null.
    if (_pixelData == nullptr || x < _bounds.x1 || x >= _bounds.x2 || y < _bounds.y1 || y >= _bounds.y2) return nullptr;
    const int pixelBytes = getPixelBytes();
    if (pixelBytes == 0) return nullptr;
    // Row bytes may be negative (bottom-up images); offsets are computed in
    // 64 bits so large images do not overflow.
    const std::ptrdiff_t offset = static_cast<std::ptrdiff_t>(y - _bounds.y1) * _rowBytes +
                                  static_cast<std::ptrdiff_t>(x - _bounds.x1) * pixelBytes;
    // With bounds starting at (10,20), rowBytes 4096 and 16-byte pixels, (12,21) is at 1*4096 +
    // 2*16 = 4128 bytes. With rowBytes -4096 the same pixel is at -4064.
    return static_cast<const unsigned char*>(_pixelData) + offset;
}

void* Image::getPixelAddress(int x, int y) {
    // Reuses the const lookup and only removes const from its result, so both overloads keep the
    // same bounds rules.
    return const_cast<void*>(static_cast<const Image*>(this)->getPixelAddress(x, y));
}

// ---------------------------------------------------------------------------
// Image memory

ImageMemory::ImageMemory(size_t nBytes, ImageEffect* effect) {
    // A null effect sends a null instance handle to the host. Any failing status from the
    // allocation is thrown.
    throwSuiteStatusException(effectSuite().imageMemoryAlloc(effect ? effect->getHandle() : nullptr, nBytes, &_handle));
}
ImageMemory::~ImageMemory() {
    // Frees only a handle that was allocated, and only while the suite pointer is still set.
    if (_handle != nullptr && Private::gEffectSuite != nullptr) Private::gEffectSuite->imageMemoryFree(_handle);
}
// Returns the address the host gives for the block. A failing lock status is thrown instead of
// returning null.
void* ImageMemory::lock() {
    void* ptr = nullptr;
    throwSuiteStatusException(effectSuite().imageMemoryLock(_handle, &ptr));
    return ptr;
}
void ImageMemory::unlock() { throwSuiteStatusException(effectSuite().imageMemoryUnlock(_handle)); }

// ---------------------------------------------------------------------------
// Clip

Clip::Clip(ImageEffect* effect, const std::string& name, OfxImageClipHandle handle, OfxPropertySetHandle props)
    : _effect(effect), _clipName(name), _clipHandle(handle), _clipProps(props) {}

std::string Clip::getLabel() const { return _clipProps.propGetString(kOfxPropLabel, 0, false); }
// An empty depth gives eBitDepthNone and an unrecognised one gives eBitDepthCustom, via
// depthOrNone.
BitDepthEnum Clip::getPixelDepth() const {
    return depthOrNone(_clipProps.propGetString(kOfxImageEffectPropPixelDepth, 0, false));
}
PixelComponentEnum Clip::getPixelComponents() const {
    return mapPixelComponentStringToEnum(_clipProps.propGetString(kOfxImageEffectPropComponents, 0, false));
}
// Same fallbacks as getPixelDepth, applied to the unmapped depth property.
BitDepthEnum Clip::getUnmappedPixelDepth() const {
    return depthOrNone(_clipProps.propGetString(kOfxImageClipPropUnmappedPixelDepth, 0, false));
}
PixelComponentEnum Clip::getUnmappedPixelComponents() const {
    return mapPixelComponentStringToEnum(_clipProps.propGetString(kOfxImageClipPropUnmappedComponents, 0, false));
}
PreMultiplicationEnum Clip::getPreMultiplication() const {
    return premultOrOpaque(_clipProps.propGetString(kOfxImageEffectPropPreMultiplication, 0, false));
}
FieldEnum Clip::getFieldOrder() const {
    return fieldOrNone(_clipProps.propGetString(kOfxImageClipPropFieldOrder, 0, false));
}
// Read as an integer, where any nonzero value counts as connected.
bool Clip::isConnected() const { return _clipProps.propGetInt(kOfxImageClipPropConnected, 0, false) != 0; }
bool Clip::hasContinuousSamples() const {
    return _clipProps.propGetInt(kOfxImageClipPropContinuousSamples, 0, false) != 0;
}
// A missing, zero or negative ratio becomes 1.0, as it does for images.
double Clip::getPixelAspectRatio() const {
    const double par = _clipProps.propGetDouble(kOfxImagePropPixelAspectRatio, 0, false);
    return par > 0.0 ? par : 1.0;
}
double Clip::getFrameRate() const { return _clipProps.propGetDouble(kOfxImageEffectPropFrameRate, 0, false); }
// Entries the host does not write stay 0, so a missing range comes back as {0,0}.
OfxRangeD Clip::getFrameRange() const {
    double v[2] = {0, 0};
    _clipProps.propGetDoubleN(kOfxImageEffectPropFrameRange, v, 2, false);
    return OfxRangeD{v[0], v[1]};
}
double Clip::getUnmappedFrameRate() const {
    return _clipProps.propGetDouble(kOfxImageEffectPropUnmappedFrameRate, 0, false);
}
OfxRangeD Clip::getUnmappedFrameRange() const {
    double v[2] = {0, 0};
    _clipProps.propGetDoubleN(kOfxImageEffectPropUnmappedFrameRange, v, 2, false);
    return OfxRangeD{v[0], v[1]};
}
// Asks the host on every call for the given time. No value is cached, and a failing status is
// thrown.
OfxRectD Clip::getRegionOfDefinition(double time) const {
    OfxRectD rod{0, 0, 0, 0};
    throwSuiteStatusException(effectSuite().clipGetRegionOfDefinition(_clipHandle, time, &rod));
    return rod;
}

Image* Clip::fetchImage(double time) {
    OfxPropertySetHandle image = nullptr;
    const OfxStatus status = effectSuite().clipGetImage(_clipHandle, time, nullptr, &image);
    // A clip with nothing at this time (unconnected, out of range) is not an
    // error: the caller gets no image.
    if (status == kOfxStatFailed || image == nullptr) return nullptr;
    throwSuiteStatusException(status);
    // The caller owns the returned Image. Deleting it releases the host image through ~Image.
    return new Image(image);
}

Image* Clip::fetchImage(double time, const OfxRectD& region) {
    OfxPropertySetHandle image = nullptr;
    // Same handling as the single-argument form, but it passes the requested region where that
    // form passes null.
    const OfxStatus status = effectSuite().clipGetImage(_clipHandle, time, &region, &image);
    if (status == kOfxStatFailed || image == nullptr) return nullptr;
    throwSuiteStatusException(status);
    return new Image(image);
}

// ---------------------------------------------------------------------------
// Clip preferences

ClipPreferencesSetter::ClipPreferencesSetter(OfxPropertySetHandle outArgs) : _outArgs(outArgs) {}

void ClipPreferencesSetter::setClipComponents(Clip& clip, PixelComponentEnum components) {
    // The property name is the clip name appended to a fixed prefix, so a clip named Source is
    // written as OfxImageClipPropComponents_Source.
    _outArgs.propSetString(("OfxImageClipPropComponents_" + clip.name()).c_str(),
                           mapPixelComponentEnumToString(components));
    // Every setter in this class sets _doneSomething, whichever property it writes.
    _doneSomething = true;
}
void ClipPreferencesSetter::setClipBitDepth(Clip& clip, BitDepthEnum depth) {
    _outArgs.propSetString(("OfxImageClipPropDepth_" + clip.name()).c_str(), mapBitDepthEnumToString(depth));
    _doneSomething = true;
}
void ClipPreferencesSetter::setPixelAspectRatio(Clip& clip, double par) {
    _outArgs.propSetDouble(("OfxImageClipPropPAR_" + clip.name()).c_str(), par);
    _doneSomething = true;
}
void ClipPreferencesSetter::setOutputFrameRate(double fps) {
    // The output-wide preferences use plain property names, with no clip name attached.
    _outArgs.propSetDouble(kOfxImageEffectPropFrameRate, fps);
    _doneSomething = true;
}
void ClipPreferencesSetter::setOutputPremultiplication(PreMultiplicationEnum premult) {
    _outArgs.propSetString(kOfxImageEffectPropPreMultiplication, mapPreMultiplicationEnumToString(premult));
    _doneSomething = true;
}
void ClipPreferencesSetter::setOutputFielding(FieldEnum fielding) {
    _outArgs.propSetString(kOfxImageClipPropFieldOrder, mapFieldEnumToString(fielding));
    _doneSomething = true;
}
void ClipPreferencesSetter::setOutputHasContinuousSamples(bool continuous) {
    _outArgs.propSetInt(kOfxImageClipPropContinuousSamples, continuous ? 1 : 0);
    _doneSomething = true;
}
void ClipPreferencesSetter::setOutputFrameVarying(bool varying) {
    _outArgs.propSetInt(kOfxImageEffectFrameVarying, varying ? 1 : 0);
    _doneSomething = true;
}

RegionOfInterestSetter::~RegionOfInterestSetter() = default;
FramesNeededSetter::~FramesNeededSetter() = default;

// ---------------------------------------------------------------------------
// Effect instance

ImageEffect::ImageEffect(OfxImageEffectHandle handle) : _effectHandle(handle), _context(eContextNone) {
    OfxPropertySetHandle props = nullptr;
    throwSuiteStatusException(effectSuite().getPropertySet(handle, &props));
    _effectProps.propSetHandle(props);
    OfxParamSetHandle paramSet = nullptr;
    throwSuiteStatusException(effectSuite().getParamSet(handle, &paramSet));
    setParamSetHandle(paramSet);
    // _context is eContextNone until this line. The context string is read with the default
    // arguments, and whatever mapContextStringToEnum does with an unknown string applies here.
    _context = mapContextStringToEnum(_effectProps.propGetString(kOfxImageEffectPropContext, 0));
}

ImageEffect::~ImageEffect() = default;

Clip* ImageEffect::fetchClip(const std::string& name) {
    // The mutex guards the clip cache, so concurrent calls for one name create a single Clip. The
    // Clip is owned by _fetchedClips.
    std::lock_guard<std::mutex> lock(_clipMutex);
    auto it = _fetchedClips.find(name);
    if (it != _fetchedClips.end()) return it->second.get();
    OfxImageClipHandle handle = nullptr;
    OfxPropertySetHandle props = nullptr;
    const OfxStatus status = effectSuite().clipGetHandle(_effectHandle, name.c_str(), &handle, &props);
    // When the host reports OK but gives no handle, the status is replaced by
    // kOfxStatErrBadHandle, so the exception never carries OK.
    if (status != kOfxStatOK || handle == nullptr)
        throw Exception::Suite(status == kOfxStatOK ? kOfxStatErrBadHandle : status, "no clip named '" + name + "'");
    // The property set is fetched separately only when clipGetHandle did not provide one.
    if (props == nullptr) throwSuiteStatusException(effectSuite().clipGetPropertySet(handle, &props));
    auto clip = std::make_unique<Clip>(this, name, handle, props);
    Clip* result = clip.get();
    _fetchedClips[name] = std::move(clip);
    return result;
}

double ImageEffect::getFrameRate() const { return _effectProps.propGetDouble(kOfxImageEffectPropFrameRate, 0, false); }
OfxPointD ImageEffect::getProjectSize() const {
    double v[2] = {0, 0};
    _effectProps.propGetDoubleN(kOfxImageEffectPropProjectSize, v, 2, false);
    return OfxPointD{v[0], v[1]};
}
OfxPointD ImageEffect::getProjectOffset() const {
    double v[2] = {0, 0};
    _effectProps.propGetDoubleN(kOfxImageEffectPropProjectOffset, v, 2, false);
    return OfxPointD{v[0], v[1]};
}
OfxPointD ImageEffect::getProjectExtent() const {
    double v[2] = {0, 0};
    _effectProps.propGetDoubleN(kOfxImageEffectPropProjectExtent, v, 2, false);
    return OfxPointD{v[0], v[1]};
}
double ImageEffect::getProjectPixelAspectRatio() const {
    const double par = _effectProps.propGetDouble(kOfxImageEffectPropProjectPixelAspectRatio, 0, false);
    // A missing, zero or negative project ratio becomes 1.0.
    return par > 0.0 ? par : 1.0;
}
double ImageEffect::getEffectDuration() const {
    return _effectProps.propGetDouble(kOfxImageEffectInstancePropEffectDuration, 0, false);
}
bool ImageEffect::isInteractive() const { return _effectProps.propGetInt(kOfxPropIsInteractive, 0, false) != 0; }
// Gives false when the suite is absent. Otherwise it gives true for any nonzero result from the
// host.
bool ImageEffect::abort() const { return Private::gEffectSuite && Private::gEffectSuite->abort(_effectHandle) != 0; }
void ImageEffect::setSequentialRender(bool sequential) {
    // The result of writeOptional is not passed back to the caller.
    Private::writeOptional(
        [&] { _effectProps.propSetInt(kOfxImageEffectInstancePropSequentialRender, sequential ? 1 : 0); });
}

Message::MessageReplyEnum ImageEffect::sendMessage(Message::MessageTypeEnum type, const std::string& id,
                                                   const std::string& message) {
    if (Private::gMessageSuite == nullptr) return Message::eMessageReplyFailed;
    // The text goes in as the argument to a fixed "%s" format, so a percent sign in the message is
    // printed as written. Without the message suite the reply is eMessageReplyFailed.
    return replyFor(
        Private::gMessageSuite->message(_effectHandle, messageTypeName(type), id.c_str(), "%s", message.c_str()));
}

Message::MessageReplyEnum ImageEffectDescriptor::sendMessage(Message::MessageTypeEnum type, const std::string& id,
                                                             const std::string& message) {
    if (Private::gMessageSuite == nullptr) return Message::eMessageReplyFailed;
    return replyFor(
        Private::gMessageSuite->message(_effectHandle, messageTypeName(type), id.c_str(), "%s", message.c_str()));
}

Message::MessageReplyEnum ImageEffect::setPersistentMessage(Message::MessageTypeEnum type, const std::string& id,
                                                            const std::string& message) {
    // Needs version 2 of the message suite. With only version 1, the reply is eMessageReplyFailed.
    if (Private::gMessageSuiteV2 == nullptr) return Message::eMessageReplyFailed;
    return replyFor(Private::gMessageSuiteV2->setPersistentMessage(_effectHandle, messageTypeName(type), id.c_str(),
                                                                   "%s", message.c_str()));
}

void ImageEffect::clearPersistentMessage() {
    // Does nothing when version 2 of the message suite is absent.
    if (Private::gMessageSuiteV2 != nullptr) Private::gMessageSuiteV2->clearPersistentMessage(_effectHandle);
}

double ImageEffect::timeLineGetTime() {
    double time = 0.0;
    // Returns 0.0 when there is no timeline suite or the host does not write the time.
    if (Private::gTimeLineSuite != nullptr) Private::gTimeLineSuite->getTime(_effectHandle, &time);
    return time;
}
void ImageEffect::timeLineGotoTime(double time) {
    if (Private::gTimeLineSuite != nullptr) Private::gTimeLineSuite->gotoTime(_effectHandle, time);
}
void ImageEffect::timeLineGetBounds(double& t1, double& t2) {
    // Both outputs are zeroed first, so they read 0.0 when there is no timeline suite.
    t1 = t2 = 0.0;
    if (Private::gTimeLineSuite != nullptr) Private::gTimeLineSuite->getTimeBounds(_effectHandle, &t1, &t2);
}

// Default when not overridden: false, meaning not an identity, with identityClip and identityTime
// left unchanged.
bool ImageEffect::isIdentity(const IsIdentityArguments& /*args*/, Clip*& /*identityClip*/, double& /*identityTime*/) {
    return false;
}
// Default when not overridden: false, meaning no region of definition is supplied, and rod is left
// unchanged.
bool ImageEffect::getRegionOfDefinition(const RegionOfDefinitionArguments& /*args*/, OfxRectD& /*rod*/) {
    return false;
}
// Default when not overridden: false, meaning no time domain is supplied, and range is left
// unchanged.
bool ImageEffect::getTimeDomain(OfxRangeD& /*range*/) { return false; }

}  // namespace OFX
