/*
 * Holds the tables behind the strict host profile: the core properties with their types and
 * dimensions, the per-clip prefixes of the clip-preferences action, and the suites a host may
 * leave out. findCoreProperty and isOptionalSuite are linear lookups in these tables.
 * coreProperties, optionalSuiteNames and strictProfileHelp read the same tables for listing, so an
 * entry added to a table takes effect in lookups and help text at once. The tables are constant
 * arrays, so pointers returned into them stay valid for the life of the program.
 */
#include "host/CoreProperties.h"

#include <cstring>

#include "ofxDrawSuite.h"
#include "ofxGPURender.h"
#include "ofxImageEffect.h"
#include "ofxInteract.h"
#include "ofxKeySyms.h"
#include "ofxMessage.h"
#include "ofxParam.h"
#include "ofxParametricParam.h"
#include "ofxProgress.h"
#include "ofxTimeLine.h"

namespace ofxhost {

namespace {

// One-letter shorthands keep the table rows short; each row reads name, typed, type, dimension.
constexpr PropType S = PropType::String;
constexpr PropType I = PropType::Int;
constexpr PropType D = PropType::Double;
constexpr PropType P = PropType::Pointer;
// Matches the header's -1 for a property whose number of values is not fixed.
constexpr int kAny = -1;

// The properties of the first versions of the image effect API. Later
// additions (GPU rendering, draft quality, host overlay handles, plug-in
// descriptions, open groups, ...) are left out: a host may not know them.
const CoreProperty kCore[] = {
    // generic
    {kOfxPropType, true, S, 1},
    {kOfxPropName, true, S, 1},
    {kOfxPropLabel, true, S, 1},
    {kOfxPropShortLabel, true, S, 1},
    {kOfxPropLongLabel, true, S, 1},
    {kOfxPropAPIVersion, true, I, kAny},
    {kOfxPropVersion, true, I, kAny},
    {kOfxPropVersionLabel, true, S, 1},
    {kOfxPropTime, true, D, 1},
    {kOfxPropIsInteractive, true, I, 1},
    {kOfxPluginPropFilePath, true, S, 1},
    {kOfxPropInstanceData, true, P, 1},
    {kOfxPropChangeReason, true, S, 1},
    {kOfxPropEffectInstance, true, P, 1},
    {kOfxPropKeySym, true, I, 1},
    {kOfxPropKeyString, true, S, 1},
    // host
    {kOfxImageEffectHostPropIsBackground, true, I, 1},
    {kOfxImageEffectPropSupportsOverlays, true, I, 1},
    {kOfxImageEffectPropSupportedComponents, true, S, kAny},
    {kOfxImageEffectPropSetableFrameRate, true, I, 1},
    {kOfxImageEffectPropSetableFielding, true, I, 1},
    {kOfxParamHostPropSupportsCustomInteract, true, I, 1},
    {kOfxParamHostPropSupportsStringAnimation, true, I, 1},
    {kOfxParamHostPropSupportsChoiceAnimation, true, I, 1},
    {kOfxParamHostPropSupportsBooleanAnimation, true, I, 1},
    {kOfxParamHostPropSupportsCustomAnimation, true, I, 1},
    {kOfxParamHostPropMaxParameters, true, I, 1},
    {kOfxParamHostPropMaxPages, true, I, 1},
    {kOfxParamHostPropPageRowColumnCount, true, I, 2},
    // effect descriptor and instance
    {kOfxImageEffectPropSupportedContexts, true, S, kAny},
    {kOfxImageEffectPropSupportedPixelDepths, true, S, kAny},
    {kOfxImageEffectPluginPropGrouping, true, S, 1},
    {kOfxImageEffectPluginPropSingleInstance, true, I, 1},
    {kOfxImageEffectPluginRenderThreadSafety, true, S, 1},
    {kOfxImageEffectPluginPropHostFrameThreading, true, I, 1},
    {kOfxImageEffectPluginPropOverlayInteractV1, true, P, 1},
    {kOfxImageEffectPropSupportsMultiResolution, true, I, 1},
    {kOfxImageEffectPropSupportsTiles, true, I, 1},
    {kOfxImageEffectPropTemporalClipAccess, true, I, 1},
    {kOfxImageEffectPluginPropFieldRenderTwiceAlways, true, I, 1},
    {kOfxImageEffectPropSupportsMultipleClipDepths, true, I, 1},
    {kOfxImageEffectPropSupportsMultipleClipPARs, true, I, 1},
    {kOfxImageEffectPropClipPreferencesSlaveParam, true, S, kAny},
    {kOfxPluginPropParamPageOrder, true, S, kAny},
    {kOfxImageEffectPropContext, true, S, 1},
    {kOfxImageEffectPropPluginHandle, true, P, 1},
    {kOfxImageEffectPropProjectSize, true, D, 2},
    {kOfxImageEffectPropProjectOffset, true, D, 2},
    {kOfxImageEffectPropProjectExtent, true, D, 2},
    {kOfxImageEffectPropProjectPixelAspectRatio, true, D, 1},
    {kOfxImageEffectInstancePropEffectDuration, true, D, 1},
    {kOfxImageEffectPropFrameRate, true, D, 1},
    // clips and images
    {kOfxImageClipPropOptional, true, I, 1},
    {kOfxImageClipPropIsMask, true, I, 1},
    {kOfxImageClipPropFieldExtraction, true, S, 1},
    {kOfxImageClipPropConnected, true, I, 1},
    {kOfxImageClipPropContinuousSamples, true, I, 1},
    {kOfxImageClipPropUnmappedPixelDepth, true, S, 1},
    {kOfxImageClipPropUnmappedComponents, true, S, 1},
    {kOfxImageClipPropFieldOrder, true, S, 1},
    {kOfxImageEffectPropPixelDepth, true, S, 1},
    {kOfxImageEffectPropComponents, true, S, 1},
    {kOfxImageEffectPropPreMultiplication, true, S, 1},
    {kOfxImageEffectPropFrameRange, true, D, 2},
    {kOfxImageEffectPropUnmappedFrameRate, true, D, 1},
    {kOfxImageEffectPropUnmappedFrameRange, true, D, 2},
    {kOfxImageEffectFrameVarying, true, I, 1},
    {kOfxImagePropPixelAspectRatio, true, D, 1},
    {kOfxImagePropData, true, P, 1},
    {kOfxImagePropBounds, true, I, 4},
    {kOfxImagePropRegionOfDefinition, true, I, 4},
    {kOfxImagePropRowBytes, true, I, 1},
    {kOfxImagePropField, true, S, 1},
    {kOfxImagePropUniqueIdentifier, true, S, 1},
    // action arguments
    {kOfxImageEffectPropRenderScale, true, D, 2},
    {kOfxImageEffectPropRenderWindow, true, I, 4},
    {kOfxImageEffectPropFieldToRender, true, S, 1},
    {kOfxImageEffectPropRegionOfDefinition, true, D, 4},
    {kOfxImageEffectPropRegionOfInterest, true, D, 4},
    {kOfxImageEffectPropFrameStep, true, D, 1},
    // parameters
    {kOfxParamPropType, true, S, 1},
    {kOfxParamPropSecret, true, I, 1},
    {kOfxParamPropHint, true, S, 1},
    {kOfxParamPropScriptName, true, S, 1},
    {kOfxParamPropParent, true, S, 1},
    {kOfxParamPropEnabled, true, I, 1},
    {kOfxParamPropDataPtr, true, P, 1},
    {kOfxParamPropInteractV1, true, P, 1},
    {kOfxParamPropInteractSize, true, D, 2},
    {kOfxParamPropInteractSizeAspect, true, D, 1},
    {kOfxParamPropInteractMinimumSize, false, D, 2},
    {kOfxParamPropInteractPreferedSize, true, I, 2},
    {kOfxParamPropAnimates, true, I, 1},
    {kOfxParamPropCanUndo, true, I, 1},
    {kOfxParamPropIsAnimating, true, I, 1},
    {kOfxParamPropIsAutoKeying, true, I, 1},
    {kOfxParamPropPluginMayWrite, true, I, 1},
    {kOfxParamPropPersistant, true, I, 1},
    {kOfxParamPropEvaluateOnChange, true, I, 1},
    {kOfxParamPropCacheInvalidation, true, S, 1},
    {kOfxParamPropShowTimeMarker, true, I, 1},
    {kOfxParamPropPageChild, true, S, kAny},
    {kOfxParamPropChoiceOption, true, S, kAny},
    {kOfxParamPropDoubleType, true, S, 1},
    {kOfxParamPropIncrement, true, D, 1},
    {kOfxParamPropDigits, true, I, 1},
    // One label per dimension of the parameter (its header line says one
    // dimension; its text, which decides, gives the index per dimension).
    {kOfxParamPropDimensionLabel, true, S, kAny},
    {kOfxParamPropStringMode, true, S, 1},
    {kOfxParamPropStringFilePathExists, true, I, 1},
    {kOfxParamPropCustomInterpCallbackV1, true, P, 1},
    {kOfxParamPropDefault, false, S, kAny},
    {kOfxParamPropMin, false, S, kAny},
    {kOfxParamPropMax, false, S, kAny},
    {kOfxParamPropDisplayMin, false, S, kAny},
    {kOfxParamPropDisplayMax, false, S, kAny},
    // interacts
    {kOfxInteractPropSlaveToParam, true, S, kAny},
    {kOfxInteractPropPixelScale, true, D, 2},
    {kOfxInteractPropBackgroundColour, true, D, 3},
    {kOfxInteractPropPenPosition, true, D, 2},
    {kOfxInteractPropPenViewportPosition, true, I, 2},
    {kOfxInteractPropPenPressure, true, D, 1},
    {kOfxInteractPropBitDepth, true, I, 1},
    {kOfxInteractPropHasAlpha, true, I, 1},
    {kOfxInteractPropViewport, false, D, kAny},
};

// The clip-preferences action's per-clip properties.
const CoreProperty kPerClip[] = {
    {"OfxImageClipPropComponents_", true, S, 1}, {"OfxImageClipPropDepth_", true, S, 1},
    {"OfxImageClipPropPAR_", true, D, 1},        {"OfxImageClipPropRoI_", true, D, 4},
    {"OfxImageClipPropFrameRange_", true, D, 2},
};

// One entry of kOptionalSuites. A suite with offered set to false still counts as optional for
// isOptionalSuite, but optionalSuiteNames leaves it out, and so does the help list.
struct SuiteName {
    const char* name;
    int version;   // 0: every version
    bool offered;  // the lenient profile hands it out
};

// The message suite is optional only at version 2: isOptionalSuite(kOfxMessageSuite, 1) is false
// and version 2 is true. The other entries match any version.
const SuiteName kOptionalSuites[] = {
    {kOfxMessageSuite, 2, true},  {kOfxParametricParameterSuite, 0, true},
    {kOfxDrawSuite, 0, true},     {kOfxTimeLineSuite, 0, true},
    {kOfxProgressSuite, 0, true}, {kOfxOpenGLRenderSuite, 0, false},
    {"OfxDialogSuite", 0, false},
};

}  // namespace

const CoreProperty* findCoreProperty(const std::string& name) {
    // kCore is searched first and needs an exact match.
    for (const CoreProperty& p : kCore)
        if (name == p.name) return &p;
    for (const CoreProperty& p : kPerClip) {
        const size_t n = std::strlen(p.name);
        // The name must be longer than the prefix, so the bare prefix without a clip name is not
        // found: "OfxImageClipPropDepth_Source" matches, but "OfxImageClipPropDepth_" does not.
        if (name.size() > n && name.compare(0, n, p.name) == 0) return &p;
    }
    return nullptr;
}

// kCore rows come first, then the per-clip prefixes; the pointers refer into the static tables.
std::vector<const CoreProperty*> coreProperties() {
    std::vector<const CoreProperty*> out;
    for (const CoreProperty& p : kCore) out.push_back(&p);
    for (const CoreProperty& p : kPerClip) out.push_back(&p);
    return out;
}

// An entry's version is ignored when it is 0.
bool isOptionalSuite(const std::string& name, int version) {
    for (const SuiteName& s : kOptionalSuites)
        if (name == s.name && (s.version == 0 || s.version == version)) return true;
    return false;
}

std::vector<std::string> optionalSuiteNames() {
    std::vector<std::string> out;
    // Only offered suites are listed. A versioned suite appears as "NAME vN", the others by name
    // alone.
    for (const SuiteName& s : kOptionalSuites)
        if (s.offered)
            out.push_back(s.version ? std::string(s.name) + " v" + std::to_string(s.version) : std::string(s.name));
    return out;
}

std::string strictProfileHelp() {
    std::string text =
        "\nThe strict profile (--host-profile strict) holds plug-ins to what the OpenFX\n"
        "documentation allows a host to do, and nothing more:\n"
        "  1. Properties outside the core set below (the properties of the first versions\n"
        "     of the API) are unknown: reads, writes, dimension and reset answer\n"
        "     kOfxStatErrUnknown, as a host may for properties it does not support.\n"
        "  2. A core property written with another type than the standard gives it is\n"
        "     refused with kOfxStatErrValue (defaults and ranges take the parameter's type).\n"
        "  3. A core property written past the dimension the standard gives it is refused\n"
        "     with kOfxStatErrBadIndex; where the text gives the size per object (dimension\n"
        "     labels follow the parameter's dimension) the object's own size decides.\n"
        "  4. The optional suites below are left out (fetchSuite answers null).\n"
        "  5. Parameter writes made while rendering (render and begin/end sequence render\n"
        "     actions) are refused with kOfxStatFailed.\n"
        "Refusals 2, 3 and 5 also print a line naming the property on stderr. In both profiles\n"
        "a write past the end of a list grows it up to its declared size, read-only\n"
        "properties refuse writes (kOfxStatErrValue), and properties the host defined keep\n"
        "their type (kOfxStatErrValue).\n"
        "Core set:\n ";
    // column counts the characters on the current line, starting at 1 for the leading space that
    // follows each line break.
    size_t column = 1;
    auto add = [&](const std::string& word) {
        // Wraps before a word that would pass column 88. At column 80, a 10-character word gives
        // 80 + 10 + 1 = 91, so a new line starts, and after the word column is 12.
        if (column + word.size() + 1 > 88) {
            text += "\n ";
            column = 1;
        }
        text += " " + word;
        column += word.size() + 1;
    };
    for (const CoreProperty& p : kCore) add(p.name);
    // Per-clip prefixes are shown with CLIP standing for the clip name.
    for (const CoreProperty& p : kPerClip) add(p.name + std::string("CLIP"));
    text += "\nOptional suites:\n ";
    column = 1;
    for (const std::string& s : optionalSuiteNames()) add(s + ",");
    // Drops the comma added after the last suite name.
    text.pop_back();
    text += "\n";
    return text;
}

}  // namespace ofxhost
