/*
 * Builds the host-side objects that stand behind plug-in handles and fills their property sets
 * with defaults that depend on type. Each Param, ParamSet, Clip and EffectObject calls
 * registerHandle in its constructor and unregisterHandle in its destructor, so its handle is
 * registered for as long as the object lives. paramKindOf classifies a parameter's type string
 * once into a ParamKind. That ParamKind then steers defineDefaults (which properties a descriptor
 * gets), initialiseFromDefault (how an instance's value is seeded) and interpolation (how keys are
 * blended). defineClipDefaults and defineEffectDefaults fill fresh clip and effect descriptors in
 * the same define-by-property way.
 */
#include "host/Objects.h"

#include <cfloat>
#include <climits>

#include "host/Handles.h"
#include "ofxGPURender.h"
#include "ofxImageEffect.h"
#include "ofxParam.h"
#include "ofxParametricParam.h"

namespace ofxhost {

// Maps a parameter type to how its value is stored. Any type no branch matches (group, page, push
// button, parametric or an unknown name) keeps the zeroed ParamKind: no components, not integer,
// not text and not animating. Boolean and choice count as one integer component, so their value is
// kept as a number in Param::value and is blended by steps.
ParamKind paramKindOf(const std::string& type) {
    ParamKind k;
    if (type == kOfxParamTypeInteger || type == kOfxParamTypeBoolean || type == kOfxParamTypeChoice) {
        k.components = 1;
        k.integer = true;
        k.animatesByDefault = true;
    } else if (type == kOfxParamTypeDouble) {
        k.components = 1;
        k.animatesByDefault = true;
    } else if (type == kOfxParamTypeDouble2D) {
        k.components = 2;
        k.animatesByDefault = true;
    } else if (type == kOfxParamTypeInteger2D) {
        k.components = 2;
        k.integer = true;
        k.animatesByDefault = true;
    } else if (type == kOfxParamTypeDouble3D || type == kOfxParamTypeRGB) {
        k.components = 3;
        k.animatesByDefault = true;
    } else if (type == kOfxParamTypeInteger3D) {
        k.components = 3;
        k.integer = true;
        k.animatesByDefault = true;
    } else if (type == kOfxParamTypeRGBA) {
        k.components = 4;
        k.animatesByDefault = true;
    } else if (type == kOfxParamTypeString || type == kOfxParamTypeCustom
#ifdef kOfxParamTypeStrChoice
               || type == kOfxParamTypeStrChoice
#endif
    ) {
        // String-like types get no numeric components, so their value lives in Param::text and not
        // in Param::value. The string-choice type is tested only when the OFX headers define its
        // macro.
        k.text = true;
    }
    return k;
}

// Linear scan over the types the host accepts. Unlike paramKindOf it also lists group, page, push
// button and parametric, which are accepted but hold no value of their own. The match is by string
// content, because type is a std::string compared with each C string.
bool isKnownParamType(const std::string& type) {
    static const char* types[] = {
        kOfxParamTypeInteger,   kOfxParamTypeDouble,    kOfxParamTypeBoolean,    kOfxParamTypeChoice,
        kOfxParamTypeRGBA,      kOfxParamTypeRGB,       kOfxParamTypeDouble2D,   kOfxParamTypeInteger2D,
        kOfxParamTypeDouble3D,  kOfxParamTypeInteger3D, kOfxParamTypeString,     kOfxParamTypeCustom,
        kOfxParamTypeGroup,     kOfxParamTypePage,      kOfxParamTypePushButton, kOfxParamTypeParametric,
#ifdef kOfxParamTypeStrChoice
        kOfxParamTypeStrChoice,
#endif
    };
    for (const char* t : types)
        if (type == t) return true;
    return false;
}

// kind is computed from the type string in the body before registerHandle runs, so it is set by
// the time the handle is registered.
Param::Param(ParamSet* o, std::string n, std::string t) : owner(o), name(std::move(n)), type(std::move(t)) {
    kind = paramKindOf(type);
    registerHandle(this, HandleKind::Param);
}

Param::~Param() { unregisterHandle(this); }

// Integer kinds (int, bool, choice and the integer vectors) hold each key's value until the next
// key. Every other kind interpolates linearly, and text kinds report Linear too.
Interpolation Param::interpolation() const { return kind.integer ? Interpolation::Step : Interpolation::Linear; }

// Keys take priority over the static value: with any key the curve is evaluated at time, and
// otherwise value is returned whatever the time. For example, a boolean with value {1} and no keys
// gives {1} from numbersAt(5).
std::vector<double> Param::numbersAt(double time) const {
    if (!curve.empty()) return curve.valueAt(time, interpolation());
    return value;
}

// Defines each property with its starting value in tiers: properties shared by all types, then
// animation and interact properties for every valued type, then per-kind ones. Group, page and
// push button stop after the first tier and parametric after the second. The third argument is
// true only for the identity properties (type, name, parameter type) and the animating and
// auto-keying states. The fourth argument is the dimension, with -1 wherever the list starts
// empty.
void Param::defineDefaults() {
    PropertySet& p = props;
    p.defineString(kOfxPropType, {kOfxTypeParameter}, true, 1);
    p.defineString(kOfxPropName, {name}, true, 1);
    p.defineString(kOfxParamPropType, {type}, true, 1);
    p.defineString(kOfxPropLabel, {name}, false, 1);
    p.defineString(kOfxPropShortLabel, {name}, false, 1);
    p.defineString(kOfxPropLongLabel, {name}, false, 1);
    p.defineInt(kOfxParamPropSecret, {0}, false, 1);
    p.defineString(kOfxParamPropHint, {""}, false, 1);
    p.defineString(kOfxParamPropScriptName, {name}, false, 1);
    p.defineString(kOfxParamPropParent, {""}, false, 1);
    p.defineInt(kOfxParamPropEnabled, {1}, false, 1);
    p.definePointer(kOfxParamPropDataPtr, {nullptr}, false, 1);
    p.defineString("OfxParamPropIcon", {"", ""}, false, 2);

    // Groups and pages hold children, not values, so they get none of the value, animation or
    // interact properties below.
    if (type == kOfxParamTypeGroup) {
        p.defineInt(kOfxParamPropGroupOpen, {1}, false, 1);
        return;
    }
    if (type == kOfxParamTypePage) {
        p.defineString(kOfxParamPropPageChild, {}, false, -1);
        return;
    }
    // A push button has no value, so it ends with the shared properties.
    if (type == kOfxParamTypePushButton) return;

    p.definePointer(kOfxParamPropInteractV1, {nullptr}, false, 1);
    p.defineDouble(kOfxParamPropInteractSize, {0, 0}, false, 2);
    p.defineDouble(kOfxParamPropInteractSizeAspect, {1.0}, false, 1);
    p.defineInt(kOfxParamPropInteractMinimumSize, {10, 10}, false, 2);
    p.defineInt(kOfxParamPropInteractPreferedSize, {10, 10}, false, 2);
    // Numeric kinds get 1 here. Text kinds get 0 because paramKindOf never sets animatesByDefault
    // for them.
    p.defineInt(kOfxParamPropAnimates, {kind.animatesByDefault ? 1 : 0}, false, 1);
    p.defineInt(kOfxParamPropIsAnimating, {0}, true, 1);
    p.defineInt(kOfxParamPropIsAutoKeying, {0}, true, 1);
    p.defineInt(kOfxParamPropPersistant, {1}, false, 1);
    p.defineInt(kOfxParamPropEvaluateOnChange, {1}, false, 1);
    p.defineInt(kOfxParamPropPluginMayWrite, {0}, false, 1);
    p.defineString(kOfxParamPropCacheInvalidation, {kOfxParamInvalidateValueChange}, false, 1);
    p.defineInt(kOfxParamPropCanUndo, {1}, false, 1);

    // Parametric parameters keep their curves in controlPoints rather than in value, so they
    // return before any default, min or max is defined. The range starts at 0 to 1, the dimension
    // at 1, and the UI colour list starts empty.
    if (type == kOfxParamTypeParametric) {
        p.defineInt(kOfxParamPropParametricDimension, {1}, false, 1);
        p.defineDouble(kOfxParamPropParametricUIColour, {}, false, -1);
        p.definePointer(kOfxParamPropParametricInteractBackground, {nullptr}, false, 1);
        p.defineDouble(kOfxParamPropParametricRange, {0.0, 1.0}, false, 2);
        return;
    }

    // n is 0 for text kinds and 1 to 4 for numeric kinds.
    const int n = kind.components;
    // Text kinds get one empty-string default and return before min, max and dimension labels.
    if (kind.text) {
        p.defineString(kOfxParamPropDefault, {""}, false, 1);
        // Only the plain string type gets a string mode and the file-path-exists flag; custom and
        // string choice do not.
        if (type == kOfxParamTypeString) {
            p.defineString(kOfxParamPropStringMode, {kOfxParamStringIsSingleLine}, false, 1);
            p.defineInt(kOfxParamPropStringFilePathExists, {1}, false, 1);
        }
#ifdef kOfxParamTypeStrChoice
        if (type == kOfxParamTypeStrChoice) {
            p.defineString(kOfxParamPropChoiceOption, {}, false, -1);
            p.defineString(kOfxParamPropChoiceEnum, {}, false, -1);
        }
#endif
        return;
    }
    // Integer kinds store one int default per component. Boolean and choice get no min or max, and
    // the full int range stands for "no limit" on the integer types.
    if (kind.integer) {
        p.defineInt(kOfxParamPropDefault, std::vector<int>(n, 0), false, n);
        if (type == kOfxParamTypeInteger || type == kOfxParamTypeInteger2D || type == kOfxParamTypeInteger3D) {
            p.defineInt(kOfxParamPropMin, std::vector<int>(n, INT_MIN), false, n);
            p.defineInt(kOfxParamPropMax, std::vector<int>(n, INT_MAX), false, n);
            p.defineInt(kOfxParamPropDisplayMin, std::vector<int>(n, INT_MIN), false, n);
            p.defineInt(kOfxParamPropDisplayMax, std::vector<int>(n, INT_MAX), false, n);
        }
        // A choice's options start as an empty variable-length list. The order list is defined
        // only when the headers have its macro.
        if (type == kOfxParamTypeChoice) {
            p.defineString(kOfxParamPropChoiceOption, {}, false, -1);
#ifdef kOfxParamPropChoiceOrder
            p.defineInt(kOfxParamPropChoiceOrder, {}, false, -1);
#endif
        }
    } else {
        // Double kinds, RGB and RGBA included, get ±DBL_MAX as open limits, an increment of 1 and
        // 2 digits.
        p.defineDouble(kOfxParamPropDefault, std::vector<double>(n, 0.0), false, n);
        p.defineDouble(kOfxParamPropMin, std::vector<double>(n, -DBL_MAX), false, n);
        p.defineDouble(kOfxParamPropMax, std::vector<double>(n, DBL_MAX), false, n);
        p.defineDouble(kOfxParamPropDisplayMin, std::vector<double>(n, -DBL_MAX), false, n);
        p.defineDouble(kOfxParamPropDisplayMax, std::vector<double>(n, DBL_MAX), false, n);
        p.defineDouble(kOfxParamPropIncrement, {1.0}, false, 1);
        p.defineInt(kOfxParamPropDigits, {2}, false, 1);
        // Colours carry no double type or coordinate system; only plain doubles and the 2D and 3D
        // double vectors do.
        if (type != kOfxParamTypeRGB && type != kOfxParamTypeRGBA) {
            p.defineString(kOfxParamPropDoubleType, {kOfxParamDoubleTypePlain}, false, 1);
            p.defineString(kOfxParamPropDefaultCoordinateSystem, {kOfxParamCoordinatesCanonical}, false, 1);
        }
    }
    // Multi-component kinds get one label per component: r, g, b, a for colours and x, y, z
    // otherwise, cut to n. For example, Double2D has n = 2 and gets {x, y}, RGB has n = 3 and gets
    // {r, g, b}, and Integer3D gets {x, y, z}.
    if (n >= 2) {
        const bool colour = type == kOfxParamTypeRGB || type == kOfxParamTypeRGBA;
        std::vector<std::string> labels =
            colour ? std::vector<std::string>{"r", "g", "b", "a"} : std::vector<std::string>{"x", "y", "z"};
        labels.resize(n);
        p.defineString(kOfxParamPropDimensionLabel, labels, false, n);
    }
}

// Seeds the live value from kOfxParamPropDefault as it stands when called. Text kinds take the
// default's first string, or an empty string when the default is missing, not a string, or empty.
// Numeric kinds get kind.components zeros, and then each component is read through getDouble with
// 0.0 as the fallback. Kinds with 0 components (group, page, push button, parametric) end with an
// empty value.
void Param::initialiseFromDefault() {
    const Property* d = props.find(kOfxParamPropDefault);
    if (kind.text) {
        text = d && d->type == PropType::String && !d->strings.empty() ? d->strings[0] : "";
        return;
    }
    value.assign(kind.components, 0.0);
    // Without a default property the zeros stay.
    if (!d) return;
    for (int i = 0; i < kind.components; ++i) value[i] = props.getDouble(kOfxParamPropDefault, i, 0.0);
    if (type == kOfxParamTypeParametric) return;
}

// The type property is set once, here, with the literal parameter-set type name.
ParamSet::ParamSet(EffectObject* e) : effect(e) {
    registerHandle(this, HandleKind::ParamSet);
    props.defineString(kOfxPropType, {"OfxTypeParameterSet"}, true, 1);
}

ParamSet::~ParamSet() { unregisterHandle(this); }

// Linear search that returns the first parameter with the name, so with duplicate names the
// earlier one wins; returns nullptr when there is no match. The Param stays owned by params.
Param* ParamSet::find(const std::string& name) const {
    for (const auto& p : params)
        if (p->name == name) return p.get();
    return nullptr;
}

Clip::Clip(EffectObject* e, std::string n) : effect(e), name(std::move(n)) { registerHandle(this, HandleKind::Clip); }

Clip::~Clip() { unregisterHandle(this); }

// The output clip is recognised only by its name matching the standard output clip name.
bool Clip::isOutput() const { return name == kOfxImageEffectOutputClipName; }

// The params member is built with this before the constructor body runs, so the parameter set is
// registered before the effect is. On destruction the body unregisters the effect first, and then
// the clips and the parameter set unregister as members are torn down.
EffectObject::EffectObject(EffectRole r, std::string c) : role(r), context(std::move(c)) {
    registerHandle(this, HandleKind::Effect);
}

EffectObject::~EffectObject() { unregisterHandle(this); }

// First clip with a matching name, or nullptr; ownership stays with clips.
Clip* EffectObject::findClip(const std::string& name) const {
    for (const auto& c : clips)
        if (c->name == name) return c.get();
    return nullptr;
}

// Fills a fresh clip descriptor. Only type and name get the true flag. Supported components start
// as an empty list, field extraction is doubled, tiles are on, and the clip starts as not optional
// and not a mask.
void defineClipDefaults(PropertySet& p, const std::string& name) {
    p.defineString(kOfxPropType, {kOfxTypeClip}, true, 1);
    p.defineString(kOfxPropName, {name}, true, 1);
    p.defineString(kOfxPropLabel, {name}, false, 1);
    p.defineString(kOfxPropShortLabel, {name}, false, 1);
    p.defineString(kOfxPropLongLabel, {name}, false, 1);
    p.defineString(kOfxImageEffectPropSupportedComponents, {}, false, -1);
    p.defineInt(kOfxImageEffectPropTemporalClipAccess, {0}, false, 1);
    p.defineInt(kOfxImageClipPropOptional, {0}, false, 1);
    p.defineString(kOfxImageClipPropFieldExtraction, {kOfxImageFieldDoubled}, false, 1);
    p.defineInt(kOfxImageClipPropIsMask, {0}, false, 1);
    p.defineInt(kOfxImageEffectPropSupportsTiles, {1}, false, 1);
}

// Effect descriptor defaults: render thread safety set to kOfxImageEffectRenderInstanceSafe, with
// host frame threading, multi-resolution and tiles on. Every GPU render property starts as the
// string "false", and the version is a variable-length int list starting at {0}. bundlePath is
// stored as the plug-in file path with the true flag, as is the type.
void defineEffectDefaults(PropertySet& p, const std::string& bundlePath) {
    p.defineString(kOfxPropType, {kOfxTypeImageEffect}, true, 1);
    p.defineString(kOfxPropLabel, {""}, false, 1);
    p.defineString(kOfxPropShortLabel, {""}, false, 1);
    p.defineString(kOfxPropLongLabel, {""}, false, 1);
    p.defineInt(kOfxPropVersion, {0}, false, -1);
    p.defineString(kOfxPropVersionLabel, {""}, false, 1);
    p.defineString(kOfxPropPluginDescription, {""}, false, 1);
    p.defineString(kOfxImageEffectPropSupportedContexts, {}, false, -1);
    p.defineString(kOfxImageEffectPluginPropGrouping, {""}, false, 1);
    p.defineInt(kOfxImageEffectPluginPropSingleInstance, {0}, false, 1);
    p.defineString(kOfxImageEffectPluginRenderThreadSafety, {kOfxImageEffectRenderInstanceSafe}, false, 1);
    p.defineInt(kOfxImageEffectPluginPropHostFrameThreading, {1}, false, 1);
    p.defineInt(kOfxImageEffectPropSupportsMultiResolution, {1}, false, 1);
    p.defineInt(kOfxImageEffectPropSupportsTiles, {1}, false, 1);
    p.defineInt(kOfxImageEffectPropTemporalClipAccess, {0}, false, 1);
    p.defineString(kOfxImageEffectPropSupportedPixelDepths, {}, false, -1);
    p.defineInt(kOfxImageEffectPluginPropFieldRenderTwiceAlways, {1}, false, 1);
    p.defineInt(kOfxImageEffectPropSupportsMultipleClipDepths, {0}, false, 1);
    p.defineInt(kOfxImageEffectPropSupportsMultipleClipPARs, {0}, false, 1);
    p.definePointer(kOfxImageEffectPluginPropOverlayInteractV1, {nullptr}, false, 1);
    p.defineString(kOfxImageEffectPropClipPreferencesSlaveParam, {}, false, -1);
    p.defineString(kOfxPluginPropFilePath, {bundlePath}, true, 1);
    p.defineString(kOfxImageEffectPropOpenGLRenderSupported, {"false"}, false, 1);
    p.defineString(kOfxImageEffectPropCudaRenderSupported, {"false"}, false, 1);
    p.defineString(kOfxImageEffectPropCudaStreamSupported, {"false"}, false, 1);
    p.defineString(kOfxImageEffectPropMetalRenderSupported, {"false"}, false, 1);
    p.defineString(kOfxImageEffectPropOpenCLRenderSupported, {"false"}, false, 1);
    p.defineInt(kOfxImageEffectInstancePropSequentialRender, {0}, false, 1);
}

}  // namespace ofxhost
