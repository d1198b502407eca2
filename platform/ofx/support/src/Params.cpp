// Parameter instances and the parameter set that fetches them.

#include "ofxsParam.h"
#include "ofxsSupportPrivate.h"

namespace OFX {

namespace {

// Returns the host's parameter suite, read from the global on each call rather than cached here,
// so a wrapper below throws the missing-suite exception at the moment it is used if the host never
// supplied the suite.
const OfxParameterSuiteV1& paramSuite() {
    if (Private::gParamSuite == nullptr) throwHostMissingSuiteException(kOfxParameterSuite);
    return *Private::gParamSuite;
}

// Same lazy lookup as paramSuite, but for the parametric suite; only ParametricParam methods go
// through it, so a host lacking it affects only those calls.
const OfxParametricParameterSuiteV1& parametricSuite() {
    if (Private::gParametricParameterSuite == nullptr) throwHostMissingSuiteException(kOfxParametricParameterSuite);
    return *Private::gParametricParameterSuite;
}

// Each status it receives is handed to throwSuiteStatusException unconditionally, so which
// statuses count as errors is decided there; a caller that must treat some status as a normal
// outcome, as getKeyIndex does, has to test it before calling check.
void check(OfxStatus status) { throwSuiteStatusException(status); }

}  // namespace

// ---------------------------------------------------------------------------

Param::Param(const ParamSet* paramSet, const std::string& name, ParamTypeEnum type, OfxParamHandle handle)
    : _paramSet(paramSet), _paramName(name), _paramType(type), _paramHandle(handle) {
    // The constructor asks the host for this parameter's property set at once, so the
    // property-based getters and setters below use _paramProps with no further handle lookup; if
    // the suite is missing or the call fails, construction throws and no Param exists.
    OfxPropertySetHandle props = nullptr;
    check(paramSuite().paramGetPropertySet(handle, &props));
    _paramProps.propSetHandle(props);
}
Param::~Param() = default;

// Labels, hint, script name and parent live in the parameter's property set rather than behind the
// parameter suite, so they take no time argument and return whatever the host currently stores.
std::string Param::getLabel() const { return _paramProps.propGetString(kOfxPropLabel, 0, false); }
// Fills all three labels in one call: the plain label goes through getLabel, while the short and
// long forms are read with the trailing flag set to false.
void Param::getLabels(std::string& label, std::string& shortLabel, std::string& longLabel) const {
    label = getLabel();
    shortLabel = _paramProps.propGetString(kOfxPropShortLabel, 0, false);
    longLabel = _paramProps.propGetString(kOfxPropLongLabel, 0, false);
}
void Param::setLabel(const std::string& label) { _paramProps.propSetString(kOfxPropLabel, label); }
// Mirrors getLabels: the plain label goes through setLabel with the default flag, the short and
// long ones pass false.
void Param::setLabels(const std::string& label, const std::string& shortLabel, const std::string& longLabel) {
    setLabel(label);
    _paramProps.propSetString(kOfxPropShortLabel, shortLabel, false);
    _paramProps.propSetString(kOfxPropLongLabel, longLabel, false);
}
std::string Param::getHint() const { return _paramProps.propGetString(kOfxParamPropHint, 0, false); }
void Param::setHint(const std::string& hint) { _paramProps.propSetString(kOfxParamPropHint, hint, false); }
std::string Param::getScriptName() const { return _paramProps.propGetString(kOfxParamPropScriptName, 0, false); }
// Enabled and secret are int properties; any nonzero value reads back as true, and the setters
// write exactly 1 or 0.
bool Param::getIsEnabled() const { return _paramProps.propGetInt(kOfxParamPropEnabled, 0) != 0; }
void Param::setEnabled(bool enabled) { _paramProps.propSetInt(kOfxParamPropEnabled, enabled ? 1 : 0); }
bool Param::getIsSecret() const { return _paramProps.propGetInt(kOfxParamPropSecret, 0) != 0; }
void Param::setIsSecret(bool secret) { _paramProps.propSetInt(kOfxParamPropSecret, secret ? 1 : 0); }
std::string Param::getParentName() const { return _paramProps.propGetString(kOfxParamPropParent, 0, false); }

// These flag getters read int properties with the trailing flag false and map any nonzero value to
// true, so a stored 2 reads as true.
bool ValueParam::getIsAnimating() const { return _paramProps.propGetInt(kOfxParamPropIsAnimating, 0, false) != 0; }
bool ValueParam::getIsAutoKeying() const { return _paramProps.propGetInt(kOfxParamPropIsAutoKeying, 0, false) != 0; }
bool ValueParam::getIsPersistant() const { return _paramProps.propGetInt(kOfxParamPropPersistant, 0, false) != 0; }
bool ValueParam::getEvaluateOnChange() const {
    return _paramProps.propGetInt(kOfxParamPropEvaluateOnChange, 0, false) != 0;
}
unsigned int ValueParam::getNumKeys() {
    unsigned int n = 0;
    check(paramSuite().paramGetNumKeys(_paramHandle, &n));
    return n;
}
// The sign test comes before the cast to unsigned int; without it an index of -1 would become the
// largest unsigned value and be sent to the host.
double ValueParam::getKeyTime(int nthKey) {
    if (nthKey < 0) throw Exception::Suite(kOfxStatErrBadIndex, "negative key index");
    OfxTime time = 0.0;
    check(paramSuite().paramGetKeyTime(_paramHandle, static_cast<unsigned int>(nthKey), &time));
    return time;
}
// index starts at -1 so that the same -1 is what the caller sees in the case handled just below.
int ValueParam::getKeyIndex(double time, KeySearchEnum searchDir) {
    int index = -1;
    const OfxStatus status = paramSuite().paramGetKeyIndex(_paramHandle, time, static_cast<int>(searchDir), &index);
    if (status == kOfxStatFailed) return -1;  // no key in that direction
    // Any other non-OK status goes to check; on kOfxStatOK the index the host wrote is returned.
    check(status);
    return index;
}
void ValueParam::deleteKeyAtTime(double time) { check(paramSuite().paramDeleteKey(_paramHandle, time)); }
void ValueParam::deleteAllKeys() { check(paramSuite().paramDeleteAllKeys(_paramHandle)); }
// The handle of from is read directly, and dstOffset and frameRange are forwarded to paramCopy
// unchanged, including a null frameRange.
void ValueParam::copyFrom(const ValueParam& from, OfxTime dstOffset, const OfxRangeD* frameRange) {
    check(paramSuite().paramCopy(_paramHandle, from._paramHandle, dstOffset, frameRange));
}

// String
void StringParam::getDefault(std::string& value) const { value = _paramProps.propGetString(kOfxParamPropDefault, 0); }
// The default is a property, so this changes the property set, while setValue below goes through
// the parameter suite and changes the current value.
void StringParam::setDefault(const std::string& value) { _paramProps.propSetString(kOfxParamPropDefault, value); }
// The host writes a pointer to its own text; it is copied into value straight away, and a null
// pointer becomes an empty string instead of being dereferenced.
void StringParam::getValue(std::string& value) {
    const char* text = nullptr;
    check(paramSuite().paramGetValue(_paramHandle, &text));
    value = text ? text : "";
}
// Same copy and null handling as getValue, sampled at time.
void StringParam::getValueAtTime(double time, std::string& value) {
    const char* text = nullptr;
    check(paramSuite().paramGetValueAtTime(_paramHandle, time, &text));
    value = text ? text : "";
}
// Passes the string's own buffer, which stays valid for the duration of the host call.
void StringParam::setValue(const std::string& value) { check(paramSuite().paramSetValue(_paramHandle, value.c_str())); }
void StringParam::setValueAtTime(double time, const std::string& value) {
    check(paramSuite().paramSetValueAtTime(_paramHandle, time, value.c_str()));
}

// Int
int IntParam::getDefault() const { return _paramProps.propGetInt(kOfxParamPropDefault, 0); }
// Default, hard range and display range are int properties; the setters write the values as given,
// min and max in two separate calls.
void IntParam::setDefault(int value) { _paramProps.propSetInt(kOfxParamPropDefault, value); }
// Each range getter fills both outputs from element 0 of its min and max properties.
void IntParam::getRange(int& min, int& max) const {
    min = _paramProps.propGetInt(kOfxParamPropMin, 0);
    max = _paramProps.propGetInt(kOfxParamPropMax, 0);
}
void IntParam::setRange(int min, int max) {
    _paramProps.propSetInt(kOfxParamPropMin, min);
    _paramProps.propSetInt(kOfxParamPropMax, max);
}
void IntParam::getDisplayRange(int& min, int& max) const {
    min = _paramProps.propGetInt(kOfxParamPropDisplayMin, 0);
    max = _paramProps.propGetInt(kOfxParamPropDisplayMax, 0);
}
void IntParam::setDisplayRange(int min, int max) {
    _paramProps.propSetInt(kOfxParamPropDisplayMin, min);
    _paramProps.propSetInt(kOfxParamPropDisplayMax, max);
}
void IntParam::getValue(int& value) { check(paramSuite().paramGetValue(_paramHandle, &value)); }
// Convenience overload: starts from 0 and fills through the reference version, so a failure
// surfaces as the exception from check rather than as a returned 0.
int IntParam::getValue() {
    int v = 0;
    getValue(v);
    return v;
}
void IntParam::getValueAtTime(double time, int& value) {
    check(paramSuite().paramGetValueAtTime(_paramHandle, time, &value));
}
int IntParam::getValueAtTime(double time) {
    int v = 0;
    getValueAtTime(time, v);
    return v;
}
// The suite's value calls are variadic, so the argument type must be the one the host uses for
// this parameter's type, here a plain int.
void IntParam::setValue(int value) { check(paramSuite().paramSetValue(_paramHandle, value)); }
void IntParam::setValueAtTime(double time, int value) {
    check(paramSuite().paramSetValueAtTime(_paramHandle, time, value));
}

// Int2D / Int3D
void Int2DParam::getValue(int& x, int& y) { check(paramSuite().paramGetValue(_paramHandle, &x, &y)); }
// Packs the two reference outputs into one OfxPointI.
OfxPointI Int2DParam::getValue() {
    OfxPointI p{0, 0};
    getValue(p.x, p.y);
    return p;
}
void Int2DParam::getValueAtTime(double time, int& x, int& y) {
    check(paramSuite().paramGetValueAtTime(_paramHandle, time, &x, &y));
}
OfxPointI Int2DParam::getValueAtTime(double time) {
    OfxPointI p{0, 0};
    getValueAtTime(time, p.x, p.y);
    return p;
}
void Int2DParam::setValue(int x, int y) { check(paramSuite().paramSetValue(_paramHandle, x, y)); }
void Int2DParam::setValueAtTime(double time, int x, int y) {
    check(paramSuite().paramSetValueAtTime(_paramHandle, time, x, y));
}
// Int3D has no point-returning overloads; callers use the three reference outputs.
void Int3DParam::getValue(int& x, int& y, int& z) { check(paramSuite().paramGetValue(_paramHandle, &x, &y, &z)); }
void Int3DParam::getValueAtTime(double time, int& x, int& y, int& z) {
    check(paramSuite().paramGetValueAtTime(_paramHandle, time, &x, &y, &z));
}
void Int3DParam::setValue(int x, int y, int z) { check(paramSuite().paramSetValue(_paramHandle, x, y, z)); }
void Int3DParam::setValueAtTime(double time, int x, int y, int z) {
    check(paramSuite().paramSetValueAtTime(_paramHandle, time, x, y, z));
}

// Double
double DoubleParam::getDefault() const { return _paramProps.propGetDouble(kOfxParamPropDefault, 0); }
// Same property-based default and ranges as IntParam, stored as doubles.
void DoubleParam::setDefault(double value) { _paramProps.propSetDouble(kOfxParamPropDefault, value); }
void DoubleParam::getRange(double& min, double& max) const {
    min = _paramProps.propGetDouble(kOfxParamPropMin, 0);
    max = _paramProps.propGetDouble(kOfxParamPropMax, 0);
}
void DoubleParam::setRange(double min, double max) {
    _paramProps.propSetDouble(kOfxParamPropMin, min);
    _paramProps.propSetDouble(kOfxParamPropMax, max);
}
void DoubleParam::getDisplayRange(double& min, double& max) const {
    min = _paramProps.propGetDouble(kOfxParamPropDisplayMin, 0);
    max = _paramProps.propGetDouble(kOfxParamPropDisplayMax, 0);
}
void DoubleParam::setDisplayRange(double min, double max) {
    _paramProps.propSetDouble(kOfxParamPropDisplayMin, min);
    _paramProps.propSetDouble(kOfxParamPropDisplayMax, max);
}
void DoubleParam::getValue(double& value) { check(paramSuite().paramGetValue(_paramHandle, &value)); }
double DoubleParam::getValue() {
    double v = 0.0;
    getValue(v);
    return v;
}
void DoubleParam::getValueAtTime(double time, double& value) {
    check(paramSuite().paramGetValueAtTime(_paramHandle, time, &value));
}
double DoubleParam::getValueAtTime(double time) {
    double v = 0.0;
    getValueAtTime(time, v);
    return v;
}
void DoubleParam::setValue(double value) { check(paramSuite().paramSetValue(_paramHandle, value)); }
void DoubleParam::setValueAtTime(double time, double value) {
    check(paramSuite().paramSetValueAtTime(_paramHandle, time, value));
}
// Asks the host for the derivative of the animated value at time through paramGetDerivative.
double DoubleParam::differentiate(double time) {
    double v = 0.0;
    check(paramSuite().paramGetDerivative(_paramHandle, time, &v));
    return v;
}
// Integral of the value between time1 and time2 through paramGetIntegral; the two times are passed
// in the order given.
double DoubleParam::integrate(double time1, double time2) {
    double v = 0.0;
    check(paramSuite().paramGetIntegral(_paramHandle, time1, time2, &v));
    return v;
}

// Double2D
void Double2DParam::getDefault(double& x, double& y) const {
    // A multi-component default is one property with one element per component: x at index 0, y at
    // index 1.
    x = _paramProps.propGetDouble(kOfxParamPropDefault, 0);
    y = _paramProps.propGetDouble(kOfxParamPropDefault, 1);
}
void Double2DParam::setDefault(double x, double y) {
    // Each component is written at its own index of the same property, so setting (1.5, 2.0)
    // leaves element 0 as 1.5 and element 1 as 2.0.
    _paramProps.propSetDouble(kOfxParamPropDefault, x, 0);
    _paramProps.propSetDouble(kOfxParamPropDefault, y, 1);
}
void Double2DParam::getValue(double& x, double& y) { check(paramSuite().paramGetValue(_paramHandle, &x, &y)); }
OfxPointD Double2DParam::getValue() {
    OfxPointD p{0, 0};
    getValue(p.x, p.y);
    return p;
}
void Double2DParam::getValueAtTime(double time, double& x, double& y) {
    check(paramSuite().paramGetValueAtTime(_paramHandle, time, &x, &y));
}
OfxPointD Double2DParam::getValueAtTime(double time) {
    OfxPointD p{0, 0};
    getValueAtTime(time, p.x, p.y);
    return p;
}
void Double2DParam::setValue(double x, double y) { check(paramSuite().paramSetValue(_paramHandle, x, y)); }
void Double2DParam::setValueAtTime(double time, double x, double y) {
    check(paramSuite().paramSetValueAtTime(_paramHandle, time, x, y));
}

// Double3D
void Double3DParam::getDefault(double& x, double& y, double& z) const {
    // Three components map to indices 0, 1 and 2 of the default property.
    x = _paramProps.propGetDouble(kOfxParamPropDefault, 0);
    y = _paramProps.propGetDouble(kOfxParamPropDefault, 1);
    z = _paramProps.propGetDouble(kOfxParamPropDefault, 2);
}
void Double3DParam::setDefault(double x, double y, double z) {
    _paramProps.propSetDouble(kOfxParamPropDefault, x, 0);
    _paramProps.propSetDouble(kOfxParamPropDefault, y, 1);
    _paramProps.propSetDouble(kOfxParamPropDefault, z, 2);
}
void Double3DParam::getValue(double& x, double& y, double& z) {
    check(paramSuite().paramGetValue(_paramHandle, &x, &y, &z));
}
void Double3DParam::getValueAtTime(double time, double& x, double& y, double& z) {
    check(paramSuite().paramGetValueAtTime(_paramHandle, time, &x, &y, &z));
}
void Double3DParam::setValue(double x, double y, double z) { check(paramSuite().paramSetValue(_paramHandle, x, y, z)); }
void Double3DParam::setValueAtTime(double time, double x, double y, double z) {
    check(paramSuite().paramSetValueAtTime(_paramHandle, time, x, y, z));
}

// RGB / RGBA
void RGBParam::getDefault(double& r, double& g, double& b) const {
    // Colour defaults use the same layout: red, green and blue at indices 0 to 2.
    r = _paramProps.propGetDouble(kOfxParamPropDefault, 0);
    g = _paramProps.propGetDouble(kOfxParamPropDefault, 1);
    b = _paramProps.propGetDouble(kOfxParamPropDefault, 2);
}
void RGBParam::setDefault(double r, double g, double b) {
    _paramProps.propSetDouble(kOfxParamPropDefault, r, 0);
    _paramProps.propSetDouble(kOfxParamPropDefault, g, 1);
    _paramProps.propSetDouble(kOfxParamPropDefault, b, 2);
}
void RGBParam::getValue(double& r, double& g, double& b) {
    check(paramSuite().paramGetValue(_paramHandle, &r, &g, &b));
}
void RGBParam::getValueAtTime(double time, double& r, double& g, double& b) {
    check(paramSuite().paramGetValueAtTime(_paramHandle, time, &r, &g, &b));
}
void RGBParam::setValue(double r, double g, double b) { check(paramSuite().paramSetValue(_paramHandle, r, g, b)); }
void RGBParam::setValueAtTime(double time, double r, double g, double b) {
    check(paramSuite().paramSetValueAtTime(_paramHandle, time, r, g, b));
}
// RGBA adds alpha at index 3, so its default property has four elements.
void RGBAParam::getDefault(double& r, double& g, double& b, double& a) const {
    r = _paramProps.propGetDouble(kOfxParamPropDefault, 0);
    g = _paramProps.propGetDouble(kOfxParamPropDefault, 1);
    b = _paramProps.propGetDouble(kOfxParamPropDefault, 2);
    a = _paramProps.propGetDouble(kOfxParamPropDefault, 3);
}
void RGBAParam::setDefault(double r, double g, double b, double a) {
    _paramProps.propSetDouble(kOfxParamPropDefault, r, 0);
    _paramProps.propSetDouble(kOfxParamPropDefault, g, 1);
    _paramProps.propSetDouble(kOfxParamPropDefault, b, 2);
    _paramProps.propSetDouble(kOfxParamPropDefault, a, 3);
}
void RGBAParam::getValue(double& r, double& g, double& b, double& a) {
    check(paramSuite().paramGetValue(_paramHandle, &r, &g, &b, &a));
}
void RGBAParam::getValueAtTime(double time, double& r, double& g, double& b, double& a) {
    check(paramSuite().paramGetValueAtTime(_paramHandle, time, &r, &g, &b, &a));
}
void RGBAParam::setValue(double r, double g, double b, double a) {
    check(paramSuite().paramSetValue(_paramHandle, r, g, b, a));
}
void RGBAParam::setValueAtTime(double time, double r, double g, double b, double a) {
    check(paramSuite().paramSetValueAtTime(_paramHandle, time, r, g, b, a));
}

// Boolean (an int on the wire)
bool BooleanParam::getDefault() const { return _paramProps.propGetInt(kOfxParamPropDefault, 0) != 0; }
// Written as 1 or 0 because the host stores the boolean as an int.
void BooleanParam::setDefault(bool value) { _paramProps.propSetInt(kOfxParamPropDefault, value ? 1 : 0); }
// The host fills an int, not a bool, because the variadic call needs the host's own type; any
// nonzero result, such as 2, then becomes true.
void BooleanParam::getValue(bool& value) {
    int v = 0;
    check(paramSuite().paramGetValue(_paramHandle, &v));
    value = v != 0;
}
bool BooleanParam::getValue() {
    bool v = false;
    getValue(v);
    return v;
}
void BooleanParam::getValueAtTime(double time, bool& value) {
    int v = 0;
    check(paramSuite().paramGetValueAtTime(_paramHandle, time, &v));
    value = v != 0;
}
bool BooleanParam::getValueAtTime(double time) {
    bool v = false;
    getValueAtTime(time, v);
    return v;
}
// Sends an int 1 or 0, matching the int the getters read back.
void BooleanParam::setValue(bool value) { check(paramSuite().paramSetValue(_paramHandle, value ? 1 : 0)); }
void BooleanParam::setValueAtTime(double time, bool value) {
    check(paramSuite().paramSetValueAtTime(_paramHandle, time, value ? 1 : 0));
}

// Choice
int ChoiceParam::getDefault() const { return _paramProps.propGetInt(kOfxParamPropDefault, 0); }
void ChoiceParam::setDefault(int value) { _paramProps.propSetInt(kOfxParamPropDefault, value); }
// The option count is the dimension of the choice-option property, so it grows as options are
// appended.
int ChoiceParam::getNOptions() { return _paramProps.propGetDimension(kOfxParamPropChoiceOption); }
// Appends by writing at the index equal to the current count: with options at 0, 1 and 2 the new
// one lands at 3; the label argument is not used.
void ChoiceParam::appendOption(const std::string& option, const std::string& /*label*/) {
    const int index = getNOptions();
    _paramProps.propSetString(kOfxParamPropChoiceOption, option, index);
}
// Overwrites the option string at index; existing options run from 0 to getNOptions() - 1.
void ChoiceParam::setOption(int index, const std::string& option) {
    _paramProps.propSetString(kOfxParamPropChoiceOption, option, index);
}
void ChoiceParam::getOption(int index, std::string& option) {
    option = _paramProps.propGetString(kOfxParamPropChoiceOption, index);
}
// Hands the option property to propReset; appendOption afterwards counts from whatever dimension
// the reset leaves.
void ChoiceParam::resetOptions() { _paramProps.propReset(kOfxParamPropChoiceOption); }
// The value is an option index fetched as an int through the parameter suite.
void ChoiceParam::getValue(int& value) { check(paramSuite().paramGetValue(_paramHandle, &value)); }
int ChoiceParam::getValue() {
    int v = 0;
    getValue(v);
    return v;
}
void ChoiceParam::getValueAtTime(double time, int& value) {
    check(paramSuite().paramGetValueAtTime(_paramHandle, time, &value));
}
int ChoiceParam::getValueAtTime(double time) {
    int v = 0;
    getValueAtTime(time, v);
    return v;
}
void ChoiceParam::setValue(int value) { check(paramSuite().paramSetValue(_paramHandle, value)); }
void ChoiceParam::setValueAtTime(double time, int value) {
    check(paramSuite().paramSetValueAtTime(_paramHandle, time, value));
}

// Open state of the group, read from an int property; nonzero reads as open.
bool GroupParam::getIsOpen() const { return _paramProps.propGetInt(kOfxParamPropGroupOpen, 0, false) != 0; }

// Parametric
double ParametricParam::getValue(int curveIndex, OfxTime time, double parametricPosition) {
    // Samples curve curveIndex at parametricPosition as animated at time; curves are addressed by
    // index, not by name.
    double v = 0.0;
    check(parametricSuite().parametricParamGetValue(_paramHandle, curveIndex, time, parametricPosition, &v));
    return v;
}
// Point count for one curve at one time; it bounds nthCtl for getNthControlPoint and
// setNthControlPoint.
int ParametricParam::getNControlPoints(int curveIndex, OfxTime time) {
    int n = 0;
    check(parametricSuite().parametricParamGetNControlPoints(_paramHandle, curveIndex, time, &n));
    return n;
}
std::pair<double, double> ParametricParam::getNthControlPoint(int curveIndex, OfxTime time, int nthCtl) {
    // first receives the point's key and second its value, the same order in which
    // setNthControlPoint takes them.
    std::pair<double, double> point{0.0, 0.0};
    check(parametricSuite().parametricParamGetNthControlPoint(_paramHandle, curveIndex, time, nthCtl, &point.first,
                                                              &point.second));
    return point;
}
// Replaces point nthCtl on the curve at time; addKey is forwarded unchanged.
void ParametricParam::setNthControlPoint(int curveIndex, OfxTime time, int nthCtl, double key, double value,
                                         bool addKey) {
    check(parametricSuite().parametricParamSetNthControlPoint(_paramHandle, curveIndex, time, nthCtl, key, value,
                                                              addKey));
}
// Inserts a point with the given key and value without naming an index, unlike setNthControlPoint.
void ParametricParam::addControlPoint(int curveIndex, OfxTime time, double key, double value, bool addKey) {
    check(parametricSuite().parametricParamAddControlPoint(_paramHandle, curveIndex, time, key, value, addKey));
}
// Removes a single point by index; unlike the getters this takes no time argument.
void ParametricParam::deleteControlPoint(int curveIndex, int nthCtl) {
    check(parametricSuite().parametricParamDeleteControlPoint(_paramHandle, curveIndex, nthCtl));
}
// This one-argument overload removes all control points of the curve through
// parametricParamDeleteAllControlPoints.
void ParametricParam::deleteControlPoint(int curveIndex) {
    check(parametricSuite().parametricParamDeleteAllControlPoints(_paramHandle, curveIndex));
}

// ---------------------------------------------------------------------------

ParamSet::ParamSet() = default;
// ParamSet owns each Param it creates through the unique_ptr values in _fetchedParams, so
// destroying the set destroys them and invalidates every pointer the fetch methods returned.
ParamSet::~ParamSet() = default;

// Checks the cache first under the lock, then releases it before asking the host, so the host call
// runs without holding _mutex.
bool ParamSet::paramExists(const std::string& name) const {
    {
        std::lock_guard<std::mutex> lock(_mutex);
        if (_fetchedParams.count(name)) return true;
    }
    // Unlike paramSuite(), a missing suite or set handle gives false here instead of an exception,
    // so this answers false where getParam would throw.
    if (Private::gParamSuite == nullptr || _paramSetHandle == nullptr) return false;
    OfxParamHandle handle = nullptr;
    // Passes nullptr for the property-set output because only the handle matters; a name counts as
    // present only on kOfxStatOK with a non-null handle, and a positive answer does not add it to
    // the cache.
    return Private::gParamSuite->paramGetHandle(_paramSetHandle, name.c_str(), &handle, nullptr) == kOfxStatOK &&
           handle != nullptr;
}

// Reads the type from the host each time, even for a parameter already in the cache, and creates
// no Param.
ParamTypeEnum ParamSet::getParamType(const std::string& name) const {
    if (_paramSetHandle == nullptr) throw Exception::Suite(kOfxStatErrBadHandle, "no parameter set");
    OfxParamHandle handle = nullptr;
    OfxPropertySetHandle props = nullptr;
    // An unknown name or failing lookup throws through check here.
    check(paramSuite().paramGetHandle(_paramSetHandle, name.c_str(), &handle, &props));
    // If no property set came back with the handle, it is fetched through the handle.
    if (props == nullptr) check(paramSuite().paramGetPropertySet(handle, &props));
    // The type string in element 0 of kOfxParamPropType is mapped to ParamTypeEnum.
    return mapParamTypeStringToEnum(PropertySet(props).propGetString(kOfxParamPropType, 0));
}

// Builds the wrapper class matching type; each case passes this set, the name, type and handle to
// a constructor that fetches the property set at once.
std::unique_ptr<Param> ParamSet::makeParam(const std::string& name, ParamTypeEnum type, OfxParamHandle handle) {
    switch (type) {
        case eStringParam:
            return std::make_unique<StringParam>(this, name, type, handle);
        case eIntParam:
            return std::make_unique<IntParam>(this, name, type, handle);
        case eInt2DParam:
            return std::make_unique<Int2DParam>(this, name, type, handle);
        case eInt3DParam:
            return std::make_unique<Int3DParam>(this, name, type, handle);
        case eDoubleParam:
            return std::make_unique<DoubleParam>(this, name, type, handle);
        case eDouble2DParam:
            return std::make_unique<Double2DParam>(this, name, type, handle);
        case eDouble3DParam:
            return std::make_unique<Double3DParam>(this, name, type, handle);
        case eRGBParam:
            return std::make_unique<RGBParam>(this, name, type, handle);
        case eRGBAParam:
            return std::make_unique<RGBAParam>(this, name, type, handle);
        case eBooleanParam:
            return std::make_unique<BooleanParam>(this, name, type, handle);
        case eChoiceParam:
            return std::make_unique<ChoiceParam>(this, name, type, handle);
        case eGroupParam:
            return std::make_unique<GroupParam>(this, name, type, handle);
        case ePageParam:
            return std::make_unique<PageParam>(this, name, type, handle);
        case ePushButtonParam:
            return std::make_unique<PushButtonParam>(this, name, type, handle);
        case eParametricParam:
            return std::make_unique<ParametricParam>(this, name, type, handle);
        default:
            // Any type without a case gets a plain Param; fetchParam is only called with types
            // that have one.
            return std::make_unique<Param>(this, name, type, handle);
    }
}

// Shared body of the typed fetchers: getParam returns the cached or newly made Param, and the type
// recorded when it was made must equal the requested one before the cast.
template <class T>
T* ParamSet::fetchParam(const std::string& name, ParamTypeEnum type) {
    Param* param = getParam(name);
    // A mismatch throws TypeRequest naming both types, for example when a double parameter's name
    // is passed to fetchIntParam.
    if (param->getType() != type)
        throw Exception::TypeRequest("parameter '" + name + "' is a " + mapParamTypeEnumToString(param->getType()) +
                                     ", not a " + mapParamTypeEnumToString(type));
    // The static_cast is correct only because makeParam creates a T for exactly this type, which
    // the test above ensures.
    return static_cast<T*>(param);
}

// The lock is held for the whole lookup, host calls included, so two threads fetching the same new
// name create only one Param.
Param* ParamSet::getParam(const std::string& name) {
    std::lock_guard<std::mutex> lock(_mutex);
    auto it = _fetchedParams.find(name);
    // Repeat fetches of a name return the same object.
    if (it != _fetchedParams.end()) return it->second.get();
    if (_paramSetHandle == nullptr) throw Exception::Suite(kOfxStatErrBadHandle, "no parameter set");
    OfxParamHandle handle = nullptr;
    OfxPropertySetHandle props = nullptr;
    const OfxStatus status = paramSuite().paramGetHandle(_paramSetHandle, name.c_str(), &handle, &props);
    // kOfxStatOK with a null handle is still treated as an error and reported as
    // kOfxStatErrBadHandle; any other status is passed on as it came.
    if (status != kOfxStatOK || handle == nullptr)
        throw Exception::Suite(status == kOfxStatOK ? kOfxStatErrBadHandle : status,
                               "no parameter named '" + name + "'");
    if (props == nullptr) check(paramSuite().paramGetPropertySet(handle, &props));
    // The wrapper class follows the type string the host reports, not the type a caller may later
    // ask for.
    const ParamTypeEnum type = mapParamTypeStringToEnum(PropertySet(props).propGetString(kOfxParamPropType, 0));
    std::unique_ptr<Param> param = makeParam(name, type, handle);
    // The raw pointer is taken before the unique_ptr moves into the map; the object itself does
    // not move, so result stays valid while the entry lives.
    Param* result = param.get();
    _fetchedParams[name] = std::move(param);
    return result;
}

// Each typed fetcher is one instance of fetchParam with its matching enum; a new parameter type
// needs both a fetcher and a case in makeParam, or the cast in fetchParam would target a plain
// Param.
StringParam* ParamSet::fetchStringParam(const std::string& name) { return fetchParam<StringParam>(name, eStringParam); }
IntParam* ParamSet::fetchIntParam(const std::string& name) { return fetchParam<IntParam>(name, eIntParam); }
Int2DParam* ParamSet::fetchInt2DParam(const std::string& name) { return fetchParam<Int2DParam>(name, eInt2DParam); }
Int3DParam* ParamSet::fetchInt3DParam(const std::string& name) { return fetchParam<Int3DParam>(name, eInt3DParam); }
DoubleParam* ParamSet::fetchDoubleParam(const std::string& name) { return fetchParam<DoubleParam>(name, eDoubleParam); }
Double2DParam* ParamSet::fetchDouble2DParam(const std::string& name) {
    return fetchParam<Double2DParam>(name, eDouble2DParam);
}
Double3DParam* ParamSet::fetchDouble3DParam(const std::string& name) {
    return fetchParam<Double3DParam>(name, eDouble3DParam);
}
RGBParam* ParamSet::fetchRGBParam(const std::string& name) { return fetchParam<RGBParam>(name, eRGBParam); }
RGBAParam* ParamSet::fetchRGBAParam(const std::string& name) { return fetchParam<RGBAParam>(name, eRGBAParam); }
BooleanParam* ParamSet::fetchBooleanParam(const std::string& name) {
    return fetchParam<BooleanParam>(name, eBooleanParam);
}
ChoiceParam* ParamSet::fetchChoiceParam(const std::string& name) { return fetchParam<ChoiceParam>(name, eChoiceParam); }
GroupParam* ParamSet::fetchGroupParam(const std::string& name) { return fetchParam<GroupParam>(name, eGroupParam); }
PageParam* ParamSet::fetchPageParam(const std::string& name) { return fetchParam<PageParam>(name, ePageParam); }
PushButtonParam* ParamSet::fetchPushButtonParam(const std::string& name) {
    return fetchParam<PushButtonParam>(name, ePushButtonParam);
}
ParametricParam* ParamSet::fetchParametricParam(const std::string& name) {
    return fetchParam<ParametricParam>(name, eParametricParam);
}

// Opens a named edit block on the whole set; pair each call with endEditBlock.
void ParamSet::beginEditBlock(const std::string& name) {
    check(paramSuite().paramEditBegin(_paramSetHandle, name.c_str()));
}
// Closes the block opened by beginEditBlock and takes no name.
void ParamSet::endEditBlock() { check(paramSuite().paramEditEnd(_paramSetHandle)); }

}  // namespace OFX
