/*
 * Builds the JSON the preview page uses for parameters. paramRecord reads one parameter's
 * properties into a record, adding ranges and display hints only for the types that have them.
 * paramRecords applies it to every parameter in definition order. pageRecords groups parameter
 * names into pages. changedRecords compares two record lists so that only the changed records need
 * to be sent.
 */
#include "host/serve/ParamRecords.h"

#include <cctype>
#include <map>
#include <set>

#include "host/ParamValue.h"
#include "ofxParam.h"

namespace ofxhost::serve {

namespace {

using nlohmann::json;

// fallback goes to getInt as its third argument. "enabled" and "open" pass 1.
bool flag(const PropertySet& p, const char* name, int fallback = 0) { return p.getInt(name, 0, fallback) != 0; }

// A property's numbers, one per dimension of the parameter.
json numbers(const Param& prm, const char* name) {
    // There is one entry per component, so a parameter with no components gets an empty array.
    json out = json::array();
    for (int i = 0; i < prm.kind.components; ++i) out.push_back(prm.props.getDouble(name, i, 0.0));
    return out;
}

// The default, shaped like the value.
json defaultValue(const Param& prm) {
    if (prm.kind.text) return prm.props.getString(kOfxParamPropDefault);
    if (prm.kind.components == 0) return nullptr;
    std::vector<double> v(prm.kind.components);
    for (int i = 0; i < prm.kind.components; ++i) v[i] = prm.props.getDouble(kOfxParamPropDefault, i, 0.0);
    // A boolean takes only its first component.
    if (prm.type == kOfxParamTypeBoolean) return v[0] != 0.0;
    json shaped = json::array();
    // Integer kinds are cast to long long, so a default of 2.9 becomes 2. A one-component default
    // is unwrapped, giving 0.5 rather than [0.5].
    for (double x : v) shaped.push_back(prm.kind.integer ? json(static_cast<long long>(x)) : json(x));
    return v.size() == 1 ? shaped[0] : shaped;
}

// "OfxParamDoubleTypeNormalisedX" → "normalisedX", "OfxParamDoubleTypeXY" → "XY".
std::string shortDoubleType(const std::string& type) {
    const std::string prefix = "OfxParamDoubleType";
    // The prefix is removed only when the type starts with it. The first letter is then lowered,
    // unless it is X or Y, so "Plain" becomes "plain" but "XY" stays "XY".
    std::string s = type.rfind(prefix, 0) == 0 ? type.substr(prefix.size()) : type;
    if (!s.empty() && s[0] != 'X' && s[0] != 'Y')
        s[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(s[0])));
    return s;
}

std::string shortStringMode(const std::string& mode) {
    static const std::map<std::string, std::string> modes = {
        {kOfxParamStringIsSingleLine, "singleLine"}, {kOfxParamStringIsMultiLine, "multiLine"},
        {kOfxParamStringIsFilePath, "filePath"},     {kOfxParamStringIsDirectoryPath, "directoryPath"},
        {kOfxParamStringIsLabel, "label"},           {kOfxParamStringIsRichTextFormat, "richText"}};
    const auto it = modes.find(mode);
    // An unknown or empty mode is reported as "singleLine".
    return it == modes.end() ? "singleLine" : it->second;
}

bool isNumeric(const std::string& type) {
    return type == kOfxParamTypeDouble || type == kOfxParamTypeDouble2D || type == kOfxParamTypeDouble3D ||
           type == kOfxParamTypeInteger || type == kOfxParamTypeInteger2D || type == kOfxParamTypeInteger3D ||
           type == kOfxParamTypeRGB || type == kOfxParamTypeRGBA;
}

bool isDouble(const std::string& type) {
    return type == kOfxParamTypeDouble || type == kOfxParamTypeDouble2D || type == kOfxParamTypeDouble3D;
}

}  // namespace

std::string pageParamType(const std::string& type) {
    std::string s = shortParamType(type);
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

json paramRecord(const Param& prm, double time) {
    const PropertySet& p = prm.props;
    json r{{"name", prm.name},
           {"label", p.getString(kOfxPropLabel, 0, prm.name)},
           {"type", pageParamType(prm.type)},
           {"parent", p.getString(kOfxParamPropParent)},
           {"hint", p.getString(kOfxParamPropHint)},
           {"secret", flag(p, kOfxParamPropSecret)},
           {"enabled", flag(p, kOfxParamPropEnabled, 1)},
           {"value", paramValueJson(prm, time)},
           {"default", defaultValue(prm)}};
    if (isNumeric(prm.type)) {
        r["min"] = numbers(prm, kOfxParamPropMin);
        r["max"] = numbers(prm, kOfxParamPropMax);
        // When no display range is set, the hard range is used, so the page always gets both
        // display arrays.
        r["displayMin"] = numbers(prm, p.has(kOfxParamPropDisplayMin) ? kOfxParamPropDisplayMin : kOfxParamPropMin);
        r["displayMax"] = numbers(prm, p.has(kOfxParamPropDisplayMax) ? kOfxParamPropDisplayMax : kOfxParamPropMax);
        // When the properties are absent, the defaults are 1 and 0 digits for integer kinds, and
        // 0.01 and 2 digits otherwise.
        r["increment"] = p.getDouble(kOfxParamPropIncrement, 0, prm.kind.integer ? 1.0 : 0.01);
        r["digits"] = p.getInt(kOfxParamPropDigits, 0, prm.kind.integer ? 0 : 2);
        if (isDouble(prm.type)) r["doubleType"] = shortDoubleType(p.getString(kOfxParamPropDoubleType));
        if (prm.kind.components > 1) r["dimensionLabels"] = p.getStrings(kOfxParamPropDimensionLabel);
    }
    if (prm.type == kOfxParamTypeChoice) r["options"] = p.getStrings(kOfxParamPropChoiceOption);
    if (prm.type == kOfxParamTypeString) r["stringMode"] = shortStringMode(p.getString(kOfxParamPropStringMode));
    if (prm.type == kOfxParamTypeGroup) r["open"] = flag(p, kOfxParamPropGroupOpen, 1);
    return r;
}

json paramRecords(const EffectObject& effect, double time) {
    json out = json::array();
    for (const auto& prm : effect.params.params) out.push_back(paramRecord(*prm, time));
    return out;
}

json pageRecords(const EffectObject& effect) {
    json pages = json::array();
    std::set<std::string> placed;
    for (const auto& prm : effect.params.params) {
        if (prm->type != kOfxParamTypePage) continue;
        json children = json::array();
        for (const std::string& c : prm->props.getStrings(kOfxParamPropPageChild)) {
            // Skip-row and skip-column markers are dropped, as are names that match no parameter.
            // Only real parameters count as placed.
            if (c == kOfxParamPageSkipRow || c == kOfxParamPageSkipColumn || !effect.params.find(c)) continue;
            children.push_back(c);
            placed.insert(c);
        }
        pages.push_back({{"name", prm->name},
                         {"label", prm->props.getString(kOfxPropLabel, 0, prm->name)},
                         {"children", children}});
    }
    // Top-level parameters no page names (all of them when there are no
    // pages) go on a page of their own, so that every parameter can be
    // reached, as hosts without pages show them.
    json rest = json::array();
    // For example, take a page listing "a", and parameters a, b, grp and c, where c's parent is
    // grp. Then the rest holds b and grp.
    for (const auto& prm : effect.params.params)
        if (prm->type != kOfxParamTypePage && prm->props.getString(kOfxParamPropParent).empty() &&
            !placed.count(prm->name))
            rest.push_back(prm->name);
    // With no pages at all, a "Controls" page is added even when it is empty. Otherwise an "Other"
    // page is added only when some parameter is left over.
    if (!rest.empty() || pages.empty())
        pages.push_back({{"name", ""}, {"label", pages.empty() ? "Controls" : "Other"}, {"children", rest}});
    return pages;
}

json changedRecords(const json& before, const json& after) {
    std::map<std::string, const json*> old;
    // The pointers point into before, so before must outlive this call. A repeated name keeps its
    // last record.
    for (const json& r : before) old[r["name"].get<std::string>()] = &r;
    json out = json::array();
    for (const json& r : after) {
        const auto it = old.find(r["name"].get<std::string>());
        // A name that is new or has a different record is reported. A name that exists only in
        // before is not reported.
        if (it == old.end() || *it->second != r) out.push_back(r);
    }
    return out;
}

}  // namespace ofxhost::serve
