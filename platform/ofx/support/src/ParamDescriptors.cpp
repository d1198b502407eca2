// Parameter descriptors and the parameter set descriptor that defines them.

#include "ofxsImageEffect.h"
#include "ofxsParam.h"
#include "ofxsSupportPrivate.h"

namespace OFX {

namespace {

// Pairs each parameter enum with the host's type string; kParamTypes is the single table both
// mapping functions search, so a type added there maps both ways.
struct TypeName {
    ParamTypeEnum type;
    const char* name;
};

// eDummyParam has no entry, so it maps to the empty string, and any unknown type string maps back
// to eDummyParam.
const TypeName kParamTypes[] = {
    {eStringParam, kOfxParamTypeString},
    {eIntParam, kOfxParamTypeInteger},
    {eInt2DParam, kOfxParamTypeInteger2D},
    {eInt3DParam, kOfxParamTypeInteger3D},
    {eDoubleParam, kOfxParamTypeDouble},
    {eDouble2DParam, kOfxParamTypeDouble2D},
    {eDouble3DParam, kOfxParamTypeDouble3D},
    {eRGBParam, kOfxParamTypeRGB},
    {eRGBAParam, kOfxParamTypeRGBA},
    {eBooleanParam, kOfxParamTypeBoolean},
    {eChoiceParam, kOfxParamTypeChoice},
    {eStrChoiceParam, kOfxParamTypeStrChoice},
    {eCustomParam, kOfxParamTypeCustom},
    {eGroupParam, kOfxParamTypeGroup},
    {ePageParam, kOfxParamTypePage},
    {ePushButtonParam, kOfxParamTypePushButton},
    {eParametricParam, kOfxParamTypeParametric},
};

const char* doubleTypeName(DoubleTypeEnum type) {
    // Each enum value maps to the host's double-type string; a value outside the listed cases
    // falls through to plain after the switch.
    switch (type) {
        case eDoubleTypePlain:
            return kOfxParamDoubleTypePlain;
        case eDoubleTypeAngle:
            return kOfxParamDoubleTypeAngle;
        case eDoubleTypeScale:
            return kOfxParamDoubleTypeScale;
        case eDoubleTypeTime:
            return kOfxParamDoubleTypeTime;
        case eDoubleTypeAbsoluteTime:
            return kOfxParamDoubleTypeAbsoluteTime;
        case eDoubleTypeX:
            return kOfxParamDoubleTypeX;
        case eDoubleTypeXAbsolute:
            return kOfxParamDoubleTypeXAbsolute;
        case eDoubleTypeY:
            return kOfxParamDoubleTypeY;
        case eDoubleTypeYAbsolute:
            return kOfxParamDoubleTypeYAbsolute;
        case eDoubleTypeXY:
            return kOfxParamDoubleTypeXY;
        case eDoubleTypeXYAbsolute:
            return kOfxParamDoubleTypeXYAbsolute;
        case eDoubleTypeNormalisedX:
            return kOfxParamDoubleTypeNormalisedX;
        case eDoubleTypeNormalisedY:
            return kOfxParamDoubleTypeNormalisedY;
        case eDoubleTypeNormalisedXAbsolute:
            return kOfxParamDoubleTypeNormalisedXAbsolute;
        case eDoubleTypeNormalisedYAbsolute:
            return kOfxParamDoubleTypeNormalisedYAbsolute;
        case eDoubleTypeNormalisedXY:
            return kOfxParamDoubleTypeNormalisedXY;
        case eDoubleTypeNormalisedXYAbsolute:
            return kOfxParamDoubleTypeNormalisedXYAbsolute;
    }
    return kOfxParamDoubleTypePlain;
}

const char* stringTypeName(StringTypeEnum type) {
    // A value outside the listed cases falls through to single-line after the switch.
    switch (type) {
        case eStringTypeSingleLine:
            return kOfxParamStringIsSingleLine;
        case eStringTypeMultiLine:
            return kOfxParamStringIsMultiLine;
        case eStringTypeFilePath:
            return kOfxParamStringIsFilePath;
        case eStringTypeDirectoryPath:
            return kOfxParamStringIsDirectoryPath;
        case eStringTypeLabel:
            return kOfxParamStringIsLabel;
        case eStringTypeRichTextFormat:
            return kOfxParamStringIsRichTextFormat;
    }
    return kOfxParamStringIsSingleLine;
}

// Writes the values at indices 0, 1, … in list order; for example {minX, minY} sets index 0 to
// minX and index 1 to minY. These multi-value helpers call propSetDouble directly, without
// Private::writeOptional.
void setDoubles(PropertySet& props, const char* property, std::initializer_list<double> values) {
    int i = 0;
    for (double v : values) props.propSetDouble(property, v, i++);
}

// Same index order as setDoubles, for int properties.
void setInts(PropertySet& props, const char* property, std::initializer_list<int> values) {
    int i = 0;
    for (int v : values) props.propSetInt(property, v, i++);
}

// Same index order, for string properties such as per-dimension labels.
void setStrings(PropertySet& props, const char* property, std::initializer_list<std::string> values) {
    int i = 0;
    for (const std::string& v : values) props.propSetString(property, v, i++);
}

// Throws the host-missing-suite exception when the host gave no parametric suite, so
// addControlPoint fails with an exception rather than a null dereference.
const OfxParametricParameterSuiteV1& parametricSuite() {
    if (Private::gParametricParameterSuite == nullptr) throwHostMissingSuiteException(kOfxParametricParameterSuite);
    return *Private::gParametricParameterSuite;
}

}  // namespace

const char* mapParamTypeEnumToString(ParamTypeEnum type) {
    // A linear search of the table; a type with no entry, such as eDummyParam, gives an empty
    // string.
    for (const TypeName& entry : kParamTypes)
        if (entry.type == type) return entry.name;
    return "";
}

ParamTypeEnum mapParamTypeStringToEnum(const std::string& type) {
    // Compares the string contents against each table entry and returns eDummyParam when none
    // matches.
    for (const TypeName& entry : kParamTypes)
        if (type == entry.name) return entry.type;
    return eDummyParam;
}

// ---------------------------------------------------------------------------

ParamDescriptor::ParamDescriptor(const std::string& name, ParamTypeEnum type, OfxPropertySetHandle props)
    : _paramName(name), _paramType(type), _paramProps(props) {}
ParamDescriptor::~ParamDescriptor() = default;

void ParamDescriptor::setLabel(const std::string& label) {
    // Each single-value setter passes its property write to Private::writeOptional as a lambda
    // capturing by reference.
    Private::writeOptional([&] { _paramProps.propSetString(kOfxPropLabel, label); });
}
void ParamDescriptor::setShortLabel(const std::string& label) {
    Private::writeOptional([&] { _paramProps.propSetString(kOfxPropShortLabel, label, false); });
}
void ParamDescriptor::setLongLabel(const std::string& label) {
    Private::writeOptional([&] { _paramProps.propSetString(kOfxPropLongLabel, label, false); });
}
void ParamDescriptor::setLabels(const std::string& label, const std::string& shortLabel, const std::string& longLabel) {
    // The three labels are set by three separate calls in this order.
    setLabel(label);
    setShortLabel(shortLabel);
    setLongLabel(longLabel);
}
void ParamDescriptor::setScriptName(const std::string& name) {
    Private::writeOptional([&] { _paramProps.propSetString(kOfxParamPropScriptName, name, false); });
}
void ParamDescriptor::setHint(const std::string& hint) {
    Private::writeOptional([&] { _paramProps.propSetString(kOfxParamPropHint, hint, false); });
}
void ParamDescriptor::setIsSecret(bool secret) {
    Private::writeOptional([&] { _paramProps.propSetInt(kOfxParamPropSecret, secret ? 1 : 0); });
}
void ParamDescriptor::setEnabled(bool enabled) {
    Private::writeOptional([&] { _paramProps.propSetInt(kOfxParamPropEnabled, enabled ? 1 : 0); });
}
void ParamDescriptor::setParent(const GroupParamDescriptor& group) {
    // The parent is recorded as the group's name, not as a pointer to the group descriptor.
    Private::writeOptional([&] { _paramProps.propSetString(kOfxParamPropParent, group.getName()); });
}
void ParamDescriptor::setDataPtr(void* ptr) {
    Private::writeOptional([&] { _paramProps.propSetPointer(kOfxParamPropDataPtr, ptr); });
}

void ValueParamDescriptor::setAnimates(bool animates) {
    Private::writeOptional([&] { _paramProps.propSetInt(kOfxParamPropAnimates, animates ? 1 : 0); });
}
void ValueParamDescriptor::setIsPersistant(bool persistent) {
    Private::writeOptional([&] { _paramProps.propSetInt(kOfxParamPropPersistant, persistent ? 1 : 0); });
}
void ValueParamDescriptor::setEvaluateOnChange(bool evaluate) {
    Private::writeOptional([&] { _paramProps.propSetInt(kOfxParamPropEvaluateOnChange, evaluate ? 1 : 0); });
}
void ValueParamDescriptor::setCanUndo(bool canUndo) {
    Private::writeOptional([&] { _paramProps.propSetInt(kOfxParamPropCanUndo, canUndo ? 1 : 0, false); });
}
void ValueParamDescriptor::setCacheInvalidation(CacheInvalidationEnum invalidation) {
    // Only the two named enum values get their own strings; any other value maps to value-change
    // invalidation.
    const char* value = invalidation == eCacheInvalidateValueChangeToEnd ? kOfxParamInvalidateValueChangeToEnd
                        : invalidation == eCacheInvalidateValueAll       ? kOfxParamInvalidateAll
                                                                         : kOfxParamInvalidateValueChange;
    Private::writeOptional([&] { _paramProps.propSetString(kOfxParamPropCacheInvalidation, value); });
}

void StringParamDescriptor::setDefault(const std::string& value) {
    Private::writeOptional([&] { _paramProps.propSetString(kOfxParamPropDefault, value); });
}
void StringParamDescriptor::setStringType(StringTypeEnum type) {
    // The enum is turned into the host's string mode through stringTypeName, including its
    // single-line fallback.
    Private::writeOptional([&] { _paramProps.propSetString(kOfxParamPropStringMode, stringTypeName(type)); });
}
void StringParamDescriptor::setFilePathExists(bool exists) {
    Private::writeOptional([&] { _paramProps.propSetInt(kOfxParamPropStringFilePathExists, exists ? 1 : 0); });
}

void IntParamDescriptor::setDefault(int value) {
    Private::writeOptional([&] { _paramProps.propSetInt(kOfxParamPropDefault, value); });
}
void IntParamDescriptor::setRange(int min, int max) {
    // Min and max are written as given, with no check that min ≤ max; the same holds for every
    // range setter below.
    Private::writeOptional([&] { _paramProps.propSetInt(kOfxParamPropMin, min); });
    Private::writeOptional([&] { _paramProps.propSetInt(kOfxParamPropMax, max); });
}
void IntParamDescriptor::setDisplayRange(int min, int max) {
    Private::writeOptional([&] { _paramProps.propSetInt(kOfxParamPropDisplayMin, min); });
    Private::writeOptional([&] { _paramProps.propSetInt(kOfxParamPropDisplayMax, max); });
}

// x goes to index 0 and y to index 1 of the default property.
void Int2DParamDescriptor::setDefault(int x, int y) { setInts(_paramProps, kOfxParamPropDefault, {x, y}); }
void Int2DParamDescriptor::setRange(int minX, int minY, int maxX, int maxY) {
    // Mins and maxes are separate two-value properties: minX and minY go to the min property, maxX
    // and maxY to the max property.
    setInts(_paramProps, kOfxParamPropMin, {minX, minY});
    setInts(_paramProps, kOfxParamPropMax, {maxX, maxY});
}
void Int2DParamDescriptor::setDisplayRange(int minX, int minY, int maxX, int maxY) {
    setInts(_paramProps, kOfxParamPropDisplayMin, {minX, minY});
    setInts(_paramProps, kOfxParamPropDisplayMax, {maxX, maxY});
}
void Int2DParamDescriptor::setDimensionLabels(const std::string& x, const std::string& y) {
    // Labels are written per dimension at indices 0 and 1.
    setStrings(_paramProps, kOfxParamPropDimensionLabel, {x, y});
}

// The default property gets x, y and z at indices 0, 1 and 2.
void Int3DParamDescriptor::setDefault(int x, int y, int z) { setInts(_paramProps, kOfxParamPropDefault, {x, y, z}); }
void Int3DParamDescriptor::setRange(int minX, int minY, int minZ, int maxX, int maxY, int maxZ) {
    setInts(_paramProps, kOfxParamPropMin, {minX, minY, minZ});
    setInts(_paramProps, kOfxParamPropMax, {maxX, maxY, maxZ});
}
void Int3DParamDescriptor::setDisplayRange(int minX, int minY, int minZ, int maxX, int maxY, int maxZ) {
    setInts(_paramProps, kOfxParamPropDisplayMin, {minX, minY, minZ});
    setInts(_paramProps, kOfxParamPropDisplayMax, {maxX, maxY, maxZ});
}
void Int3DParamDescriptor::setDimensionLabels(const std::string& x, const std::string& y, const std::string& z) {
    setStrings(_paramProps, kOfxParamPropDimensionLabel, {x, y, z});
}

void BaseDoubleParamDescriptor::setDoubleType(DoubleTypeEnum type) {
    // The enum is converted with doubleTypeName, so an unlisted value is stored as plain.
    Private::writeOptional([&] { _paramProps.propSetString(kOfxParamPropDoubleType, doubleTypeName(type)); });
}
void BaseDoubleParamDescriptor::setDefaultCoordinateSystem(CoordinateSystemEnum system) {
    Private::writeOptional([&] {
        // Any system other than normalised is stored as canonical.
        _paramProps.propSetString(kOfxParamPropDefaultCoordinateSystem, system == eCoordinatesNormalised
                                                                            ? kOfxParamCoordinatesNormalised
                                                                            : kOfxParamCoordinatesCanonical);
    });
}
void BaseDoubleParamDescriptor::setIncrement(double increment) {
    Private::writeOptional([&] { _paramProps.propSetDouble(kOfxParamPropIncrement, increment); });
}
void BaseDoubleParamDescriptor::setDigits(int digits) {
    Private::writeOptional([&] { _paramProps.propSetInt(kOfxParamPropDigits, digits); });
}

void DoubleParamDescriptor::setDefault(double value) {
    Private::writeOptional([&] { _paramProps.propSetDouble(kOfxParamPropDefault, value); });
}
void DoubleParamDescriptor::setRange(double min, double max) {
    Private::writeOptional([&] { _paramProps.propSetDouble(kOfxParamPropMin, min); });
    Private::writeOptional([&] { _paramProps.propSetDouble(kOfxParamPropMax, max); });
}
void DoubleParamDescriptor::setDisplayRange(double min, double max) {
    Private::writeOptional([&] { _paramProps.propSetDouble(kOfxParamPropDisplayMin, min); });
    Private::writeOptional([&] { _paramProps.propSetDouble(kOfxParamPropDisplayMax, max); });
}
void DoubleParamDescriptor::setShowTimeMarker(bool show) {
    Private::writeOptional([&] { _paramProps.propSetInt(kOfxParamPropShowTimeMarker, show ? 1 : 0, false); });
}

// x and y go to indices 0 and 1 of the default property.
void Double2DParamDescriptor::setDefault(double x, double y) { setDoubles(_paramProps, kOfxParamPropDefault, {x, y}); }
void Double2DParamDescriptor::setRange(double minX, double minY, double maxX, double maxY) {
    setDoubles(_paramProps, kOfxParamPropMin, {minX, minY});
    setDoubles(_paramProps, kOfxParamPropMax, {maxX, maxY});
}
void Double2DParamDescriptor::setDisplayRange(double minX, double minY, double maxX, double maxY) {
    setDoubles(_paramProps, kOfxParamPropDisplayMin, {minX, minY});
    setDoubles(_paramProps, kOfxParamPropDisplayMax, {maxX, maxY});
}
void Double2DParamDescriptor::setDimensionLabels(const std::string& x, const std::string& y) {
    setStrings(_paramProps, kOfxParamPropDimensionLabel, {x, y});
}
void Double2DParamDescriptor::setUseHostOverlayHandle(bool use) {
    Private::writeOptional([&] { _paramProps.propSetInt(kOfxParamPropUseHostOverlayHandle, use ? 1 : 0); });
}

// x, y and z go to indices 0, 1 and 2 of the default property.
void Double3DParamDescriptor::setDefault(double x, double y, double z) {
    setDoubles(_paramProps, kOfxParamPropDefault, {x, y, z});
}
void Double3DParamDescriptor::setRange(double minX, double minY, double minZ, double maxX, double maxY, double maxZ) {
    setDoubles(_paramProps, kOfxParamPropMin, {minX, minY, minZ});
    setDoubles(_paramProps, kOfxParamPropMax, {maxX, maxY, maxZ});
}
void Double3DParamDescriptor::setDisplayRange(double minX, double minY, double minZ, double maxX, double maxY,
                                              double maxZ) {
    setDoubles(_paramProps, kOfxParamPropDisplayMin, {minX, minY, minZ});
    setDoubles(_paramProps, kOfxParamPropDisplayMax, {maxX, maxY, maxZ});
}
void Double3DParamDescriptor::setDimensionLabels(const std::string& x, const std::string& y, const std::string& z) {
    setStrings(_paramProps, kOfxParamPropDimensionLabel, {x, y, z});
}

// Colour components go to indices 0, 1 and 2 in r, g, b order.
void RGBParamDescriptor::setDefault(double r, double g, double b) {
    setDoubles(_paramProps, kOfxParamPropDefault, {r, g, b});
}
void RGBParamDescriptor::setRange(double minR, double minG, double minB, double maxR, double maxG, double maxB) {
    setDoubles(_paramProps, kOfxParamPropMin, {minR, minG, minB});
    setDoubles(_paramProps, kOfxParamPropMax, {maxR, maxG, maxB});
}
void RGBParamDescriptor::setDisplayRange(double minR, double minG, double minB, double maxR, double maxG, double maxB) {
    setDoubles(_paramProps, kOfxParamPropDisplayMin, {minR, minG, minB});
    setDoubles(_paramProps, kOfxParamPropDisplayMax, {maxR, maxG, maxB});
}

// Colour components go to indices 0 to 3 in r, g, b, a order.
void RGBAParamDescriptor::setDefault(double r, double g, double b, double a) {
    setDoubles(_paramProps, kOfxParamPropDefault, {r, g, b, a});
}
void RGBAParamDescriptor::setRange(double minR, double minG, double minB, double minA, double maxR, double maxG,
                                   double maxB, double maxA) {
    setDoubles(_paramProps, kOfxParamPropMin, {minR, minG, minB, minA});
    setDoubles(_paramProps, kOfxParamPropMax, {maxR, maxG, maxB, maxA});
}
void RGBAParamDescriptor::setDisplayRange(double minR, double minG, double minB, double minA, double maxR, double maxG,
                                          double maxB, double maxA) {
    setDoubles(_paramProps, kOfxParamPropDisplayMin, {minR, minG, minB, minA});
    setDoubles(_paramProps, kOfxParamPropDisplayMax, {maxR, maxG, maxB, maxA});
}

void BooleanParamDescriptor::setDefault(bool value) {
    // The boolean is stored as an int, 1 for true and 0 for false.
    Private::writeOptional([&] { _paramProps.propSetInt(kOfxParamPropDefault, value ? 1 : 0); });
}

void ChoiceParamDescriptor::setDefault(int index) {
    // The default is an option index, with no check against the number of options appended.
    Private::writeOptional([&] { _paramProps.propSetInt(kOfxParamPropDefault, index); });
}
void ChoiceParamDescriptor::appendOption(const std::string& option, const std::string& /*label*/) {
    // The new option goes at index equal to the current count, so it lands after the existing
    // options; with two options stored, the next is written at index 2. The label argument is not
    // used.
    const int index = _paramProps.propGetDimension(kOfxParamPropChoiceOption);
    Private::writeOptional([&] { _paramProps.propSetString(kOfxParamPropChoiceOption, option, index); });
}
// The option count is the dimension of the option property, so it follows appendOption and
// resetOptions directly.
int ChoiceParamDescriptor::getNOptions() { return _paramProps.propGetDimension(kOfxParamPropChoiceOption); }
// After a reset the dimension is zero, so the next appendOption writes at index 0.
void ChoiceParamDescriptor::resetOptions() { _paramProps.propReset(kOfxParamPropChoiceOption); }

void GroupParamDescriptor::setOpen(bool open) {
    Private::writeOptional([&] { _paramProps.propSetInt(kOfxParamPropGroupOpen, open ? 1 : 0); });
}

// Two shared descriptors built from the page skip-row and skip-column names, so they can be passed
// to addChild like any other parameter.
DummyParamDescriptor PageParamDescriptor::gSkipRow(kOfxParamPageSkipRow);
DummyParamDescriptor PageParamDescriptor::gSkipColumn(kOfxParamPageSkipColumn);

void PageParamDescriptor::addChild(const ParamDescriptor& param) {
    // _nChildren is the next free child index, and the child is recorded by its name.
    Private::writeOptional([&] { _paramProps.propSetString(kOfxParamPropPageChild, param.getName(), _nChildren); });
    // The count advances after the write call returns, whatever writeOptional did with the write.
    ++_nChildren;
}

void ParametricParamDescriptor::setDimension(int dimension) {
    Private::writeOptional([&] { _paramProps.propSetInt(kOfxParamPropParametricDimension, dimension); });
}
void ParametricParamDescriptor::setRange(double min, double max) {
    // The parametric range is stored as two values: min at index 0 and max at index 1.
    setDoubles(_paramProps, kOfxParamPropParametricRange, {min, max});
}
void ParametricParamDescriptor::setDimensionLabel(const std::string& label, int curveIndex) {
    // Each curve's label is stored at that curve's index of the dimension-label property.
    Private::writeOptional([&] { _paramProps.propSetString(kOfxParamPropDimensionLabel, label, curveIndex); });
}
void ParametricParamDescriptor::setUIColour(int curveIndex, const OfxRGBColourD& colour) {
    // Colours are packed three per curve at index curveIndex × 3; curve 2 writes r, g and b at
    // indices 6, 7 and 8.
    Private::writeOptional(
        [&] { _paramProps.propSetDouble(kOfxParamPropParametricUIColour, colour.r, curveIndex * 3); });
    Private::writeOptional(
        [&] { _paramProps.propSetDouble(kOfxParamPropParametricUIColour, colour.g, curveIndex * 3 + 1); });
    Private::writeOptional(
        [&] { _paramProps.propSetDouble(kOfxParamPropParametricUIColour, colour.b, curveIndex * 3 + 2); });
}
void ParametricParamDescriptor::setAnimates(bool animates) {
    Private::writeOptional([&] { _paramProps.propSetInt(kOfxParamPropAnimates, animates ? 1 : 0); });
}
void ParametricParamDescriptor::setCanUndo(bool canUndo) {
    Private::writeOptional([&] { _paramProps.propSetInt(kOfxParamPropCanUndo, canUndo ? 1 : 0, false); });
}
void ParametricParamDescriptor::addControlPoint(int curveIndex, OfxTime time, double key, double value, bool addKey) {
    // Needs _ofxParamHandle, which defineParametricParam fills in; a missing parametric suite or a
    // failing host status throws.
    throwSuiteStatusException(
        parametricSuite().parametricParamAddControlPoint(_ofxParamHandle, curveIndex, time, key, value, addKey));
}
void ParametricParamDescriptor::setIdentity(int curveIndex) {
    // Adds the control points (key 0, value 0) and (key 1, value 1) at time 0 without setting
    // keys.
    addControlPoint(curveIndex, 0.0, 0.0, 0.0, false);
    addControlPoint(curveIndex, 0.0, 1.0, 1.0, false);
}
void ParametricParamDescriptor::setIdentity() {
    // The curve count comes from the stored dimension, so setDimension has to be called first; a
    // dimension of 0 adds no points.
    const int dimension = _paramProps.propGetInt(kOfxParamPropParametricDimension, 0, false);
    for (int i = 0; i < dimension; ++i) setIdentity(i);
}

// ---------------------------------------------------------------------------

ParamSetDescriptor::ParamSetDescriptor() = default;
ParamSetDescriptor::~ParamSetDescriptor() = default;

ParamDescriptor* ParamSetDescriptor::getParamDescriptor(const std::string& name) const {
    // The mutex guards _definedParams; the returned pointer is not owned by the caller, since the
    // map keeps the descriptor.
    std::lock_guard<std::mutex> lock(_mutex);
    auto it = _definedParams.find(name);
    return it == _definedParams.end() ? nullptr : it->second.get();
}

template <class T>
T* ParamSetDescriptor::defineParam(const std::string& name, ParamTypeEnum type) {
    std::lock_guard<std::mutex> lock(_mutex);
    auto it = _definedParams.find(name);
    if (it != _definedParams.end()) {
        // Redefining a name with the same type returns the existing descriptor without calling the
        // host; a different type throws TypeRequest naming both types.
        if (it->second->getType() == type) return static_cast<T*>(it->second.get());
        throw Exception::TypeRequest("parameter '" + name + "' is already defined as " +
                                     mapParamTypeEnumToString(it->second->getType()) + ", not " +
                                     mapParamTypeEnumToString(type));
    }
    // The suite and handle checks come after the duplicate lookup, so an existing parameter is
    // returned even when neither is available.
    if (Private::gParamSuite == nullptr) throwHostMissingSuiteException(kOfxParameterSuite);
    if (_paramSetHandle == nullptr) throw Exception::Suite(kOfxStatErrBadHandle, "no parameter set to define in");
    OfxPropertySetHandle props = nullptr;
    throwSuiteStatusException(
        Private::gParamSuite->paramDefine(_paramSetHandle, mapParamTypeEnumToString(type), name.c_str(), &props));
    // A host call reporting success but giving no property set is treated as a bad handle rather
    // than wrapped.
    if (props == nullptr)
        throw Exception::Suite(kOfxStatErrBadHandle, "host defined '" + name + "' without properties");
    auto descriptor = std::make_unique<T>(name, type, props);
    T* result = descriptor.get();
    // The map owns the descriptor; a duplicate name returns early above, so an entry is never
    // replaced and the returned pointer stays valid while this set descriptor lives.
    _definedParams[name] = std::move(descriptor);
    return result;
}

StringParamDescriptor* ParamSetDescriptor::defineStringParam(const std::string& name) {
    // Each define wrapper pairs a descriptor class with its enum, and that enum is what a later
    // redefinition is compared against.
    return defineParam<StringParamDescriptor>(name, eStringParam);
}
IntParamDescriptor* ParamSetDescriptor::defineIntParam(const std::string& name) {
    return defineParam<IntParamDescriptor>(name, eIntParam);
}
Int2DParamDescriptor* ParamSetDescriptor::defineInt2DParam(const std::string& name) {
    return defineParam<Int2DParamDescriptor>(name, eInt2DParam);
}
Int3DParamDescriptor* ParamSetDescriptor::defineInt3DParam(const std::string& name) {
    return defineParam<Int3DParamDescriptor>(name, eInt3DParam);
}
DoubleParamDescriptor* ParamSetDescriptor::defineDoubleParam(const std::string& name) {
    return defineParam<DoubleParamDescriptor>(name, eDoubleParam);
}
Double2DParamDescriptor* ParamSetDescriptor::defineDouble2DParam(const std::string& name) {
    return defineParam<Double2DParamDescriptor>(name, eDouble2DParam);
}
Double3DParamDescriptor* ParamSetDescriptor::defineDouble3DParam(const std::string& name) {
    return defineParam<Double3DParamDescriptor>(name, eDouble3DParam);
}
RGBParamDescriptor* ParamSetDescriptor::defineRGBParam(const std::string& name) {
    return defineParam<RGBParamDescriptor>(name, eRGBParam);
}
RGBAParamDescriptor* ParamSetDescriptor::defineRGBAParam(const std::string& name) {
    return defineParam<RGBAParamDescriptor>(name, eRGBAParam);
}
BooleanParamDescriptor* ParamSetDescriptor::defineBooleanParam(const std::string& name) {
    return defineParam<BooleanParamDescriptor>(name, eBooleanParam);
}
ChoiceParamDescriptor* ParamSetDescriptor::defineChoiceParam(const std::string& name) {
    return defineParam<ChoiceParamDescriptor>(name, eChoiceParam);
}
GroupParamDescriptor* ParamSetDescriptor::defineGroupParam(const std::string& name) {
    return defineParam<GroupParamDescriptor>(name, eGroupParam);
}
PageParamDescriptor* ParamSetDescriptor::definePageParam(const std::string& name) {
    return defineParam<PageParamDescriptor>(name, ePageParam);
}
PushButtonParamDescriptor* ParamSetDescriptor::definePushButtonParam(const std::string& name) {
    return defineParam<PushButtonParamDescriptor>(name, ePushButtonParam);
}
ParametricParamDescriptor* ParamSetDescriptor::defineParametricParam(const std::string& name) {
    ParametricParamDescriptor* descriptor = defineParam<ParametricParamDescriptor>(name, eParametricParam);
    // The host param handle is fetched only on the first definition; a repeated call gets the
    // existing descriptor whose handle is already set, so paramGetHandle is skipped.
    if (descriptor->_ofxParamHandle == nullptr) {
        OfxParamHandle handle = nullptr;
        // gParamSuite is non-null here because a first definition passed the suite check in
        // defineParam before reaching this point.
        throwSuiteStatusException(
            Private::gParamSuite->paramGetHandle(_paramSetHandle, name.c_str(), &handle, nullptr));
        descriptor->_ofxParamHandle = handle;
    }
    return descriptor;
}

}  // namespace OFX
