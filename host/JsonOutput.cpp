/*
 * Turns host objects into nlohmann::json for the describe report. propertyValue maps one property
 * to its values, and clipJson, paramJson and descriptorJson pick the usual properties into
 * readable keys while also attaching the whole set through propertiesJson. contextJson walks a
 * context descriptor's clips and parameters in order and gathers the children of each page
 * parameter by name. jsonText is the one place text is produced, and it replaces bad UTF-8 instead
 * of throwing.
 */
#include "host/JsonOutput.h"

#include <cstdio>

#include "host/Instance.h"
#include "host/ParamValue.h"
#include "host/Plugin.h"
#include "ofxGPURender.h"
#include "ofxImageEffect.h"
#include "ofxParam.h"

namespace ofxhost {

// An indent of -1 gives compact one-line output. ensure_ascii is false, so non-ASCII text stays as
// UTF-8, and the replace handler substitutes U+FFFD for invalid bytes where the default would
// throw.
std::string jsonText(const nlohmann::json& value, int indent) {
    return value.dump(indent, ' ', false, nlohmann::json::error_handler_t::replace);
}

namespace {

using nlohmann::json;

// Builds one JSON element per index up to dimension(), read from the vector that matches p.type,
// so that vector must hold at least dimension() entries.
json propertyValue(const Property& p) {
    json values = json::array();
    for (int i = 0; i < p.dimension(); ++i) {
        switch (p.type) {
            case PropType::String:
                values.push_back(p.strings[i]);
                break;
            case PropType::Int:
                values.push_back(p.ints[i]);
                break;
            case PropType::Double:
                values.push_back(p.doubles[i]);
                break;
            case PropType::Pointer: {
                // JSON has no pointer type: a null pointer becomes null, and any other is written
                // as its %p text.
                if (!p.pointers[i]) {
                    values.push_back(nullptr);
                } else {
                    char buf[32];
                    std::snprintf(buf, sizeof buf, "%p", p.pointers[i]);
                    values.push_back(buf);
                }
                break;
            }
        }
    }
    // Only properties whose fixed dimension is 1 collapse to a scalar. A label of fixed dimension
    // 1 gives "Blur", while a variable-dimension property holding one value stays ["Blur"].
    if (p.fixedDimension == 1 && values.size() == 1) return values[0];
    return values;
}

json prop(const PropertySet& s, const char* name) {
    const Property* p = s.find(name);
    // An absent property becomes null, which keeps "not set" apart from an empty or zero value.
    return p ? propertyValue(*p) : json(nullptr);
}

// Any nonzero int at index 0 reads as true.
bool flag(const PropertySet& s, const char* name) { return s.getInt(name, 0, 0) != 0; }

// A typed value property (default, min, max …) shaped like the parameter's value.
json valueProp(const Param& prm, const char* name) {
    const Property* p = prm.props.find(name);
    if (!p) return nullptr;
    // Boolean parameters keep their values as ints, so a one-value int is turned into a JSON
    // boolean. A default of 1 appears as true.
    if (prm.type == kOfxParamTypeBoolean && p->type == PropType::Int && p->dimension() == 1) return p->ints[0] != 0;
    json v = propertyValue(*p);
    // Unlike propertyValue, this collapses any one-element array whatever its fixed dimension, so
    // a Double default reads 0.5 rather than [0.5]. Multi-value defaults such as a 2D point stay
    // arrays.
    if (v.is_array() && v.size() == 1) return v[0];
    return v;
}

}  // namespace

json propertiesJson(const PropertySet& props) {
    // Holds the set's mutex for the whole walk, so the map cannot change under the iteration.
    std::lock_guard<std::recursive_mutex> lock(props.mutex());
    json out = json::object();
    // An nlohmann::json object keeps its keys sorted, so the properties come out in alphabetical
    // order.
    for (const auto& kv : props.all()) out[kv.first] = propertyValue(kv.second);
    return out;
}

// The named keys summarise the common clip properties, and "properties" repeats every one of them
// raw.
json clipJson(const Clip& c) {
    const PropertySet& p = c.props;
    return json{{"name", c.name},
                {"label", p.getString(kOfxPropLabel)},
                {"optional", flag(p, kOfxImageClipPropOptional)},
                {"isMask", flag(p, kOfxImageClipPropIsMask)},
                {"supportedComponents", p.getStrings(kOfxImageEffectPropSupportedComponents)},
                {"temporalClipAccess", flag(p, kOfxImageEffectPropTemporalClipAccess)},
                {"supportsTiles", flag(p, kOfxImageEffectPropSupportsTiles)},
                {"fieldExtraction", p.getString(kOfxImageClipPropFieldExtraction)},
                {"properties", propertiesJson(p)}};
}

json paramJson(const Param& prm) {
    const PropertySet& p = prm.props;
    // These keys are always present and use the getters' values even when a property is unset.
    json j{{"name", prm.name},
           {"kind", shortParamType(prm.type)},
           {"label", p.getString(kOfxPropLabel)},
           {"shortLabel", p.getString(kOfxPropShortLabel)},
           {"longLabel", p.getString(kOfxPropLongLabel)},
           {"hint", p.getString(kOfxParamPropHint)},
           {"parent", p.getString(kOfxParamPropParent)},
           {"secret", flag(p, kOfxParamPropSecret)},
           {"enabled", flag(p, kOfxParamPropEnabled)}};
    // The optional keys are added only when the property exists, so a parameter without min or max
    // has no such keys at all rather than null or zero.
    if (p.has(kOfxParamPropDefault)) j["default"] = valueProp(prm, kOfxParamPropDefault);
    for (const auto& [key, name] :
         {std::pair{"min", kOfxParamPropMin}, std::pair{"max", kOfxParamPropMax},
          std::pair{"displayMin", kOfxParamPropDisplayMin}, std::pair{"displayMax", kOfxParamPropDisplayMax}})
        if (p.has(name)) j[key] = valueProp(prm, name);
    // increment and digits are read as plain scalars, not shaped like the parameter's value.
    if (p.has(kOfxParamPropIncrement)) j["increment"] = p.getDouble(kOfxParamPropIncrement);
    if (p.has(kOfxParamPropDigits)) j["digits"] = p.getInt(kOfxParamPropDigits);
    if (p.has(kOfxParamPropChoiceOption)) j["options"] = p.getStrings(kOfxParamPropChoiceOption);
    if (p.has(kOfxParamPropAnimates)) j["animates"] = flag(p, kOfxParamPropAnimates);
    if (p.has(kOfxParamPropEvaluateOnChange)) j["evaluateOnChange"] = flag(p, kOfxParamPropEvaluateOnChange);
    if (p.has(kOfxParamPropPersistant)) j["persistent"] = flag(p, kOfxParamPropPersistant);
    // open, stringType and pageChildren depend on the parameter type rather than on whether the
    // property exists, so they appear even when it is unset, holding whatever the getter gives for
    // a missing name.
    if (prm.type == kOfxParamTypeGroup) j["open"] = flag(p, kOfxParamPropGroupOpen);
    if (prm.type == kOfxParamTypeString) j["stringType"] = p.getString(kOfxParamPropStringMode);
    if (p.has(kOfxParamPropDoubleType)) j["doubleType"] = p.getString(kOfxParamPropDoubleType);
    if (prm.type == kOfxParamTypePage) j["pageChildren"] = p.getStrings(kOfxParamPropPageChild);
    j["properties"] = propertiesJson(p);
    return j;
}

// The identifier, version and API come from the raw OfxPlugin struct, and everything else comes
// from the descriptor's properties. Supported contexts are turned into short names.
json descriptorJson(const Plugin& plugin, const EffectObject& d) {
    const PropertySet& p = d.props;
    json contexts = json::array();
    for (const auto& c : p.getStrings(kOfxImageEffectPropSupportedContexts)) contexts.push_back(shortContextName(c));
    // plugin.raw() is dereferenced with no check, so it must be non-null here.
    const OfxPlugin* raw = plugin.raw();
    // The version is "major.minor", so 1 and 2 give "1.2". sequentialRender uses prop so that an
    // unset value shows as null. overlayInteract is true only when the overlay entry point pointer
    // is non-null.
    return json{{"identifier", raw->pluginIdentifier},
                {"version", std::to_string(raw->pluginVersionMajor) + "." + std::to_string(raw->pluginVersionMinor)},
                {"api", raw->pluginApi},
                {"apiVersion", raw->apiVersion},
                {"label", p.getString(kOfxPropLabel)},
                {"shortLabel", p.getString(kOfxPropShortLabel)},
                {"longLabel", p.getString(kOfxPropLongLabel)},
                {"grouping", p.getString(kOfxImageEffectPluginPropGrouping)},
                {"description", p.getString(kOfxPropPluginDescription)},
                {"contexts", contexts},
                {"bitDepths", p.getStrings(kOfxImageEffectPropSupportedPixelDepths)},
                {"singleInstance", flag(p, kOfxImageEffectPluginPropSingleInstance)},
                {"hostFrameThreading", flag(p, kOfxImageEffectPluginPropHostFrameThreading)},
                {"supportsMultiResolution", flag(p, kOfxImageEffectPropSupportsMultiResolution)},
                {"supportsTiles", flag(p, kOfxImageEffectPropSupportsTiles)},
                {"temporalClipAccess", flag(p, kOfxImageEffectPropTemporalClipAccess)},
                {"renderTwiceAlways", flag(p, kOfxImageEffectPluginPropFieldRenderTwiceAlways)},
                {"supportsMultipleClipDepths", flag(p, kOfxImageEffectPropSupportsMultipleClipDepths)},
                {"supportsMultipleClipPARs", flag(p, kOfxImageEffectPropSupportsMultipleClipPARs)},
                {"renderThreadSafety", p.getString(kOfxImageEffectPluginRenderThreadSafety)},
                {"sequentialRender", prop(p, kOfxImageEffectInstancePropSequentialRender)},
                {"gpu",
                 {{"cuda", p.getString(kOfxImageEffectPropCudaRenderSupported)},
                  {"cudaStream", p.getString(kOfxImageEffectPropCudaStreamSupported)},
                  {"openCL", p.getString(kOfxImageEffectPropOpenCLRenderSupported)},
                  {"metal", p.getString(kOfxImageEffectPropMetalRenderSupported)},
                  {"openGL", p.getString(kOfxImageEffectPropOpenGLRenderSupported)}}},
                {"overlayInteract", p.getPointer(kOfxImageEffectPluginPropOverlayInteractV1) != nullptr},
                {"properties", propertiesJson(p)}};
}

json contextJson(const EffectObject& d) {
    json clips = json::array();
    // Clips and parameters keep the descriptor's order.
    for (const auto& c : d.clips) clips.push_back(clipJson(*c));
    json params = json::array();
    json pages = json::object();
    for (const auto& prm : d.params.params) {
        params.push_back(paramJson(*prm));
        // Page children appear twice: here under the page's name, and in that page's own
        // "pageChildren" entry. A repeated page name keeps the last one's children.
        if (prm->type == kOfxParamTypePage) pages[prm->name] = prm->props.getStrings(kOfxParamPropPageChild);
    }
    return json{{"clips", clips}, {"params", params}, {"pages", pages}};
}

}  // namespace ofxhost
