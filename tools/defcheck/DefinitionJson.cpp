/*
 * Turns a parsed XMLEffectDefinition into an nlohmann ordered_json object whose keys keep the
 * order they are written in, so the output lists fields in a fixed sequence. definitionToJson
 * walks each section of the definition through its getters and builds one array per section, using
 * small helpers for kernels, parameters and overlays. It also adds a parameterIndex object that
 * maps each parameter name to its position. Overlay floats pass through shortest so they print as
 * short decimals, and overlays recurse into their children.
 */
#include "DefinitionJson.h"

#include <charconv>
#include <string>
#include <unordered_map>

using Def = XMLEffectDefinition;
using Json = nlohmann::ordered_json;

namespace {

// The shortest decimal that reads back as the same float, so 0.1f prints
// as 0.1 rather than its double expansion.
double shortest(float value) {
    char text[32];
    // to_chars with no format or precision writes the shortest text that reads back as the same
    // float, so 0.1f gives "0.1". Reading that as a double yields 0.1 instead of
    // 0.100000001490116.
    auto written = std::to_chars(text, text + sizeof text, value);
    // Starting from the widened value means a failed parse leaves the plain float-to-double
    // conversion.
    double result = value;
    std::from_chars(text, written.ptr, result);
    return result;
}

// Only each reference's name is kept.
Json names(const std::vector<Def::UIParameterDef>& refs) {
    Json list = Json::array();
    for (const auto& ref : refs) list.push_back(Json{{"name", ref.name}});
    return list;
}

Json kernelJson(const Def::KernelDef& k) {
    return Json{{"platform", k.platform},
                {"file", k.file},
                {"executions", k.executions},
                {"dispatch", k.dispatch},
                {"buffer", k.buffer}};
}

Json parameterJson(const Def::ParameterDef& p) {
    Json options = Json::array();
    // Options and components are written as arrays even when they are empty.
    for (const auto& o : p.options) options.push_back(Json{{"value", o.value}, {"label", o.label}});
    Json components = Json::array();
    for (const auto& c : p.components) {
        components.push_back(Json{{"name", c.name},
                                  {"defaultValue", c.defaultValue},
                                  {"minValue", c.minValue},
                                  {"maxValue", c.maxValue},
                                  {"increment", c.increment}});
    }
    // Every field is written for every parameter, whatever its type, so all parameter objects have
    // the same keys.
    return Json{{"name", p.name},
                {"type", p.type},
                {"label", p.label},
                {"hint", p.hint},
                {"defaultValue", p.defaultValue},
                {"minValue", p.minValue},
                {"maxValue", p.maxValue},
                {"displayMin", p.displayMin},
                {"displayMax", p.displayMax},
                {"increment", p.increment},
                {"defaultShape", p.defaultShape},
                {"curveBackground", p.curveBackground},
                {"options", options},
                {"components", components},
                {"defaultString", p.defaultString},
                {"mustExist", p.mustExist},
                {"defaultBool", p.defaultBool},
                {"resDependent", p.resDependent}};
}

const char* overlayTypeName(int type) {
    static const char* const kNames[] = {"point",  "radius",  "scale2d", "vslider",
                                         "vector", "ellipse", "line",    "qualifier"};
    // Types outside 0 to 7, the table's eight entries, print as unknown; the numeric type is
    // written as well.
    return type >= 0 && type < 8 ? kNames[type] : "unknown";
}

Json overlayJson(const Def::OverlayDef& o) {
    Json children = Json::array();
    // The recursion depth follows the nesting of overlay children.
    for (const auto& child : o.children) children.push_back(overlayJson(child));
    return Json{{"type", o.type},
                {"typeName", overlayTypeName(o.type)},
                {"param", o.param},
                {"style", o.style},
                {"center", o.center},
                {"fixedX", shortest(o.fixedX)},
                {"visibleWhen", o.visibleWhen},
                {"color", Json{{"r", shortest(o.color.r)},
                               {"g", shortest(o.color.g)},
                               {"b", shortest(o.color.b)},
                               {"specified", o.color.specified}}},
                {"label", o.label},
                {"direction", o.direction},
                {"magnitude", o.magnitude},
                {"fixedMagnitude", shortest(o.fixedMagnitude)},
                {"angle", o.angle},
                {"children", children}};
}

const char* coordSystemName(Def::OverlayCoordSystem system) {
    switch (system) {
        case Def::COORD_CENTERED:
            return "centered";
        case Def::COORD_CENTERED_ASPECT:
            return "centered_aspect";
        case Def::COORD_UV:
            break;
    }
    // COORD_UV and any value outside the enumerators both print as uv.
    return "uv";
}

}  // namespace

Json definitionToJson(const Def& d) {
    Json inputs = Json::array();
    for (const auto& i : d.getInputs()) {
        inputs.push_back(Json{{"name", i.name},
                              {"label", i.label},
                              {"optional", i.optional},
                              {"borderMode", i.borderMode},
                              {"noInputMode", i.noInputMode},
                              {"route", i.route},
                              {"isMask", i.isMask}});
    }
    Json resources = Json::array();
    for (const auto& r : d.getBundledResources()) {
        resources.push_back(Json{
            {"name", r.name}, {"file", r.file}, {"channels", r.channels}, {"sampler", r.sampler}, {"wrap", r.wrap}});
    }
    Json parameters = Json::array();
    // Starts as an empty object so that get_ref below finds an object even when there are no
    // parameters.
    Json parameterIndex = Json::object();
    const auto& params = d.getParameters();
    // The lookup resolves a repeated name to its last definition. Names go
    // straight into the object's storage in first-seen order (a keyed insert
    // searches the ordered object linearly).
    std::unordered_map<std::string, size_t> firstSeen;
    // For ordered_json the object is a vector of key and value pairs, so entries can be appended
    // and reached by position.
    auto& index = parameterIndex.get_ref<Json::object_t&>();
    for (const auto& p : params) {
        parameters.push_back(parameterJson(p));
        // getParameter returns the definition that a name resolves to, and its distance from the
        // vector's start is its position: for parameters a, b, a the name a gives 2.
        const size_t position = static_cast<size_t>(&d.getParameter(p.name) - params.data());
        // firstSeen records where in the object each name was first appended, standing in for a
        // linear search of the object.
        const auto [entry, added] = firstSeen.emplace(p.name, index.size());
        if (added) {
            index.emplace_back(p.name, position);
        } else {
            (index.begin() + static_cast<std::ptrdiff_t>(entry->second))->second = position;
        }
    }
    Json groups = Json::array();
    for (const auto& g : d.getUIGroups()) {
        Json columns = Json::array();
        for (const auto& c : g.columns) {
            columns.push_back(Json{{"name", c.name}, {"tooltip", c.tooltip}, {"parameters", names(c.parameters)}});
        }
        groups.push_back(Json{{"name", g.name},
                              {"tooltip", g.tooltip},
                              {"open", g.open},
                              {"columns", columns},
                              {"parameters", names(g.parameters)}});
    }
    Json pages = Json::array();
    for (const auto& page : d.getUIPages()) {
        Json items = Json::array();
        for (const auto& item : page.items) items.push_back(Json{{"kind", item.kind}, {"groupName", item.groupName}});
        pages.push_back(Json{{"name", page.name}, {"items", items}});
    }
    Json kernels = Json::array();
    // Top-level kernels and each process's kernels share kernelJson, while pipeline step kernels
    // keep only platform and file.
    for (const auto& k : d.getKernels()) kernels.push_back(kernelJson(k));
    Json steps = Json::array();
    for (const auto& s : d.getPipelineSteps()) {
        Json stepKernels = Json::array();
        for (const auto& k : s.kernels) stepKernels.push_back(Json{{"platform", k.platform}, {"file", k.file}});
        steps.push_back(Json{{"name", s.name}, {"executions", s.executions}, {"kernels", stepKernels}});
    }
    Json conditions = Json::array();
    for (const auto& c : d.getIdentityConditions()) {
        conditions.push_back(Json{{"parameterName", c.parameterName}, {"op", c.op}, {"value", c.value}});
    }
    Json pipelines = Json::array();
    for (const auto& p : d.getPipelines()) {
        Json processKernels = Json::array();
        for (const auto& k : p.kernels) processKernels.push_back(kernelJson(k));
        pipelines.push_back(Json{{"name", p.name},
                                 {"kernels", processKernels},
                                 {"executions", p.executions},
                                 {"initialization", p.initialization}});
    }
    Json accumulation = Json::array();
    for (const auto& b : d.getAccumulationBuffers()) {
        accumulation.push_back(
            Json{{"name", b.name}, {"strobeParam", b.strobeParam}, {"sourceProcess", b.sourceProcess}});
    }
    Json device = Json::array();
    for (const auto& b : d.getDeviceBuffers()) {
        device.push_back(Json{{"name", b.name}, {"type", b.type}, {"count", b.count}});
    }
    Json targets = Json::array();
    // Audio-reactive targets keep only their names, next to the slots value.
    for (const auto& t : d.getAudioReactive().targets) targets.push_back(Json{{"name", t.name}});
    Json overlays = Json::array();
    for (const auto& o : d.getOverlays()) overlays.push_back(overlayJson(o));

    // The key order here is the order in the output.
    return Json{{"name", d.getName()},
                {"category", d.getCategory()},
                {"vendor", d.getVendor()},
                {"description", d.getDescription()},
                {"version", d.getVersion()},
                {"debugLevel", d.getDebugLevel()},
                {"context", d.getContext()},
                {"frameVarying", d.isFrameVarying()},
                {"inputs", inputs},
                {"bundledResources", resources},
                {"parameters", parameters},
                {"parameterIndex", parameterIndex},
                {"uiGroups", groups},
                {"uiPages", pages},
                {"uiTopLevelParams", names(d.getUITopLevelParams())},
                {"kernels", kernels},
                {"hasPipeline", d.hasPipeline()},
                {"pipelineSteps", steps},
                {"identityConditions", conditions},
                {"pipelines", pipelines},
                {"effectExecutions", d.getEffectExecutions()},
                {"accumulationBuffers", accumulation},
                {"deviceBuffers", device},
                {"audioReactive", Json{{"slots", d.getAudioReactive().slots}, {"targets", targets}}},
                {"overlays", overlays},
                {"overlayCoordSystem", coordSystemName(d.getOverlayCoordSystem())}};
}
