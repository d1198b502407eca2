// The objects behind the handles a plug-in receives: effects (descriptors
// and instances), their clips, parameter sets and parameters, and fetched
// images.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "host/Animation.h"
#include "host/Image.h"
#include "host/PropertySet.h"

namespace ofxhost {

class Host;
class Instance;
struct EffectObject;
struct ParamSet;

// How a parameter type stores its value.
struct ParamKind {
    int components = 0;    // numeric components (0: none)
    bool integer = false;  // components are integers (int, bool, choice)
    bool text = false;     // a string value (string, custom, string choice)
    bool animatesByDefault = false;
};
ParamKind paramKindOf(const std::string& type);
bool isKnownParamType(const std::string& type);

struct Param {
    Param(ParamSet* owner, std::string name, std::string type);
    ~Param();
    Param(const Param&) = delete;
    Param& operator=(const Param&) = delete;

    PropertySet props{"param"};
    ParamSet* owner;
    std::string name;
    std::string type;
    ParamKind kind;
    std::vector<double> value;                                          // the value without keys
    std::string text;                                                   // string-like value
    AnimationCurve curve;                                               // keys of numeric parameters
    std::vector<std::vector<std::pair<double, double>>> controlPoints;  // parametric curves

    Interpolation interpolation() const;
    // Numeric value at a time (keys when there are any, else the static value).
    std::vector<double> numbersAt(double time) const;
    // Sets the defaults in the properties for a new descriptor of this type.
    void defineDefaults();
    // An instance parameter starts at its descriptor's default.
    void initialiseFromDefault();
};

struct ParamSet {
    explicit ParamSet(EffectObject* effect);
    ~ParamSet();
    ParamSet(const ParamSet&) = delete;
    ParamSet& operator=(const ParamSet&) = delete;

    PropertySet props{"paramSet"};
    EffectObject* effect;
    std::vector<std::unique_ptr<Param>> params;
    // Guards parameter values read and written by the plug-in from renders
    // running at once.
    std::mutex valuesMutex;
    Param* find(const std::string& name) const;
};

struct Clip {
    Clip(EffectObject* effect, std::string name);
    ~Clip();
    Clip(const Clip&) = delete;
    Clip& operator=(const Clip&) = delete;

    PropertySet props{"clip"};
    EffectObject* effect;
    std::string name;
    bool isOutput() const;

    // Bound for a render by the host (instances only).
    std::shared_ptr<ImageBuffer> pixels;  // the bound input, bottom row first
};

enum class EffectRole { PluginDescriptor, ContextDescriptor, Instance };

struct EffectObject {
    EffectObject(EffectRole role, std::string context);
    ~EffectObject();
    EffectObject(const EffectObject&) = delete;
    EffectObject& operator=(const EffectObject&) = delete;

    EffectRole role;
    std::string context;
    PropertySet props{"effect"};
    ParamSet params{this};
    std::vector<std::unique_ptr<Clip>> clips;
    Instance* instance = nullptr;  // set for instances
    Clip* findClip(const std::string& name) const;
    bool isDescriptor() const { return role != EffectRole::Instance; }
};

// Fills the defaults of a fresh clip descriptor.
void defineClipDefaults(PropertySet& props, const std::string& name);
// Fills the defaults of a fresh effect descriptor.
void defineEffectDefaults(PropertySet& props, const std::string& bundlePath);

}  // namespace ofxhost
