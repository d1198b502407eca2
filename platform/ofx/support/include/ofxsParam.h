/*
 * Declares the two sides of the parameter API: descriptor classes that an effect fills in while it
 * describes itself, and instance classes that it reads and writes while it runs. Each side has a
 * class hierarchy rooted in a base that holds the name, the ParamTypeEnum kind and a property set.
 * Each side also has a set class that hands out objects by name. ParamSetDescriptor and ParamSet
 * each keep what they create in a name-keyed map of unique_ptr behind their own mutex, so callers
 * only borrow raw pointers. Both sets start with a null host param set handle that only a derived
 * class can store.
 */
#ifndef OFXS_PARAM_H
#define OFXS_PARAM_H

// Parameters: descriptors used at describe time, the parameter set
// descriptor that defines them, parameter instances and the parameter set
// that fetches them.
//
// Defining a parameter whose name is already defined returns the existing
// descriptor when the kind matches and throws Exception::TypeRequest when it
// does not. Fetching returns one stable object per name for the lifetime of
// the set; asking for the wrong kind throws Exception::TypeRequest, and a
// name the host does not know throws Exception::Suite.

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "ofxsCore.h"

namespace OFX {

// One value per parameter kind, stored in every descriptor and instance. eDummyParam is both the
// answer for an unrecognised type string and the kind of the page skip placeholders.
enum ParamTypeEnum {
    eDummyParam,
    eStringParam,
    eIntParam,
    eInt2DParam,
    eInt3DParam,
    eDoubleParam,
    eDouble2DParam,
    eDouble3DParam,
    eRGBParam,
    eRGBAParam,
    eBooleanParam,
    eChoiceParam,
    eStrChoiceParam,
    eCustomParam,
    eGroupParam,
    ePageParam,
    ePushButtonParam,
    eParametricParam
};

enum CacheInvalidationEnum { eCacheInvalidateValueChange, eCacheInvalidateValueChangeToEnd, eCacheInvalidateValueAll };

// Taken by BaseDoubleParamDescriptor::setDoubleType, so it applies to the single, 2D and 3D double
// descriptors. It does not apply to RGB or RGBA, which derive from ValueParamDescriptor directly.
enum DoubleTypeEnum {
    eDoubleTypePlain,
    eDoubleTypeAngle,
    eDoubleTypeScale,
    eDoubleTypeTime,
    eDoubleTypeAbsoluteTime,
    eDoubleTypeX,
    eDoubleTypeXAbsolute,
    eDoubleTypeY,
    eDoubleTypeYAbsolute,
    eDoubleTypeXY,
    eDoubleTypeXYAbsolute,
    eDoubleTypeNormalisedX,
    eDoubleTypeNormalisedY,
    eDoubleTypeNormalisedXAbsolute,
    eDoubleTypeNormalisedYAbsolute,
    eDoubleTypeNormalisedXY,
    eDoubleTypeNormalisedXYAbsolute
};

// Taken by setDefaultCoordinateSystem on the same double base class.
enum CoordinateSystemEnum { eCoordinatesCanonical, eCoordinatesNormalised };

// Taken by StringParamDescriptor::setStringType.
enum StringTypeEnum {
    eStringTypeSingleLine,
    eStringTypeMultiLine,
    eStringTypeFilePath,
    eStringTypeDirectoryPath,
    eStringTypeLabel,
    eStringTypeRichTextFormat
};

// The explicit values -1, 0 and 1 fix the numbers that ValueParam::getKeyIndex receives for a
// backward, nearest and forward search.
enum KeySearchEnum { eKeySearchBackwards = -1, eKeySearchNear = 0, eKeySearchForwards = 1 };

// The API's type string of a parameter kind, and back (eDummyParam for an
// unknown string).
const char* mapParamTypeEnumToString(ParamTypeEnum type);
ParamTypeEnum mapParamTypeStringToEnum(const std::string& type);

// Declared ahead because ParamDescriptor::setParent takes a group descriptor by reference before
// the group class is defined.
class GroupParamDescriptor;
class PageParamDescriptor;
class ParamSetDescriptor;

// ---------------------------------------------------------------------------
// Descriptors

class ParamDescriptor {
  public:
    // props is the host's property set for this parameter; DummyParamDescriptor passes null here.
    ParamDescriptor(const std::string& name, ParamTypeEnum type, OfxPropertySetHandle props);
    // Virtual because ParamSetDescriptor destroys descriptors of every kind through
    // unique_ptr<ParamDescriptor>.
    virtual ~ParamDescriptor();

    const std::string& getName() const { return _paramName; }
    ParamTypeEnum getType() const { return _paramType; }
    // Returns a non-const reference, so callers can write properties that have no setter in these
    // classes.
    PropertySet& getPropertySet() { return _paramProps; }

    void setLabel(const std::string& label);
    void setShortLabel(const std::string& label);
    void setLongLabel(const std::string& label);
    void setLabels(const std::string& label, const std::string& shortLabel, const std::string& longLabel);
    void setScriptName(const std::string& name);
    void setHint(const std::string& hint);
    void setIsSecret(bool secret);
    void setEnabled(bool enabled);
    // Takes the group descriptor object itself rather than its name.
    void setParent(const GroupParamDescriptor& group);
    void setDataPtr(void* ptr);

  protected:
    std::string _paramName;
    ParamTypeEnum _paramType;
    PropertySet _paramProps;
};

// Parameters that hold a value.
class ValueParamDescriptor : public ParamDescriptor {
  public:
    using ParamDescriptor::ParamDescriptor;
    void setAnimates(bool animates);
    void setIsPersistant(bool persistent);
    // A second spelling that only forwards to setIsPersistant, so the two names always have the
    // same effect.
    void setIsPersistent(bool persistent) { setIsPersistant(persistent); }
    void setEvaluateOnChange(bool evaluate);
    void setCanUndo(bool canUndo);
    void setCacheInvalidation(CacheInvalidationEnum invalidation);
};

class StringParamDescriptor : public ValueParamDescriptor {
  public:
    using ValueParamDescriptor::ValueParamDescriptor;
    void setDefault(const std::string& value);
    void setStringType(StringTypeEnum type);
    void setFilePathExists(bool exists);
};

class IntParamDescriptor : public ValueParamDescriptor {
  public:
    using ValueParamDescriptor::ValueParamDescriptor;
    void setDefault(int value);
    void setRange(int min, int max);
    // Sets the range a host's slider shows, which is separate from the value limits set by
    // setRange.
    void setDisplayRange(int min, int max);
};

class Int2DParamDescriptor : public ValueParamDescriptor {
  public:
    using ValueParamDescriptor::ValueParamDescriptor;
    void setDefault(int x, int y);
    // All minima come first, then all maxima: (minX, minY, maxX, maxY), not a min and max pair per
    // dimension.
    void setRange(int minX, int minY, int maxX, int maxY);
    void setDisplayRange(int minX, int minY, int maxX, int maxY);
    void setDimensionLabels(const std::string& x, const std::string& y);
};

class Int3DParamDescriptor : public ValueParamDescriptor {
  public:
    using ValueParamDescriptor::ValueParamDescriptor;
    void setDefault(int x, int y, int z);
    // Same order as the 2D form: the three minima, then the three maxima.
    void setRange(int minX, int minY, int minZ, int maxX, int maxY, int maxZ);
    void setDisplayRange(int minX, int minY, int minZ, int maxX, int maxY, int maxZ);
    void setDimensionLabels(const std::string& x, const std::string& y, const std::string& z);
};

// Shared base of the single, 2D and 3D double descriptors; the colour descriptors do not derive
// from it.
class BaseDoubleParamDescriptor : public ValueParamDescriptor {
  public:
    using ValueParamDescriptor::ValueParamDescriptor;
    void setDoubleType(DoubleTypeEnum type);
    void setDefaultCoordinateSystem(CoordinateSystemEnum system);
    void setIncrement(double increment);
    void setDigits(int digits);
};

class DoubleParamDescriptor : public BaseDoubleParamDescriptor {
  public:
    using BaseDoubleParamDescriptor::BaseDoubleParamDescriptor;
    void setDefault(double value);
    void setRange(double min, double max);
    void setDisplayRange(double min, double max);
    void setShowTimeMarker(bool show);
};

class Double2DParamDescriptor : public BaseDoubleParamDescriptor {
  public:
    using BaseDoubleParamDescriptor::BaseDoubleParamDescriptor;
    void setDefault(double x, double y);
    void setRange(double minX, double minY, double maxX, double maxY);
    void setDisplayRange(double minX, double minY, double maxX, double maxY);
    void setDimensionLabels(const std::string& x, const std::string& y);
    void setUseHostOverlayHandle(bool use);
};

class Double3DParamDescriptor : public BaseDoubleParamDescriptor {
  public:
    using BaseDoubleParamDescriptor::BaseDoubleParamDescriptor;
    void setDefault(double x, double y, double z);
    void setRange(double minX, double minY, double minZ, double maxX, double maxY, double maxZ);
    void setDisplayRange(double minX, double minY, double minZ, double maxX, double maxY, double maxZ);
    void setDimensionLabels(const std::string& x, const std::string& y, const std::string& z);
};

// Derives from ValueParamDescriptor directly, so colour descriptors have no double type, increment
// or digits setters.
class RGBParamDescriptor : public ValueParamDescriptor {
  public:
    using ValueParamDescriptor::ValueParamDescriptor;
    void setDefault(double r, double g, double b);
    // Takes the minima for r, g and b first, then the maxima; RGBA below adds alpha at the end of
    // each half.
    void setRange(double minR, double minG, double minB, double maxR, double maxG, double maxB);
    void setDisplayRange(double minR, double minG, double minB, double maxR, double maxG, double maxB);
};

class RGBAParamDescriptor : public ValueParamDescriptor {
  public:
    using ValueParamDescriptor::ValueParamDescriptor;
    void setDefault(double r, double g, double b, double a);
    void setRange(double minR, double minG, double minB, double minA, double maxR, double maxG, double maxB,
                  double maxA);
    void setDisplayRange(double minR, double minG, double minB, double minA, double maxR, double maxG, double maxB,
                         double maxA);
};

class BooleanParamDescriptor : public ValueParamDescriptor {
  public:
    using ValueParamDescriptor::ValueParamDescriptor;
    void setDefault(bool value);
};

class ChoiceParamDescriptor : public ValueParamDescriptor {
  public:
    using ValueParamDescriptor::ValueParamDescriptor;
    // The default is an option index, counted in the order appendOption added the options.
    void setDefault(int index);
    // Appends an option; label becomes its hint where hosts show one.
    void appendOption(const std::string& option, const std::string& label = std::string());
    int getNOptions();
    void resetOptions();
};

// Derives from ParamDescriptor, not ValueParamDescriptor, so a button has no default, animation or
// persistence setters.
class PushButtonParamDescriptor : public ParamDescriptor {
  public:
    using ParamDescriptor::ParamDescriptor;
};

class GroupParamDescriptor : public ParamDescriptor {
  public:
    using ParamDescriptor::ParamDescriptor;
    void setOpen(bool open);
};

// Placeholder descriptors that stand for the row and column skips of a page.
class DummyParamDescriptor : public ParamDescriptor {
  public:
    // explicit stops a bare string from turning into a dummy descriptor where a ParamDescriptor
    // reference is expected. The property handle passed on is null.
    explicit DummyParamDescriptor(const std::string& name) : ParamDescriptor(name, eDummyParam, nullptr) {}
};

class PageParamDescriptor : public ParamDescriptor {
  public:
    using ParamDescriptor::ParamDescriptor;
    // Appends a parameter (or gSkipRow / gSkipColumn) to the page's children.
    void addChild(const ParamDescriptor& param);

    // Static, so one object of each serves every page of every effect.
    static DummyParamDescriptor gSkipRow;
    static DummyParamDescriptor gSkipColumn;

  private:
    int _nChildren = 0;
};

// Derives from ParamDescriptor, so it declares its own setAnimates and setCanUndo instead of
// inheriting ValueParamDescriptor's.
class ParametricParamDescriptor : public ParamDescriptor {
  public:
    using ParamDescriptor::ParamDescriptor;
    void setDimension(int dimension);
    void setRange(double min, double max);
    // The label comes first here, while setUIColour takes the curve index first.
    void setDimensionLabel(const std::string& label, int curveIndex);
    void setUIColour(int curveIndex, const OfxRGBColourD& colour);
    void setAnimates(bool animates);
    void setCanUndo(bool canUndo);
    // Adds a control point to a curve's default; needs the parametric suite.
    void addControlPoint(int curveIndex, OfxTime time, double key, double value, bool addKey);
    void setIdentity(int curveIndex);
    void setIdentity();

  private:
    // Friend access is the only way to write the private _ofxParamHandle, which has no setter.
    friend class ParamSetDescriptor;
    // Host handle of this parameter, null until ParamSetDescriptor fills it in. No other
    // descriptor class keeps a param handle of its own.
    OfxParamHandle _ofxParamHandle = nullptr;
};

// The set of parameters of an effect descriptor.
class ParamSetDescriptor {
  public:
    ParamSetDescriptor();
    // Destroying the set destroys every descriptor in its map, so pointers returned by the define
    // calls must not outlive it.
    virtual ~ParamSetDescriptor();
    // Copying is deleted because the map owns its descriptors through unique_ptr and a mutex
    // cannot be copied.
    ParamSetDescriptor(const ParamSetDescriptor&) = delete;
    ParamSetDescriptor& operator=(const ParamSetDescriptor&) = delete;

    // The descriptor defined under name, or null.
    ParamDescriptor* getParamDescriptor(const std::string& name) const;
    // Looks only at descriptors this set has defined, through getParamDescriptor.
    bool paramExists(const std::string& name) const { return getParamDescriptor(name) != nullptr; }

    // Each define call returns the descriptor as its own class. The set keeps ownership, so
    // callers never delete the pointer.
    StringParamDescriptor* defineStringParam(const std::string& name);
    IntParamDescriptor* defineIntParam(const std::string& name);
    Int2DParamDescriptor* defineInt2DParam(const std::string& name);
    Int3DParamDescriptor* defineInt3DParam(const std::string& name);
    DoubleParamDescriptor* defineDoubleParam(const std::string& name);
    Double2DParamDescriptor* defineDouble2DParam(const std::string& name);
    Double3DParamDescriptor* defineDouble3DParam(const std::string& name);
    RGBParamDescriptor* defineRGBParam(const std::string& name);
    RGBAParamDescriptor* defineRGBAParam(const std::string& name);
    BooleanParamDescriptor* defineBooleanParam(const std::string& name);
    ChoiceParamDescriptor* defineChoiceParam(const std::string& name);
    GroupParamDescriptor* defineGroupParam(const std::string& name);
    PageParamDescriptor* definePageParam(const std::string& name);
    PushButtonParamDescriptor* definePushButtonParam(const std::string& name);
    // The only define call whose descriptor class names ParamSetDescriptor as a friend, which lets
    // the set store the host handle in it.
    ParametricParamDescriptor* defineParametricParam(const std::string& name);

  protected:
    // Protected and the only writer of _paramSetHandle, so only a derived class can attach the set
    // to a host handle.
    void setParamSetHandle(OfxParamSetHandle handle) { _paramSetHandle = handle; }
    OfxParamSetHandle getParamSetHandle() const { return _paramSetHandle; }

  private:
    // Shared body of the typed define calls: T is the class created and returned, and type is the
    // kind recorded for it.
    template <class T>
    T* defineParam(const std::string& name, ParamTypeEnum type);

    OfxParamSetHandle _paramSetHandle = nullptr;
    // Marked mutable so that const members such as getParamDescriptor can lock it.
    mutable std::mutex _mutex;
    // Keyed by name, so a name holds at most one descriptor. Deletion goes through
    // ParamDescriptor's virtual destructor.
    std::map<std::string, std::unique_ptr<ParamDescriptor>> _definedParams;
};

// ---------------------------------------------------------------------------
// Instances

class ParamSet;

class Param {
  public:
    // paramSet points back to the set that created this object and is not owned; handle is the
    // host's handle for the parameter.
    Param(const ParamSet* paramSet, const std::string& name, ParamTypeEnum type, OfxParamHandle handle);
    // Virtual because ParamSet destroys instances of every kind through unique_ptr<Param>.
    virtual ~Param();

    const std::string& getName() const { return _paramName; }
    ParamTypeEnum getType() const { return _paramType; }
    OfxParamHandle getHandle() const { return _paramHandle; }
    // Returns a non-const reference, so callers can read or write properties that have no accessor
    // here.
    PropertySet& getPropertySet() { return _paramProps; }

    std::string getLabel() const;
    void getLabels(std::string& label, std::string& shortLabel, std::string& longLabel) const;
    void setLabel(const std::string& label);
    void setLabels(const std::string& label, const std::string& shortLabel, const std::string& longLabel);
    std::string getHint() const;
    void setHint(const std::string& hint);
    std::string getScriptName() const;
    bool getIsEnabled() const;
    void setEnabled(bool enabled);
    bool getIsSecret() const;
    void setIsSecret(bool secret);
    std::string getParentName() const;

  protected:
    // A const back pointer that is not owned. The set outlives this object because it owns it
    // through its map.
    const ParamSet* _paramSet;
    std::string _paramName;
    ParamTypeEnum _paramType;
    OfxParamHandle _paramHandle;
    PropertySet _paramProps;
};

// Base of every kind that holds a value. Button, group, page and parametric instances derive from
// Param instead and have no key calls.
class ValueParam : public Param {
  public:
    using Param::Param;
    bool getIsAnimating() const;
    bool getIsAutoKeying() const;
    bool getIsPersistant() const;
    bool getEvaluateOnChange() const;
    unsigned int getNumKeys();
    // nthKey runs from 0 to getNumKeys() - 1.
    double getKeyTime(int nthKey);
    // Index of the key at, before or after time; -1 when there is none.
    int getKeyIndex(double time, KeySearchEnum searchDir);
    void deleteKeyAtTime(double time);
    void deleteAllKeys();
    void copyFrom(const ValueParam& from, OfxTime dstOffset, const OfxRangeD* frameRange);
};

class StringParam : public ValueParam {
  public:
    using ValueParam::ValueParam;
    void getDefault(std::string& value) const;
    void setDefault(const std::string& value);
    // String values come back only through an out parameter. IntParam, DoubleParam and some other
    // kinds also offer a form that returns the value.
    void getValue(std::string& value);
    void getValueAtTime(double time, std::string& value);
    void setValue(const std::string& value);
    void setValueAtTime(double time, const std::string& value);
};

class IntParam : public ValueParam {
  public:
    using ValueParam::ValueParam;
    int getDefault() const;
    void setDefault(int value);
    void getRange(int& min, int& max) const;
    void setRange(int min, int max);
    void getDisplayRange(int& min, int& max) const;
    void setDisplayRange(int min, int max);
    void getValue(int& value);
    int getValue();
    void getValueAtTime(double time, int& value);
    int getValueAtTime(double time);
    void setValue(int value);
    void setValueAtTime(double time, int value);
};

class Int2DParam : public ValueParam {
  public:
    using ValueParam::ValueParam;
    void getValue(int& x, int& y);
    // The returning form of the out-parameter getValue above, with x and y packed in an OfxPointI.
    OfxPointI getValue();
    void getValueAtTime(double time, int& x, int& y);
    OfxPointI getValueAtTime(double time);
    void setValue(int x, int y);
    void setValueAtTime(double time, int x, int y);
};

class Int3DParam : public ValueParam {
  public:
    using ValueParam::ValueParam;
    void getValue(int& x, int& y, int& z);
    void getValueAtTime(double time, int& x, int& y, int& z);
    void setValue(int x, int y, int z);
    void setValueAtTime(double time, int x, int y, int z);
};

class DoubleParam : public ValueParam {
  public:
    using ValueParam::ValueParam;
    double getDefault() const;
    void setDefault(double value);
    void getRange(double& min, double& max) const;
    void setRange(double min, double max);
    void getDisplayRange(double& min, double& max) const;
    void setDisplayRange(double min, double max);
    void getValue(double& value);
    double getValue();
    void getValueAtTime(double time, double& value);
    double getValueAtTime(double time);
    void setValue(double value);
    void setValueAtTime(double time, double value);
    // differentiate and integrate are declared only for this one-dimensional double kind.
    double differentiate(double time);
    double integrate(double time1, double time2);
};

class Double2DParam : public ValueParam {
  public:
    using ValueParam::ValueParam;
    void getDefault(double& x, double& y) const;
    void setDefault(double x, double y);
    void getValue(double& x, double& y);
    OfxPointD getValue();
    void getValueAtTime(double time, double& x, double& y);
    OfxPointD getValueAtTime(double time);
    void setValue(double x, double y);
    void setValueAtTime(double time, double x, double y);
};

class Double3DParam : public ValueParam {
  public:
    using ValueParam::ValueParam;
    void getDefault(double& x, double& y, double& z) const;
    void setDefault(double x, double y, double z);
    void getValue(double& x, double& y, double& z);
    void getValueAtTime(double time, double& x, double& y, double& z);
    void setValue(double x, double y, double z);
    void setValueAtTime(double time, double x, double y, double z);
};

class RGBParam : public ValueParam {
  public:
    using ValueParam::ValueParam;
    void getDefault(double& r, double& g, double& b) const;
    void setDefault(double r, double g, double b);
    void getValue(double& r, double& g, double& b);
    void getValueAtTime(double time, double& r, double& g, double& b);
    void setValue(double r, double g, double b);
    void setValueAtTime(double time, double r, double g, double b);
};

class RGBAParam : public ValueParam {
  public:
    using ValueParam::ValueParam;
    void getDefault(double& r, double& g, double& b, double& a) const;
    void setDefault(double r, double g, double b, double a);
    void getValue(double& r, double& g, double& b, double& a);
    void getValueAtTime(double time, double& r, double& g, double& b, double& a);
    void setValue(double r, double g, double b, double a);
    void setValueAtTime(double time, double r, double g, double b, double a);
};

class BooleanParam : public ValueParam {
  public:
    using ValueParam::ValueParam;
    bool getDefault() const;
    void setDefault(bool value);
    void getValue(bool& value);
    bool getValue();
    void getValueAtTime(double time, bool& value);
    bool getValueAtTime(double time);
    void setValue(bool value);
    void setValueAtTime(double time, bool value);
};

class ChoiceParam : public ValueParam {
  public:
    using ValueParam::ValueParam;
    int getDefault() const;
    void setDefault(int value);
    int getNOptions();
    void appendOption(const std::string& option, const std::string& label = std::string());
    // Option indexes here are the same values that getValue returns and setValue takes.
    void setOption(int index, const std::string& option);
    void getOption(int index, std::string& option);
    void resetOptions();
    void getValue(int& value);
    int getValue();
    void getValueAtTime(double time, int& value);
    int getValueAtTime(double time);
    void setValue(int value);
    void setValueAtTime(double time, int value);
};

// Derives from Param, not ValueParam, so a button instance has no value or key calls.
class PushButtonParam : public Param {
  public:
    using Param::Param;
};

class GroupParam : public Param {
  public:
    using Param::Param;
    bool getIsOpen() const;
};

class PageParam : public Param {
  public:
    using Param::Param;
};

// Derives from Param. Its values are read and written per curve through the calls below rather
// than through ValueParam.
class ParametricParam : public Param {
  public:
    using Param::Param;
    // time picks the frame of the animated curve, and parametricPosition picks the point along the
    // curve's own axis.
    double getValue(int curveIndex, OfxTime time, double parametricPosition);
    int getNControlPoints(int curveIndex, OfxTime time);
    std::pair<double, double> getNthControlPoint(int curveIndex, OfxTime time, int nthCtl);
    void setNthControlPoint(int curveIndex, OfxTime time, int nthCtl, double key, double value, bool addKey);
    void addControlPoint(int curveIndex, OfxTime time, double key, double value, bool addKey);
    void deleteControlPoint(int curveIndex, int nthCtl);
    void deleteControlPoint(int curveIndex);
};

// The parameters of an effect instance.
class ParamSet {
  public:
    ParamSet();
    // Destroys every fetched Param, so pointers from the fetch calls must not outlive the set.
    virtual ~ParamSet();
    // Copying is deleted because the map owns its Param objects through unique_ptr and a mutex
    // cannot be copied.
    ParamSet(const ParamSet&) = delete;
    ParamSet& operator=(const ParamSet&) = delete;

    // Check this first where a name may be absent, since getParamType and the fetch calls throw
    // Exception::Suite for a name the host does not know.
    bool paramExists(const std::string& name) const;
    // Kind of the parameter the host knows under name; throws
    // Exception::Suite when there is none.
    ParamTypeEnum getParamType(const std::string& name) const;
    // The parameter under name as its own kind; throws like the fetch calls.
    Param* getParam(const std::string& name);

    // Each fetch call returns the object as its own class. The set owns it, so callers never
    // delete the pointer.
    StringParam* fetchStringParam(const std::string& name);
    IntParam* fetchIntParam(const std::string& name);
    Int2DParam* fetchInt2DParam(const std::string& name);
    Int3DParam* fetchInt3DParam(const std::string& name);
    DoubleParam* fetchDoubleParam(const std::string& name);
    Double2DParam* fetchDouble2DParam(const std::string& name);
    Double3DParam* fetchDouble3DParam(const std::string& name);
    RGBParam* fetchRGBParam(const std::string& name);
    RGBAParam* fetchRGBAParam(const std::string& name);
    BooleanParam* fetchBooleanParam(const std::string& name);
    ChoiceParam* fetchChoiceParam(const std::string& name);
    GroupParam* fetchGroupParam(const std::string& name);
    PageParam* fetchPageParam(const std::string& name);
    PushButtonParam* fetchPushButtonParam(const std::string& name);
    ParametricParam* fetchParametricParam(const std::string& name);

    // Groups the changes made until endEditBlock into one undoable edit.
    void beginEditBlock(const std::string& name);
    void endEditBlock();

  protected:
    // Protected and the only writer of _paramSetHandle, so only a derived class can attach the set
    // to the host's parameters.
    void setParamSetHandle(OfxParamSetHandle handle) { _paramSetHandle = handle; }
    OfxParamSetHandle getParamSetHandle() const { return _paramSetHandle; }

  private:
    // Shared body of the typed fetch calls: T is the class returned, and type is the kind the
    // parameter must have.
    template <class T>
    T* fetchParam(const std::string& name, ParamTypeEnum type);
    // Builds the Param subclass that matches type around the host handle and hands it back owned
    // by the unique_ptr.
    std::unique_ptr<Param> makeParam(const std::string& name, ParamTypeEnum type, OfxParamHandle handle);

    OfxParamSetHandle _paramSetHandle = nullptr;
    // Marked mutable so that const members such as paramExists and getParamType can lock it.
    mutable std::mutex _mutex;
    // Keyed by name, so each name maps to one Param object. Deletion goes through Param's virtual
    // destructor.
    std::map<std::string, std::unique_ptr<Param>> _fetchedParams;
};

}  // namespace OFX

#endif  // OFXS_PARAM_H
