// The host, its suites and its description, as found at load time.

#include <algorithm>
#include <memory>
#include <mutex>

#include "HostDescription.h"
#include "ofxGPURender.h"
#include "ofxsImageEffect.h"
#include "ofxsSupportPrivate.h"

namespace OFX {
namespace Private {

// gHost is written only by setHost, under g_hostMutex. Each suite pointer below is filled by
// fetchSuites with whatever the host's fetchSuite returns. It stays null when the host has no
// fetchSuite, or when fetchSuite returns null for that name and version.
OfxHost* gHost = nullptr;
const OfxPropertySuiteV1* gPropSuite = nullptr;
const OfxImageEffectSuiteV1* gEffectSuite = nullptr;
const OfxParameterSuiteV1* gParamSuite = nullptr;
const OfxParametricParameterSuiteV1* gParametricParameterSuite = nullptr;
const OfxMemorySuiteV1* gMemorySuite = nullptr;
const OfxMultiThreadSuiteV1* gThreadSuite = nullptr;
const OfxMessageSuiteV1* gMessageSuite = nullptr;
const OfxMessageSuiteV2* gMessageSuiteV2 = nullptr;
const OfxInteractSuiteV1* gInteractSuite = nullptr;
const OfxDrawSuiteV1* gDrawSuite = nullptr;
const OfxTimeLineSuiteV1* gTimeLineSuite = nullptr;

namespace {

// Serialises setHost, fetchSuites and getImageEffectHostDescription, so the host pointer,
// g_fetchedFrom and the description are never replaced while another of these calls is using them.
std::mutex g_hostMutex;
// Records which host the current suite pointers came from. A repeated fetchSuites for the same
// host can return early, while a different pointer given to setHost forces a full refetch.
OfxHost* g_fetchedFrom = nullptr;
// The current description, owned here. Each successful describe replaces it, which frees the old
// object. A pointer from getImageEffectHostDescription is therefore good only until the next
// replacement.
std::unique_ptr<ImageEffectHostDescription> g_hostDescription;

// Returns null without calling when there is no host or the host has no fetchSuite. Otherwise it
// passes the host's own handle with the suite name and version, and casts the untyped result to
// the requested suite type.
template <class Suite>
const Suite* fetch(const char* name, int version) {
    if (gHost == nullptr || gHost->fetchSuite == nullptr) return nullptr;
    return static_cast<const Suite*>(gHost->fetchSuite(gHost->host, name, version));
}

// "true" and "needed" announce support; older hosts write an integer.
bool readSupportFlag(const PropertySet& props, const char* property) {
    // The string form is tried first. "true" or "needed" gives true. Any other non-empty text,
    // such as "false", gives false. Only an empty string falls through to the integer form, where
    // 0 is false and any other value is true.
    const std::string text = props.propGetString(property, 0, false);
    if (text == "true" || text == "needed") return true;
    if (!text.empty()) return false;
    return props.propGetInt(property, 0, false) != 0;
}

// Reads the host's own property set into a fresh description. It is called only from fetchSuites,
// with g_hostMutex held and after the suites are fetched, because the last four flags reflect
// which optional suite pointers are non-null.
std::unique_ptr<ImageEffectHostDescription> describeHost() {
    auto desc = std::make_unique<ImageEffectHostDescription>();
    PropertySet props(gHost->host);
    desc->hostName = props.propGetString(kOfxPropName, 0, false);
    desc->hostLabel = props.propGetString(kOfxPropLabel, 0, false);
    // Each version part is read only if the property has that many dimensions. With 2 dimensions,
    // major and minor are set and versionMicro keeps its default.
    const int versionDims = props.propGetDimension(kOfxPropVersion, false);
    if (versionDims > 0) desc->versionMajor = props.propGetInt(kOfxPropVersion, 0, false);
    if (versionDims > 1) desc->versionMinor = props.propGetInt(kOfxPropVersion, 1, false);
    if (versionDims > 2) desc->versionMicro = props.propGetInt(kOfxPropVersion, 2, false);
    desc->versionLabel = props.propGetString(kOfxPropVersionLabel, 0, false);
    const int apiDims = props.propGetDimension(kOfxPropAPIVersion, false);
    if (apiDims > 0) desc->APIVersionMajor = props.propGetInt(kOfxPropAPIVersion, 0, false);
    if (apiDims > 1) desc->APIVersionMinor = props.propGetInt(kOfxPropAPIVersion, 1, false);
    desc->hostIsBackground = props.propGetInt(kOfxImageEffectHostPropIsBackground, 0, false) != 0;
    desc->supportsOverlays = props.propGetInt(kOfxImageEffectPropSupportsOverlays, 0, false) != 0;
    desc->supportsMultiResolution = props.propGetInt(kOfxImageEffectPropSupportsMultiResolution, 0, false) != 0;
    desc->supportsTiles = props.propGetInt(kOfxImageEffectPropSupportsTiles, 0, false) != 0;
    desc->temporalClipAccess = props.propGetInt(kOfxImageEffectPropTemporalClipAccess, 0, false) != 0;
    desc->supportsMultipleClipDepths = props.propGetInt(kOfxImageEffectPropSupportsMultipleClipDepths, 0, false) != 0;
    desc->supportsMultipleClipPARs = props.propGetInt(kOfxImageEffectPropSupportsMultipleClipPARs, 0, false) != 0;
    desc->supportsSetableFrameRate = props.propGetInt(kOfxImageEffectPropSetableFrameRate, 0, false) != 0;
    desc->supportsSetableFielding = props.propGetInt(kOfxImageEffectPropSetableFielding, 0, false) != 0;
    desc->supportsStringAnimation = props.propGetInt(kOfxParamHostPropSupportsStringAnimation, 0, false) != 0;
    desc->supportsCustomInteract = props.propGetInt(kOfxParamHostPropSupportsCustomInteract, 0, false) != 0;
    desc->supportsChoiceAnimation = props.propGetInt(kOfxParamHostPropSupportsChoiceAnimation, 0, false) != 0;
    desc->supportsBooleanAnimation = props.propGetInt(kOfxParamHostPropSupportsBooleanAnimation, 0, false) != 0;
    desc->supportsCustomAnimation = props.propGetInt(kOfxParamHostPropSupportsCustomAnimation, 0, false) != 0;
    desc->supportsParametricAnimation = props.propGetInt(kOfxParamHostPropSupportsParametricAnimation, 0, false) != 0;
    desc->supportsOpenGLRender = readSupportFlag(props, kOfxImageEffectPropOpenGLRenderSupported);
    desc->supportsCudaRender = readSupportFlag(props, kOfxImageEffectPropCudaRenderSupported);
    desc->supportsCudaStream = readSupportFlag(props, kOfxImageEffectPropCudaStreamSupported);
    desc->supportsOpenCLRender = readSupportFlag(props, kOfxImageEffectPropOpenCLRenderSupported);
    desc->supportsMetalRender = readSupportFlag(props, kOfxImageEffectPropMetalRenderSupported);
    // -1 marks a host that reports no parameter limit at all, so it is not confused with a
    // reported count. The page and row/column counts below are read without this dimension check.
    desc->maxParameters = props.propGetDimension(kOfxParamHostPropMaxParameters, false) > 0
                              ? props.propGetInt(kOfxParamHostPropMaxParameters, 0, false)
                              : -1;
    desc->maxPages = props.propGetInt(kOfxParamHostPropMaxPages, 0, false);
    desc->pageRowCount = props.propGetInt(kOfxParamHostPropPageRowColumnCount, 0, false);
    desc->pageColumnCount = props.propGetInt(kOfxParamHostPropPageRowColumnCount, 1, false);
    for (const std::string& context : props.propGetStringN(kOfxImageEffectPropSupportedContexts, false)) {
        try {
            desc->supportedContexts.push_back(mapContextStringToEnum(context));
        } catch (const std::invalid_argument&) {
            // A context this layer does not know cannot be asked for; skip it.
        }
    }
    // Bit depths the mapping does not recognise are dropped, just as unknown contexts are.
    for (const std::string& depth : props.propGetStringN(kOfxImageEffectPropSupportedPixelDepths, false)) {
        try {
            desc->supportedPixelDepths.push_back(mapBitDepthStringToEnum(depth));
        } catch (const std::invalid_argument&) {}
    }
    // Unlike the two loops above, this one has no catch. Any exception from
    // mapPixelComponentStringToEnum propagates out of describeHost and fetchSuites.
    for (const std::string& components : props.propGetStringN(kOfxImageEffectPropSupportedComponents, false))
        desc->supportedComponents.push_back(mapPixelComponentStringToEnum(components));
    // These four flags come from the suite pointers fetched just before, not from host properties.
    desc->supportsParametricParameter = gParametricParameterSuite != nullptr;
    desc->supportsDrawSuite = gDrawSuite != nullptr;
    desc->supportsTimeLineSuite = gTimeLineSuite != nullptr;
    desc->supportsMessageSuiteV2 = gMessageSuiteV2 != nullptr;
    return desc;
}

}  // namespace

// Needs setHost to have run first; otherwise it throws HostInadequate. It fetches every suite and
// then checks the three required ones, in property, image effect, parameter order.
void fetchSuites() {
    std::lock_guard<std::mutex> lock(g_hostMutex);
    if (gHost == nullptr) throw Exception::HostInadequate("the host never called setHost");
    // The early return needs both the same host and all three required suites. A call that failed
    // on a missing required suite is therefore retried in full next time.
    if (g_fetchedFrom == gHost && gPropSuite && gEffectSuite && gParamSuite) return;
    gPropSuite = fetch<OfxPropertySuiteV1>(kOfxPropertySuite, 1);
    gEffectSuite = fetch<OfxImageEffectSuiteV1>(kOfxImageEffectSuite, 1);
    gParamSuite = fetch<OfxParameterSuiteV1>(kOfxParameterSuite, 1);
    gParametricParameterSuite = fetch<OfxParametricParameterSuiteV1>(kOfxParametricParameterSuite, 1);
    gMemorySuite = fetch<OfxMemorySuiteV1>(kOfxMemorySuite, 1);
    gThreadSuite = fetch<OfxMultiThreadSuiteV1>(kOfxMultiThreadSuite, 1);
    gMessageSuite = fetch<OfxMessageSuiteV1>(kOfxMessageSuite, 1);
    // Version 2 of the message suite is fetched under the same name as version 1, independently,
    // so either one can be present without the other.
    gMessageSuiteV2 = fetch<OfxMessageSuiteV2>(kOfxMessageSuite, 2);
    gInteractSuite = fetch<OfxInteractSuiteV1>(kOfxInteractSuite, 1);
    gDrawSuite = fetch<OfxDrawSuiteV1>(kOfxDrawSuite, 1);
    gTimeLineSuite = fetch<OfxTimeLineSuiteV1>(kOfxTimeLineSuite, 1);
    // Set before the required-suite checks. After a throw, the pointers stay as fetched, and the
    // check above still forces a retry because a required suite is null.
    g_fetchedFrom = gHost;
    if (gPropSuite == nullptr) throwHostMissingSuiteException(kOfxPropertySuite);
    if (gEffectSuite == nullptr) throwHostMissingSuiteException(kOfxImageEffectSuite);
    if (gParamSuite == nullptr) throwHostMissingSuiteException(kOfxParameterSuite);
    // The description is rebuilt only when the host exposes a property handle. Otherwise the
    // previous description, if any, is kept.
    if (gHost->host != nullptr) g_hostDescription = describeHost();
}

// Only records the pointer. No suite is fetched until fetchSuites runs, and a pointer different
// from g_fetchedFrom makes that call refetch everything.
void setHost(OfxHost* host) {
    std::lock_guard<std::mutex> lock(g_hostMutex);
    gHost = host;
}

}  // namespace Private

// Null until some fetchSuites call has built a description. The lock covers only reading the
// pointer, not later use of the object.
const ImageEffectHostDescription* getImageEffectHostDescription() {
    std::lock_guard<std::mutex> lock(Private::g_hostMutex);
    return Private::g_hostDescription.get();
}

// Linear search over the contexts the host listed. Contexts dropped as unknown while describing
// always give false.
bool ImageEffectHostDescription::supportsContext(ContextEnum context) const {
    return std::find(supportedContexts.begin(), supportedContexts.end(), context) != supportedContexts.end();
}
bool ImageEffectHostDescription::supportsBitDepth(BitDepthEnum depth) const {
    return std::find(supportedPixelDepths.begin(), supportedPixelDepths.end(), depth) != supportedPixelDepths.end();
}
bool ImageEffectHostDescription::supportsPixelComponent(PixelComponentEnum components) const {
    return std::find(supportedComponents.begin(), supportedComponents.end(), components) != supportedComponents.end();
}

}  // namespace OFX
