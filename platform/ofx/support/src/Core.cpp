// Exceptions, enumeration mapping and the property set wrapper.

#include <atomic>
#include <new>

#include "ofxsCore.h"
#include "ofxsSupportPrivate.h"

namespace OFX {

namespace {

// A process-wide switch shared by every PropertySet and thread; it starts true. While it is false,
// a property the host reports as unknown fails silently even when the caller asked to throw.
std::atomic<bool> g_throwOnUnsupported{true};

// Gives each known status its macro name for exception messages; any other value reads as "unknown
// status".
const char* statusName(OfxStatus status) {
    switch (status) {
        case kOfxStatOK:
            return "kOfxStatOK";
        case kOfxStatFailed:
            return "kOfxStatFailed";
        case kOfxStatErrFatal:
            return "kOfxStatErrFatal";
        case kOfxStatErrUnknown:
            return "kOfxStatErrUnknown";
        case kOfxStatErrMissingHostFeature:
            return "kOfxStatErrMissingHostFeature";
        case kOfxStatErrUnsupported:
            return "kOfxStatErrUnsupported";
        case kOfxStatErrExists:
            return "kOfxStatErrExists";
        case kOfxStatErrFormat:
            return "kOfxStatErrFormat";
        case kOfxStatErrMemory:
            return "kOfxStatErrMemory";
        case kOfxStatErrBadHandle:
            return "kOfxStatErrBadHandle";
        case kOfxStatErrBadIndex:
            return "kOfxStatErrBadIndex";
        case kOfxStatErrValue:
            return "kOfxStatErrValue";
        case kOfxStatReplyYes:
            return "kOfxStatReplyYes";
        case kOfxStatReplyNo:
            return "kOfxStatReplyNo";
        case kOfxStatReplyDefault:
            return "kOfxStatReplyDefault";
        case kOfxStatErrImageFormat:
            return "kOfxStatErrImageFormat";
        default:
            return "unknown status";
    }
}

// Throws HostInadequate when no property suite was fetched; propertyCall calls it only for that
// throw.
const OfxPropertySuiteV1& propSuite() {
    if (Private::gPropSuite == nullptr) throw Exception::HostInadequate("the host offers no property suite");
    return *Private::gPropSuite;
}

// Turns a property call's status into the exception its caller asked for.
void checkProperty(OfxStatus status, const char* property, bool throwOnFailure) {
    // A successful call never throws, and a caller that did not ask to throw never gets an
    // exception. In that case propertyCall reports the failure through its false return.
    if (status == kOfxStatOK || !throwOnFailure) return;
    switch (status) {
        case kOfxStatErrUnknown:
            // For example, kOfxStatErrUnknown with the switch off returns here. propertyCall then
            // returns false because the status is not OK, and propGetInt answers 0.
            if (g_throwOnUnsupported.load()) throw Exception::PropertyUnknownToHost(property);
            return;
        case kOfxStatErrValue:
            throw Exception::PropertyValueIllegalToHost(property);
        case kOfxStatErrMemory:
            // A memory failure from the host surfaces as the standard allocation exception rather
            // than Exception::Suite.
            throw std::bad_alloc();
        default:
            // Any other refusal throws Suite with the status and a message naming both, e.g.
            // "property P: kOfxStatErrBadIndex".
            throw Exception::Suite(status, std::string("property ") + property + ": " + statusName(status));
    }
}

// Runs one property suite call. A missing suite or handle fails like a
// refused call: thrown when asked to, ignored otherwise.
template <class Call>
bool propertyCall(OfxPropertySetHandle handle, const char* property, bool throwOnFailure, Call call) {
    // Checked before any suite call, so a null handle or an absent suite never reaches the host.
    if (handle == nullptr || Private::gPropSuite == nullptr) {
        if (!throwOnFailure) return false;
        // A null handle is reported first, so with both missing the caller gets Suite with
        // kOfxStatErrBadHandle, not HostInadequate.
        if (handle == nullptr)
            throw Exception::Suite(kOfxStatErrBadHandle, std::string("property ") + property + ": no property set");
        // Reached only with a handle and no suite. propSuite throws HostInadequate here, so
        // execution never goes on to dereference the null suite.
        propSuite();
    }
    OfxStatus status = call(*Private::gPropSuite);
    checkProperty(status, property, throwOnFailure);
    // True only for kOfxStatOK; the getters use false to return their zero or empty fallback.
    return status == kOfxStatOK;
}

// Pairs an enum value with its API string. The tables below are searched linearly, and the first
// match wins.
struct NamedValue {
    int value;
    const char* name;
};

const NamedValue kContexts[] = {
    {eContextGenerator, kOfxImageEffectContextGenerator},   {eContextFilter, kOfxImageEffectContextFilter},
    {eContextTransition, kOfxImageEffectContextTransition}, {eContextPaint, kOfxImageEffectContextPaint},
    {eContextGeneral, kOfxImageEffectContextGeneral},       {eContextRetimer, kOfxImageEffectContextRetimer},
};
const NamedValue kDepths[] = {
    {eBitDepthNone, kOfxBitDepthNone}, {eBitDepthUByte, kOfxBitDepthByte},  {eBitDepthUShort, kOfxBitDepthShort},
    {eBitDepthHalf, kOfxBitDepthHalf}, {eBitDepthFloat, kOfxBitDepthFloat},
};
// Holds no entry for ePixelComponentCustom, so mapping that value to a string throws
// std::invalid_argument.
const NamedValue kComponents[] = {
    {ePixelComponentNone, kOfxImageComponentNone},
    {ePixelComponentRGBA, kOfxImageComponentRGBA},
    {ePixelComponentRGB, kOfxImageComponentRGB},
    {ePixelComponentAlpha, kOfxImageComponentAlpha},
};
const NamedValue kPremults[] = {
    {eImageOpaque, kOfxImageOpaque},
    {eImagePreMultiplied, kOfxImagePreMultiplied},
    {eImageUnPreMultiplied, kOfxImageUnPreMultiplied},
};
const NamedValue kFields[] = {
    {eFieldNone, kOfxImageFieldNone},   {eFieldBoth, kOfxImageFieldBoth},     {eFieldLower, kOfxImageFieldLower},
    {eFieldUpper, kOfxImageFieldUpper}, {eFieldSingle, kOfxImageFieldSingle}, {eFieldDoubled, kOfxImageFieldDoubled},
};

// Looks up the API string for value; a value missing from table throws std::invalid_argument
// naming what was mapped.
template <size_t N>
const char* nameOf(const NamedValue (&table)[N], int value, const char* what) {
    for (const NamedValue& entry : table)
        if (entry.value == value) return entry.name;
    throw std::invalid_argument(std::string("no API string for this ") + what);
}

// Uses an exact, case-sensitive string compare; an unknown name throws std::invalid_argument
// quoting the name.
template <size_t N>
int valueOf(const NamedValue (&table)[N], const std::string& name, const char* what) {
    for (const NamedValue& entry : table)
        if (name == entry.name) return entry.value;
    throw std::invalid_argument(std::string("unknown ") + what + " '" + name + "'");
}

}  // namespace

namespace Exception {

// An empty message is replaced by one built from the status, e.g. "suite call failed:
// kOfxStatErrMemory".
Suite::Suite(OfxStatus status, const std::string& what)
    : _status(status), _what(what.empty() ? std::string("suite call failed: ") + statusName(status) : what) {}

// A null name yields the message prefix alone instead of building a string from a null pointer.
PropertyUnknownToHost::PropertyUnknownToHost(const char* name)
    : _what(std::string("property unknown to the host: ") + (name ? name : "")) {}

PropertyValueIllegalToHost::PropertyValueIllegalToHost(const char* name)
    : _what(std::string("value refused by the host for property: ") + (name ? name : "")) {}

}  // namespace Exception

// Reply statuses are the normal answers of question-style calls, so like kOfxStatOK they return
// without throwing. A memory failure becomes std::bad_alloc, and anything else becomes
// Exception::Suite.
void throwSuiteStatusException(OfxStatus status) {
    switch (status) {
        case kOfxStatOK:
        case kOfxStatReplyYes:
        case kOfxStatReplyNo:
        case kOfxStatReplyDefault:
            return;
        case kOfxStatErrMemory:
            throw std::bad_alloc();
        default:
            throw Exception::Suite(status);
    }
}

void throwHostMissingSuiteException(const std::string& suiteName) {
    throw Exception::HostInadequate("the host offers no " + suiteName);
}

// These maps throw std::invalid_argument for a value or string outside their table;
// mapPixelComponentStringToEnum is the one exception.
const char* mapContextEnumToString(ContextEnum context) { return nameOf(kContexts, context, "context"); }
ContextEnum mapContextStringToEnum(const std::string& context) {
    return static_cast<ContextEnum>(valueOf(kContexts, context, "context"));
}
const char* mapBitDepthEnumToString(BitDepthEnum depth) { return nameOf(kDepths, depth, "bit depth"); }
BitDepthEnum mapBitDepthStringToEnum(const std::string& depth) {
    return static_cast<BitDepthEnum>(valueOf(kDepths, depth, "bit depth"));
}
const char* mapPixelComponentEnumToString(PixelComponentEnum components) {
    return nameOf(kComponents, components, "pixel component");
}
PixelComponentEnum mapPixelComponentStringToEnum(const std::string& components) {
    // Components outside the standard set (a host's own planes) are custom.
    for (const NamedValue& entry : kComponents)
        if (components == entry.name) return static_cast<PixelComponentEnum>(entry.value);
    // Unlike its siblings this map never throws: any string outside the table becomes
    // ePixelComponentCustom.
    return ePixelComponentCustom;
}
const char* mapPreMultiplicationEnumToString(PreMultiplicationEnum premult) {
    return nameOf(kPremults, premult, "premultiplication");
}
PreMultiplicationEnum mapPreMultiplicationStringToEnum(const std::string& premult) {
    return static_cast<PreMultiplicationEnum>(valueOf(kPremults, premult, "premultiplication"));
}
const char* mapFieldEnumToString(FieldEnum field) { return nameOf(kFields, field, "field"); }
FieldEnum mapFieldStringToEnum(const std::string& field) {
    return static_cast<FieldEnum>(valueOf(kFields, field, "field"));
}

// ---------------------------------------------------------------------------

PropertySet::~PropertySet() = default;

// Stored in one atomic, so the setting applies at once to every PropertySet on every thread.
void PropertySet::setThrowOnUnsupportedProperties(bool enable) { g_throwOnUnsupported.store(enable); }
bool PropertySet::getThrowOnUnsupportedProperties() { return g_throwOnUnsupported.load(); }

// count starts at 0 and stays 0 when a non-throwing call fails, so callers see an empty property.
int PropertySet::propGetDimension(const char* property, bool throwOnFailure) const {
    int count = 0;
    propertyCall(_propHandle, property, throwOnFailure,
                 [&](const OfxPropertySuiteV1& s) { return s.propGetDimension(_propHandle, property, &count); });
    return count;
}

void PropertySet::propReset(const char* property, bool throwOnFailure) {
    propertyCall(_propHandle, property, throwOnFailure,
                 [&](const OfxPropertySuiteV1& s) { return s.propReset(_propHandle, property); });
}

void PropertySet::propSetPointer(const char* property, void* value, int idx, bool throwOnFailure) {
    propertyCall(_propHandle, property, throwOnFailure,
                 [&](const OfxPropertySuiteV1& s) { return s.propSetPointer(_propHandle, property, idx, value); });
}

void PropertySet::propSetString(const char* property, const std::string& value, int idx, bool throwOnFailure) {
    propertyCall(_propHandle, property, throwOnFailure, [&](const OfxPropertySuiteV1& s) {
        return s.propSetString(_propHandle, property, idx, value.c_str());
    });
}

void PropertySet::propSetDouble(const char* property, double value, int idx, bool throwOnFailure) {
    propertyCall(_propHandle, property, throwOnFailure,
                 [&](const OfxPropertySuiteV1& s) { return s.propSetDouble(_propHandle, property, idx, value); });
}

void PropertySet::propSetInt(const char* property, int value, int idx, bool throwOnFailure) {
    propertyCall(_propHandle, property, throwOnFailure,
                 [&](const OfxPropertySuiteV1& s) { return s.propSetInt(_propHandle, property, idx, value); });
}

void PropertySet::propSetDoubleN(const char* property, const double* values, int count, bool throwOnFailure) {
    propertyCall(_propHandle, property, throwOnFailure,
                 [&](const OfxPropertySuiteV1& s) { return s.propSetDoubleN(_propHandle, property, count, values); });
}

void PropertySet::propSetIntN(const char* property, const int* values, int count, bool throwOnFailure) {
    propertyCall(_propHandle, property, throwOnFailure,
                 [&](const OfxPropertySuiteV1& s) { return s.propSetIntN(_propHandle, property, count, values); });
}

// A failed non-throwing call yields nullptr rather than whatever the host may have written.
void* PropertySet::propGetPointer(const char* property, int idx, bool throwOnFailure) const {
    void* value = nullptr;
    if (!propertyCall(_propHandle, property, throwOnFailure, [&](const OfxPropertySuiteV1& s) {
            return s.propGetPointer(_propHandle, property, idx, &value);
        }))
        return nullptr;
    return value;
}

std::string PropertySet::propGetString(const char* property, int idx, bool throwOnFailure) const {
    char* value = nullptr;
    if (!propertyCall(_propHandle, property, throwOnFailure,
                      [&](const OfxPropertySuiteV1& s) { return s.propGetString(_propHandle, property, idx, &value); }))
        return std::string();
    // The host may hand back a null char pointer; that reads as an empty string.
    return value ? std::string(value) : std::string();
}

double PropertySet::propGetDouble(const char* property, int idx, bool throwOnFailure) const {
    double value = 0.0;
    if (!propertyCall(_propHandle, property, throwOnFailure,
                      [&](const OfxPropertySuiteV1& s) { return s.propGetDouble(_propHandle, property, idx, &value); }))
        return 0.0;
    return value;
}

int PropertySet::propGetInt(const char* property, int idx, bool throwOnFailure) const {
    int value = 0;
    if (!propertyCall(_propHandle, property, throwOnFailure,
                      [&](const OfxPropertySuiteV1& s) { return s.propGetInt(_propHandle, property, idx, &value); }))
        return 0;
    return value;
}

// On a failed non-throwing call, the caller's count values are zeroed so they never keep stale
// contents.
void PropertySet::propGetDoubleN(const char* property, double* values, int count, bool throwOnFailure) const {
    if (!propertyCall(_propHandle, property, throwOnFailure, [&](const OfxPropertySuiteV1& s) {
            return s.propGetDoubleN(_propHandle, property, count, values);
        }))
        for (int i = 0; i < count; ++i) values[i] = 0.0;
}

void PropertySet::propGetIntN(const char* property, int* values, int count, bool throwOnFailure) const {
    if (!propertyCall(_propHandle, property, throwOnFailure,
                      [&](const OfxPropertySuiteV1& s) { return s.propGetIntN(_propHandle, property, count, values); }))
        for (int i = 0; i < count; ++i) values[i] = 0;
}

// Asks for the dimension first, then fetches each index in its own call; e.g. a dimension of 3
// reads indexes 0, 1 and 2.
std::vector<std::string> PropertySet::propGetStringN(const char* property, bool throwOnFailure) const {
    std::vector<std::string> result;
    // A silent failure here gives 0, and thus an empty vector without further calls.
    const int count = propGetDimension(property, throwOnFailure);
    for (int i = 0; i < count; ++i) result.push_back(propGetString(property, i, throwOnFailure));
    return result;
}

}  // namespace OFX
