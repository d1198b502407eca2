#ifndef OFXS_CORE_H
#define OFXS_CORE_H

// Core of the C++ support layer: enumerations, exception types, the property
// set wrapper and the hook through which a plug-in binary names its
// factories.

#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

#include "ofxCore.h"
#include "ofxImageEffect.h"
#include "ofxInteract.h"
#include "ofxMemory.h"
#include "ofxMessage.h"
#include "ofxMultiThread.h"
#include "ofxParam.h"
#include "ofxParametricParam.h"
#include "ofxPixels.h"
#include "ofxProperty.h"

namespace OFX {

class PluginFactory;
typedef std::vector<PluginFactory*> PluginFactoryArray;

namespace Plugin {
// Defined by the plug-in binary: appends its factories to the list. Called
// once per process, the first time the host asks for the plug-ins.
void getPluginIDs(PluginFactoryArray& ids);
}  // namespace Plugin

enum ContextEnum {
    eContextNone,
    eContextGenerator,
    eContextFilter,
    eContextTransition,
    eContextPaint,
    eContextGeneral,
    eContextRetimer
};

enum BitDepthEnum {
    eBitDepthNone = 0,
    eBitDepthUByte,
    eBitDepthUShort,
    eBitDepthHalf,
    eBitDepthFloat,
    eBitDepthCustom
};

enum PixelComponentEnum {
    ePixelComponentNone,
    ePixelComponentRGBA,
    ePixelComponentRGB,
    ePixelComponentAlpha,
    ePixelComponentCustom
};

enum PreMultiplicationEnum { eImageOpaque = 0, eImagePreMultiplied, eImageUnPreMultiplied };

enum FieldEnum { eFieldNone, eFieldBoth, eFieldLower, eFieldUpper, eFieldSingle, eFieldDoubled };

enum FieldExtractionEnum { eFieldExtractBoth, eFieldExtractSingle, eFieldExtractDoubled };

enum RenderSafetyEnum { eRenderUnsafe, eRenderInstanceSafe, eRenderFullySafe };

namespace Exception {

// A host suite call failed; carries the suite's status.
class Suite : public std::exception {
  public:
    explicit Suite(OfxStatus status, const std::string& what = std::string());
    OfxStatus status() const { return _status; }
    const char* what() const noexcept override { return _what.c_str(); }

  private:
    OfxStatus _status;
    std::string _what;
};

// The host has no such property.
class PropertyUnknownToHost : public std::exception {
  public:
    explicit PropertyUnknownToHost(const char* name);
    const char* what() const noexcept override { return _what.c_str(); }

  private:
    std::string _what;
};

// The host refused the value written to a property.
class PropertyValueIllegalToHost : public std::exception {
  public:
    explicit PropertyValueIllegalToHost(const char* name);
    const char* what() const noexcept override { return _what.c_str(); }

  private:
    std::string _what;
};

// A parameter or clip was asked for with a kind other than its own.
class TypeRequest : public std::exception {
  public:
    explicit TypeRequest(const std::string& what) : _what(what) {}
    const char* what() const noexcept override { return _what.c_str(); }

  private:
    std::string _what;
};

// The host lacks a suite or feature the layer needs.
class HostInadequate : public std::runtime_error {
  public:
    explicit HostInadequate(const std::string& what) : std::runtime_error(what) {}
};

}  // namespace Exception

// Throws the exception a failed suite status stands for: std::bad_alloc for
// kOfxStatErrMemory, Exception::Suite otherwise. Returns for kOfxStatOK and
// the reply codes.
void throwSuiteStatusException(OfxStatus status);
void throwHostMissingSuiteException(const std::string& suiteName);

// Maps between the enumerations and the API's strings. The *FromString
// functions throw std::invalid_argument for strings they do not know.
const char* mapContextEnumToString(ContextEnum context);
ContextEnum mapContextStringToEnum(const std::string& context);
const char* mapBitDepthEnumToString(BitDepthEnum depth);
BitDepthEnum mapBitDepthStringToEnum(const std::string& depth);
const char* mapPixelComponentEnumToString(PixelComponentEnum components);
PixelComponentEnum mapPixelComponentStringToEnum(const std::string& components);
const char* mapPreMultiplicationEnumToString(PreMultiplicationEnum premult);
PreMultiplicationEnum mapPreMultiplicationStringToEnum(const std::string& premult);
const char* mapFieldEnumToString(FieldEnum field);
FieldEnum mapFieldStringToEnum(const std::string& field);

// A host property set. Every accessor takes throwOnFailure: when true, a
// property the host does not know throws Exception::PropertyUnknownToHost
// (if unknown properties are set to throw, the default), a refused value
// throws Exception::PropertyValueIllegalToHost and other failures throw
// Exception::Suite; when false, failures are ignored and getters return a
// zero value.
class PropertySet {
  public:
    explicit PropertySet(OfxPropertySetHandle handle = nullptr) : _propHandle(handle) {}
    virtual ~PropertySet();

    static void setThrowOnUnsupportedProperties(bool enable);
    static bool getThrowOnUnsupportedProperties();

    void propSetHandle(OfxPropertySetHandle handle) { _propHandle = handle; }
    OfxPropertySetHandle propSetHandle() const { return _propHandle; }

    int propGetDimension(const char* property, bool throwOnFailure = true) const;
    void propReset(const char* property, bool throwOnFailure = true);

    void propSetPointer(const char* property, void* value, int idx, bool throwOnFailure = true);
    void propSetString(const char* property, const std::string& value, int idx, bool throwOnFailure = true);
    void propSetDouble(const char* property, double value, int idx, bool throwOnFailure = true);
    void propSetInt(const char* property, int value, int idx, bool throwOnFailure = true);
    void propSetPointer(const char* property, void* value, bool throwOnFailure = true) {
        propSetPointer(property, value, 0, throwOnFailure);
    }
    void propSetString(const char* property, const std::string& value, bool throwOnFailure = true) {
        propSetString(property, value, 0, throwOnFailure);
    }
    void propSetDouble(const char* property, double value, bool throwOnFailure = true) {
        propSetDouble(property, value, 0, throwOnFailure);
    }
    void propSetInt(const char* property, int value, bool throwOnFailure = true) {
        propSetInt(property, value, 0, throwOnFailure);
    }
    void propSetDoubleN(const char* property, const double* values, int count, bool throwOnFailure = true);
    void propSetIntN(const char* property, const int* values, int count, bool throwOnFailure = true);

    void* propGetPointer(const char* property, int idx, bool throwOnFailure = true) const;
    std::string propGetString(const char* property, int idx, bool throwOnFailure = true) const;
    double propGetDouble(const char* property, int idx, bool throwOnFailure = true) const;
    int propGetInt(const char* property, int idx, bool throwOnFailure = true) const;
    void* propGetPointer(const char* property, bool throwOnFailure = true) const {
        return propGetPointer(property, 0, throwOnFailure);
    }
    std::string propGetString(const char* property, bool throwOnFailure = true) const {
        return propGetString(property, 0, throwOnFailure);
    }
    double propGetDouble(const char* property, bool throwOnFailure = true) const {
        return propGetDouble(property, 0, throwOnFailure);
    }
    int propGetInt(const char* property, bool throwOnFailure = true) const {
        return propGetInt(property, 0, throwOnFailure);
    }
    void propGetDoubleN(const char* property, double* values, int count, bool throwOnFailure = true) const;
    void propGetIntN(const char* property, int* values, int count, bool throwOnFailure = true) const;
    // Every string of a multi-dimensional string property, in order.
    std::vector<std::string> propGetStringN(const char* property, bool throwOnFailure = true) const;

  protected:
    OfxPropertySetHandle _propHandle;
};

}  // namespace OFX

#endif  // OFXS_CORE_H
