/*
 * Implements the host that plug-ins reach through the OfxHost structure. The constructor makes the
 * new object the current host, fills its read-only property set and points fetchSuite at a free
 * function that forwards to Host::current(). Suite requests are filtered by the options (absent
 * suites, strict profile), and each request is recorded in the trace. setPropertyFromText turns
 * NAME=VALUE text into a typed property. applyOverrides runs it over the override list once the
 * host exists, replacing the defaults defined here.
 */
#include "host/Host.h"

#include <cstdlib>
#include <sstream>
#include <thread>

#include "host/CoreProperties.h"
#include "host/Suites.h"
#include "ofxDrawSuite.h"
#include "ofxGPURender.h"
#include "ofxImageEffect.h"
#include "ofxInteract.h"
#include "ofxMemory.h"
#include "ofxMessage.h"
#include "ofxMultiThread.h"
#include "ofxParam.h"
#include "ofxParametricParam.h"
#include "ofxProgress.h"
#include "ofxProperty.h"
#include "ofxTimeLine.h"

#ifdef OFXHOST_HAS_CUDA
#include <cuda_runtime.h>
#endif

namespace ofxhost {

namespace {
// Only one host serves suite calls. Constructing another replaces this pointer, and a destructor
// clears it only if it still points at that host.
Host* g_current = nullptr;

// The host handle passed by the plug-in is ignored because every suite comes from the single
// current host. The result is null when no host exists or the name is null.
const void* fetchSuiteEntry(OfxPropertySetHandle host, const char* suiteName, int suiteVersion) {
    Host* h = Host::current();
    if (!h || !suiteName) return nullptr;
    (void)host;
    return h->fetchSuite(suiteName, suiteVersion);
}

// Splits on commas and keeps inner empty items: "a,,b" gives a, an empty item, and b, while "a,"
// gives only a. getline yields nothing for empty text, so an empty value still becomes one empty
// item.
std::vector<std::string> splitList(const std::string& text) {
    std::vector<std::string> out;
    std::stringstream ss(text);
    std::string item;
    while (std::getline(ss, item, ',')) out.push_back(item);
    if (text.empty()) out.push_back("");
    return out;
}

// "true" and "false" read as 1 and 0, so boolean text is typed as an int. Empty text, trailing
// characters ("12x"), range errors and values outside 32 bits are rejected.
bool parseIntText(const std::string& s, int& v) {
    if (s == "true") return v = 1, true;
    if (s == "false") return v = 0, true;
    char* end = nullptr;
    errno = 0;
    const long x = std::strtol(s.c_str(), &end, 10);
    if (s.empty() || *end || errno || x < INT32_MIN || x > INT32_MAX) return false;
    v = static_cast<int>(x);
    return true;
}

// Accepts any text that strtod consumes entirely, so "1e3" gives 1000 and "inf" or "nan" count as
// numbers. v is written even when false is returned.
bool parseDoubleText(const std::string& s, double& v) {
    char* end = nullptr;
    v = std::strtod(s.c_str(), &end);
    return !s.empty() && !*end;
}
}  // namespace

// The type comes from the existing property; otherwise it is inferred from every item. "1,0" and
// "true" become Int, "1,2.5" becomes Double, and "true,0.5" becomes String, because "0.5" is not
// an int and "true" is not a double.
bool setPropertyFromText(PropertySet& set, const std::string& name, const std::string& value, std::string& error) {
    const std::vector<std::string> items = splitList(value);
    const Property* existing = set.find(name);
    PropType type;
    if (existing) {
        type = existing->type;
    } else {
        int i;
        double d;
        bool allInt = true, allNum = true;
        for (const auto& s : items) {
            allInt = allInt && parseIntText(s, i);
            allNum = allNum && parseDoubleText(s, d);
        }
        type = allInt ? PropType::Int : allNum ? PropType::Double : PropType::String;
    }
    // An existing property's read-only flag is kept, so an override replaces only the values.
    const bool readOnly = existing ? existing->readOnly : false;
    switch (type) {
        case PropType::String:
            // String items need no parsing, so any text succeeds here, including an empty value.
            set.defineString(name, items, readOnly);
            return true;
        case PropType::Int: {
            std::vector<int> v(items.size());
            // Items are all parsed before the define call, so one bad item leaves the property
            // untouched and fails the whole write.
            for (size_t k = 0; k < items.size(); ++k)
                if (!parseIntText(items[k], v[k]))
                    return error = "property " + name + " takes integers, not '" + value + "'", false;
            set.defineInt(name, v, readOnly);
            return true;
        }
        case PropType::Double: {
            std::vector<double> v(items.size());
            for (size_t k = 0; k < items.size(); ++k)
                if (!parseDoubleText(items[k], v[k]))
                    return error = "property " + name + " takes numbers, not '" + value + "'", false;
            set.defineDouble(name, v, readOnly);
            return true;
        }
        // Pointers have no text form, so an existing pointer property such as the OS handle cannot
        // be overridden.
        case PropType::Pointer:
            error = "property " + name + " is a pointer and cannot be set from text";
            return false;
    }
    return false;
}

Host* Host::current() { return g_current; }

Host::Host(HostOptions options) : options_(std::move(options)) {
    // Set first so that suite fetches made through this host's OfxHost reach this object.
    g_current = this;
    // The OfxHost host handle is the address of the host property set, so property suite calls on
    // it act on props_.
    ofxHost_.host = reinterpret_cast<OfxPropertySetHandle>(&props_);
    ofxHost_.fetchSuite = &fetchSuiteEntry;
    // hardware_concurrency may return 0, which is why the result below falls back to one thread.
    unsigned threads =
        options_.threads > 0 ? static_cast<unsigned>(options_.threads) : std::thread::hardware_concurrency();
    setThreadCount(threads ? threads : 1);

    // CUDA is advertised only when it is both requested and compiled in. Otherwise both CUDA
    // properties read "false".
    const bool cuda = options_.cuda && cudaAvailable();
    PropertySet& p = props_;
    p.setOpen(false);
    // Every host property is defined read-only here, so a plug-in's writes to them are refused.
    // Only the text overrides redefine them later.
    p.defineString(kOfxPropType, {kOfxTypeImageEffectHost}, true, 1);
    p.defineString(kOfxPropName, {options_.name}, true, 1);
    p.defineString(kOfxPropLabel, {options_.label}, true, 1);
    // Declares OFX API version 1.4.
    p.defineInt(kOfxPropAPIVersion, {1, 4}, true);
    p.defineInt(kOfxPropVersion, {1, 0, 0}, true);
    p.defineString(kOfxPropVersionLabel, {"1.0.0"}, true, 1);
    p.definePointer(kOfxPropHostOSHandle, {nullptr}, true, 1);
    p.defineInt(kOfxImageEffectHostPropIsBackground, {0}, true, 1);
    p.defineInt(kOfxImageEffectPropSupportsOverlays, {1}, true, 1);
    p.defineInt(kOfxImageEffectPropSupportsMultiResolution, {1}, true, 1);
    p.defineInt(kOfxImageEffectPropSupportsTiles, {1}, true, 1);
    p.defineInt(kOfxImageEffectPropTemporalClipAccess, {1}, true, 1);
    p.defineString(kOfxImageEffectPropSupportedComponents,
                   {kOfxImageComponentRGBA, kOfxImageComponentRGB, kOfxImageComponentAlpha}, true);
    p.defineString(kOfxImageEffectPropSupportedContexts,
                   {kOfxImageEffectContextFilter, kOfxImageEffectContextGeneral, kOfxImageEffectContextTransition,
                    kOfxImageEffectContextGenerator},
                   true);
    // Only 32-bit float pixels are offered, and mixed clip depths and pixel aspect ratios are
    // declared unsupported.
    p.defineString(kOfxImageEffectPropSupportedPixelDepths, {kOfxBitDepthFloat}, true);
    p.defineInt(kOfxImageEffectPropSupportsMultipleClipDepths, {0}, true, 1);
    p.defineInt(kOfxImageEffectPropSupportsMultipleClipPARs, {0}, true, 1);
    p.defineInt(kOfxImageEffectPropSetableFrameRate, {0}, true, 1);
    p.defineInt(kOfxImageEffectPropSetableFielding, {0}, true, 1);
    p.defineInt(kOfxImageEffectInstancePropSequentialRender, {1}, true, 1);
    p.defineInt(kOfxParamHostPropSupportsCustomInteract, {0}, true, 1);
    p.defineInt(kOfxParamHostPropSupportsStringAnimation, {0}, true, 1);
    p.defineInt(kOfxParamHostPropSupportsChoiceAnimation, {1}, true, 1);
    p.defineInt(kOfxParamHostPropSupportsBooleanAnimation, {1}, true, 1);
    p.defineInt(kOfxParamHostPropSupportsCustomAnimation, {0}, true, 1);
    p.defineInt(kOfxParamHostPropSupportsParametricAnimation, {0}, true, 1);
#ifdef kOfxParamHostPropSupportsStrChoice
    p.defineInt(kOfxParamHostPropSupportsStrChoice, {1}, true, 1);
    p.defineInt(kOfxParamHostPropSupportsStrChoiceAnimation, {0}, true, 1);
#endif
    // A value of -1 declares no fixed limit on parameters, while pages are capped at 10 with a
    // 20-row by 2-column page layout.
    p.defineInt(kOfxParamHostPropMaxParameters, {-1}, true, 1);
    p.defineInt(kOfxParamHostPropMaxPages, {10}, true, 1);
    p.defineInt(kOfxParamHostPropPageRowColumnCount, {20, 2}, true, 2);
    // OpenGL, Metal and OpenCL are always declared unsupported. These properties hold the strings
    // "true" or "false" rather than ints.
    p.defineString(kOfxImageEffectPropOpenGLRenderSupported, {"false"}, true, 1);
    p.defineString(kOfxImageEffectPropCudaRenderSupported, {cuda ? "true" : "false"}, true, 1);
    p.defineString(kOfxImageEffectPropCudaStreamSupported, {cuda ? "true" : "false"}, true, 1);
    p.defineString(kOfxImageEffectPropMetalRenderSupported, {"false"}, true, 1);
    p.defineString(kOfxImageEffectPropOpenCLRenderSupported, {"false"}, true, 1);
}

Host::~Host() {
    if (g_current == this) g_current = nullptr;
}

// Decided at build time by OFXHOST_HAS_CUDA, without probing for a device.
bool Host::cudaAvailable() const {
#ifdef OFXHOST_HAS_CUDA
    return true;
#else
    return false;
#endif
}

// Overrides apply in order and stop at the first bad one. Earlier ones stay applied, and later
// ones are skipped.
bool Host::applyOverrides(std::string& error) {
    for (const auto& nv : options_.props)
        if (!setPropertyFromText(props_, nv.first, nv.second, error)) return false;
    return true;
}

bool Host::knowsProperty(const std::string& name) const {
    // The unknown-property list wins over everything. Outside the strict profile every other name
    // is known, and inside it only the core properties are.
    if (options_.unknownProps.count(name)) return false;
    return !options_.strict || findCoreProperty(name) != nullptr;
}

const void* Host::fetchSuite(const std::string& name, int version) {
    const void* suite = nullptr;
    // Checked before the name matching, so a suite named with --no-suite, or an optional suite
    // under the strict profile, is answered with null even though it is implemented.
    const bool leftOut = options_.absentSuites.count(name) || (options_.strict && isOptionalSuite(name, version));
    if (leftOut)
        suite = nullptr;
    else if (name == kOfxPropertySuite && version == 1)
        suite = propertySuiteV1();
    else if (name == kOfxImageEffectSuite && version == 1)
        suite = imageEffectSuiteV1();
    else if (name == kOfxParameterSuite && version == 1)
        suite = parameterSuiteV1();
    else if (name == kOfxParametricParameterSuite && version == 1)
        suite = parametricParameterSuiteV1();
    else if (name == kOfxMemorySuite && version == 1)
        suite = memorySuiteV1();
    else if (name == kOfxMultiThreadSuite && version == 1)
        suite = multiThreadSuiteV1();
    else if (name == kOfxMessageSuite && version == 1)
        suite = messageSuiteV1();
    else if (name == kOfxMessageSuite && version == 2)
        suite = messageSuiteV2();
    else if (name == kOfxInteractSuite && version == 1)
        suite = interactSuiteV1();
    else if (name == kOfxDrawSuite && version == 1)
        suite = drawSuiteV1();
    else if (name == kOfxTimeLineSuite && version == 1)
        suite = timeLineSuiteV1();
    else if (name == kOfxProgressSuite && version == 1)
        suite = progressSuiteV1();
    else if (name == kOfxProgressSuite && version == 2)
        suite = progressSuiteV2();
    // Every request, refusals included, is traced with whether a suite was returned.
    trace_.add("fetchSuite", {{"suite", name}, {"version", version}, {"found", suite != nullptr}});
    return suite;
}

}  // namespace ofxhost
