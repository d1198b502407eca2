// The readers of the definition's sections. Each validates its section and
// throws DefinitionError (a std::runtime_error) with the exact message an effect author sees.

#include <pugixml.hpp>

#include <cstdlib>
#include <cstring>
#include <set>
#include <sstream>

#include "definition/AudioSlotLimit.h"
#include "definition/DefinitionError.h"
#include "definition/ExecutionLimits.h"
#include "definition/NumberText.h"
#include "definition/XMLEffectDefinition.h"
#include "core/Logger.h"

namespace {

Logger& logger() { return Logger::getInstance(); }

// Exact comparison, so case and surrounding spaces matter.
bool isOneOf(const std::string& value, std::initializer_list<const char*> allowed) {
    for (const char* candidate : allowed) {
        if (value == candidate) return true;
    }
    return false;
}

// "1,,2" gives three items with an empty middle one, "1,2," gives two, and empty text gives none.
// Items are not trimmed.
std::vector<std::string> splitCommas(const std::string& text) {
    std::vector<std::string> items;
    std::istringstream in(text);
    for (std::string item; std::getline(in, item, ',');) items.push_back(item);
    return items;
}

// The order of names decides which entry of the comma lists in readCommaComponents each component
// takes: for "color", the first value is r.
std::vector<std::string> componentNamesForType(const std::string& type) {
    if (type == "color") return {"r", "g", "b"};
    if (type == "vec2") return {"x", "y"};
    if (type == "vec3") return {"x", "y", "z"};
    if (type == "color_rgba") return {"r", "g", "b", "a"};
    return {};
}

bool isComponentType(const std::string& type) { return isOneOf(type, {"color", "vec2", "vec3", "color_rgba"}); }

// The index in this table is the OverlayDef::TYPE_* value, from point 0 to qualifier 7. -1 marks
// an element that is not an overlay.
int overlayTypeFromElement(const char* element) {
    static const char* const kTypes[] = {"point",  "radius",  "scale2d", "vslider",
                                         "vector", "ellipse", "line",    "qualifier"};
    for (int i = 0; i < 8; ++i) {
        if (std::strcmp(element, kTypes[i]) == 0) return i;
    }
    return -1;
}

// A kernel's own repetition count. Above MAX_EXECUTION_COUNT it is capped
// with an error line, as the effect and process counts are when rendering:
// a stray digit must not make one frame launch billions of passes.
int readKernelExecutions(const pugi::xml_node& kernelNode, const std::string& file) {
    // An absent attribute gives 1. A negative count becomes 0, while 0 itself passes through; both
    // leave the kernel unrun.
    const long long requested = kernelNode.attribute("executions").as_llong(1);
    if (requested < 0) return 0;  // below 1 the kernel does not run
    if (requested <= MAX_EXECUTION_COUNT) return static_cast<int>(requested);
    logger().logMessage(LOG_ERROR, "Kernel '%s' executions %lld - capped at %d", file.c_str(), requested,
                        MAX_EXECUTION_COUNT);
    return MAX_EXECUTION_COUNT;
}

// Only these three types are read as children of another overlay. Any other child element is
// ignored.
bool isNestedOverlayElement(const char* element) {
    return std::strcmp(element, "vector") == 0 || std::strcmp(element, "radius") == 0 ||
           std::strcmp(element, "scale2d") == 0;
}

}  // namespace

// Checks name before category, so a file missing both reports only the name. debug_level defaults
// to "none" before it is converted.
void XMLEffectDefinition::parseEffectMetadata(const pugi::xml_node& effectNode) {
    name = effectNode.attribute("name").as_string();
    category = effectNode.attribute("category").as_string();
    vendor = effectNode.attribute("vendor").as_string();
    debugLevel = effectNode.attribute("debug_level").as_string("none");
    debugLevelSetting = parseDebugLevelSetting(debugLevel);
    if (name.empty()) throw DefinitionError(effectNode, "Effect must have a name attribute");
    if (category.empty()) throw DefinitionError(effectNode, "Effect must have a category attribute");

    version = effectNode.attribute("version").as_string();
    // frame_varying is true unless the attribute says otherwise.
    frameVarying = effectNode.attribute("frame_varying").as_bool(true);
    description = effectNode.child("description").text().get();

    // Without a <context> element the member keeps its default of "filter". Unknown text is logged
    // and also falls back to "filter".
    if (pugi::xml_node contextNode = effectNode.child("context")) {
        std::string text = contextNode.text().get();
        if (text == "filter" || text == "transition") {
            context = text;
        } else {
            logger().logMessage(LOG_INFO, "Invalid context '%s', defaulting to 'filter'", text.c_str());
            context = "filter";
        }
    }
    logger().logMessage(LOG_INFO, "Effect context: %s", context.c_str());
}

void XMLEffectDefinition::parseInputs(const pugi::xml_node& inputsNode) {
    for (pugi::xml_node source : inputsNode.children("source")) {
        InputDef input;
        input.name = source.attribute("name").as_string();
        input.label = source.attribute("label").as_string();
        input.borderMode = source.attribute("border_mode").as_string("clamp");
        input.route = source.attribute("route").as_string();

        logger().logMessage(LOG_INFO, "Parsing noinput for input: %s", input.name.c_str());
        pugi::xml_attribute optionalAttr = source.attribute("optional");
        // noinput is decided first: an explicit noinput attribute, else "white" when optional is
        // true, else "error".
        if (pugi::xml_attribute noInputAttr = source.attribute("noinput")) {
            input.noInputMode = noInputAttr.as_string();
            logger().logMessage(LOG_INFO, "Found noinput attribute: '%s'", input.noInputMode.c_str());
        } else if (optionalAttr && optionalAttr.as_bool()) {
            input.noInputMode = "white";
            logger().logMessage(LOG_INFO, "No noinput attribute, but optional=true, using 'white'");
        } else {
            input.noInputMode = "error";
            logger().logMessage(LOG_INFO, "No noinput attribute and not optional, using 'error'");
        }

        if (optionalAttr) {
            input.optional = optionalAttr.as_bool();
            logger().logMessage(LOG_INFO, "Input '%s': optional explicitly set to %d", input.name.c_str(),
                                input.optional ? 1 : 0);
        } else {
            // With no optional attribute, any noinput other than "error" makes the input optional:
            // noinput="black" gives true. An explicit optional="false" keeps false even beside
            // noinput="black".
            input.optional = input.noInputMode != "error";
            logger().logMessage(LOG_INFO, "Input '%s': optional inferred as %d from noinput='%s'", input.name.c_str(),
                                input.optional ? 1 : 0, input.noInputMode.c_str());
        }

        // isMask stays -1 when is_mask is absent, so users can tell unstated from false.
        if (pugi::xml_attribute maskAttr = source.attribute("is_mask")) {
            input.isMask = maskAttr.as_bool() ? 1 : 0;
        }

        // The name is checked only after the log lines above, so those lines may show an empty
        // name just before this throws.
        if (input.name.empty()) throw DefinitionError(source, "Input source must have a name attribute");
        // The label falls back to the name.
        if (input.label.empty()) input.label = input.name;
        input.border = parseBorderMode(input.borderMode);
        // The kinds are derived from the final text, so border and noInput always match borderMode
        // and noInputMode.
        input.noInput = parseNoInputMode(input.noInputMode);
        logger().logMessage(LOG_INFO, "Input parsed - name: %s, noInputMode: %s", input.name.c_str(),
                            input.noInputMode.c_str());
        inputs.push_back(input);
    }
}

void XMLEffectDefinition::parseResources(const pugi::xml_node& resourcesNode) {
    for (pugi::xml_node texture : resourcesNode.children("texture")) {
        ResourceDef resource;
        resource.name = texture.attribute("name").as_string();
        resource.file = texture.attribute("file").as_string();
        resource.channels = texture.attribute("channels").as_int(4);
        resource.sampler = texture.attribute("sampler").as_string("linear");
        resource.wrap = texture.attribute("wrap").as_string("mirror");

        // A missing name or file stops the read. A bad sampler, wrap or channel count below is
        // only logged and replaced with its default.
        if (resource.name.empty()) throw DefinitionError(texture, "Resource texture must have a name attribute");
        if (resource.file.empty()) throw DefinitionError(texture, "Resource texture must have a file attribute");
        if (!isOneOf(resource.sampler, {"linear", "nearest"})) {
            logger().logMessage(LOG_INFO, "Resource '%s': invalid sampler '%s', using 'linear'", resource.name.c_str(),
                                resource.sampler.c_str());
            resource.sampler = "linear";
        }
        if (!isOneOf(resource.wrap, {"clamp", "repeat", "mirror"})) {
            logger().logMessage(LOG_INFO, "Resource '%s': invalid wrap '%s', using 'mirror'", resource.name.c_str(),
                                resource.wrap.c_str());
            resource.wrap = "mirror";
        }
        // Converted after normalisation, so samplerKind and wrapKind always describe an accepted
        // value.
        resource.samplerKind = parseResourceSampler(resource.sampler);
        resource.wrapKind = parseResourceWrap(resource.wrap);
        // Channel counts of 0 or 5 both become 4.
        if (resource.channels < 1 || resource.channels > 4) {
            logger().logMessage(LOG_INFO, "Resource '%s': invalid channels %d, using 4", resource.name.c_str(),
                                resource.channels);
            resource.channels = 4;
        }
        logger().logMessage(LOG_INFO, "Resource parsed - name: %s, file: %s, channels: %d, sampler: %s, wrap: %s",
                            resource.name.c_str(), resource.file.c_str(), resource.channels, resource.sampler.c_str(),
                            resource.wrap.c_str());
        bundledResources.push_back(resource);
    }
    logger().logMessage(LOG_INFO, "Parsed %zu bundled resources", bundledResources.size());
}

namespace {

using ParameterDef = XMLEffectDefinition::ParameterDef;
using ParameterComponentDef = XMLEffectDefinition::ParameterComponentDef;

// Colour and vector defaults written inline: default="0.2,0.4,1" with
// optional per-component min and max lists and one increment for all.
void readCommaComponents(const pugi::xml_node& node, ParameterDef& param) {
    // Builds one component per name that has a default: a color with default="0.2,0.4" yields only
    // r and g, and a fourth value for a vec3 is ignored. Shorter min or max lists leave the
    // missing components at 0 and 1. readTypeSpecific turns a std::invalid_argument thrown in here
    // into a DefinitionError at this node.
    const std::vector<std::string> names = componentNamesForType(param.type);
    const std::vector<std::string> defaults = splitCommas(node.attribute("default").as_string());
    const std::vector<std::string> mins = splitCommas(node.attribute("min").as_string());
    const std::vector<std::string> maxs = splitCommas(node.attribute("max").as_string());
    const double increment = attributeDouble(node.attribute("inc"), 0.01);
    const std::string context = "parameter '" + param.name + "'";

    const size_t count = std::min(names.size(), defaults.size());
    for (size_t i = 0; i < count; ++i) {
        ParameterComponentDef component;
        component.name = names[i];
        component.channel = parseComponentChannel(component.name);
        component.defaultValue = requireDouble(defaults[i], context);
        component.minValue = i < mins.size() ? requireDouble(mins[i], context) : 0.0;
        component.maxValue = i < maxs.size() ? requireDouble(maxs[i], context) : 1.0;
        component.increment = increment;
        param.components.push_back(component);
    }
}

// Each <component> needs a name, but names are not checked against the parameter's type. Missing
// values default to 0, 0, 1 and 0.01.
void readComponentChildren(const pugi::xml_node& node, ParameterDef& param) {
    for (pugi::xml_node child : node.children("component")) {
        ParameterComponentDef component;
        component.name = child.attribute("name").as_string();
        if (component.name.empty()) throw DefinitionError(child, "Component must have a name attribute");
        component.channel = parseComponentChannel(component.name);
        component.defaultValue = attributeDouble(child.attribute("default"), 0.0);
        component.minValue = attributeDouble(child.attribute("min"), 0.0);
        component.maxValue = attributeDouble(child.attribute("max"), 1.0);
        component.increment = attributeDouble(child.attribute("inc"), 0.01);
        param.components.push_back(component);
    }
}

void readTypeSpecific(const pugi::xml_node& node, ParameterDef& param) {
    const std::string& type = param.type;
    // The display range defaults to min and max. The step defaults to 0.1, while components
    // default to 0.01.
    if (type == "double" || type == "int" || type == "float") {
        param.defaultValue = attributeDouble(node.attribute("default"), 0.0);
        param.minValue = attributeDouble(node.attribute("min"), 0.0);
        param.maxValue = attributeDouble(node.attribute("max"), 1.0);
        param.displayMin = attributeDouble(node.attribute("displayMin"), param.minValue);
        param.displayMax = attributeDouble(node.attribute("displayMax"), param.maxValue);
        param.increment = attributeDouble(node.attribute("inc"), 0.1);
    } else if (type == "bool") {
        param.defaultBool = node.attribute("default").as_bool(false);
    } else if (type == "string") {
        param.defaultString = node.attribute("default").as_string();
    } else if (type == "filepath") {
        param.defaultString = node.attribute("default").as_string();
        // mustexist is false when the attribute is absent, although a default-constructed
        // ParameterDef holds true.
        param.mustExist = node.attribute("mustexist").as_bool(false);
    } else if (type == "curve") {
        param.defaultShape = node.attribute("default_shape").as_string("linear");
        param.curveShape = parseCurveShape(param.defaultShape);
        // curveBackground is read as a whole number, 0 when absent.
        param.curveBackground = node.attribute("curve_background").as_int(0);
    } else if (type == "choice") {
        // For a choice, default is the option index, for example 1 picks the second <option>. It
        // is not checked against the number of options.
        param.defaultValue = attributeDouble(node.attribute("default"), 0.0);
        for (pugi::xml_node option : node.children("option")) {
            XMLEffectDefinition::ParameterOptionDef entry;
            entry.value = option.attribute("value").as_string();
            if (entry.value.empty()) throw DefinitionError(option, "Option must have a value attribute");
            // An option without a label shows its value.
            entry.label = option.attribute("label").as_string(entry.value.c_str());
            param.options.push_back(entry);
        }
    } else if (isComponentType(type)) {
        // <component> children take precedence over an inline default list. With neither,
        // components stays empty.
        if (node.child("component")) {
            readComponentChildren(node, param);
        } else if (node.attribute("default")) {
            try {
                readCommaComponents(node, param);
            } catch (const std::invalid_argument& e) {
                throw DefinitionError(node, e.what());
            }
        }
    }
}

}  // namespace

// Parameters keep document order. Each name maps to its position in parameterIndex, which later
// sections use to check references.
void XMLEffectDefinition::parseParameters(const pugi::xml_node& parametersNode) {
    for (pugi::xml_node node : parametersNode.children("parameter")) {
        ParameterDef param;
        param.name = node.attribute("name").as_string();
        param.type = node.attribute("type").as_string();
        param.kind = parseParamType(param.type);
        if (param.name.empty()) throw DefinitionError(node, "Parameter must have a name attribute");
        if (param.type.empty()) throw DefinitionError(node, "Parameter must have a type attribute");
        param.label = node.attribute("label").as_string();
        if (param.label.empty()) param.label = param.name;
        param.hint = node.attribute("hint").as_string();
        param.resDependent = node.attribute("res_dependent").as_string("none");
        param.resolution = parseResolutionDependency(param.resDependent);
        readTypeSpecific(node, param);

        parameters.push_back(param);
        // A repeated name keeps both entries in parameters, but the index then points at the later
        // one.
        parameterIndex[param.name] = parameters.size() - 1;
    }
}

void XMLEffectDefinition::parseUI(const pugi::xml_node& uiNode) {
    logger().logMessage(LOG_INFO, "XMLEffectDefinition::parseUI called");

    // References are checked against parameterIndex, so parseParameters must run before parseUI or
    // every reference fails.
    for (pugi::xml_node ref : uiNode.children("parameter")) {
        std::string paramName = ref.text().get();
        if (paramName.empty()) throw DefinitionError(ref, "Top-level parameter reference in <ui> cannot be empty");
        if (parameterIndex.count(paramName) == 0) {
            throw DefinitionError(ref, "Referenced top-level parameter does not exist: " + paramName);
        }
        uiTopLevelParams.push_back(UIParameterDef{paramName});
    }
    if (!uiTopLevelParams.empty()) {
        logger().logMessage(LOG_INFO, "Parsed %zu top-level parameters in <ui>", uiTopLevelParams.size());
    }

    auto readReference = [this](const pugi::xml_node& ref) {
        std::string paramName = ref.text().get();
        if (paramName.empty()) throw DefinitionError(ref, "Parameter reference cannot be empty");
        if (parameterIndex.count(paramName) == 0) {
            throw DefinitionError(ref, "Referenced parameter does not exist: " + paramName);
        }
        return UIParameterDef{paramName};
    };

    for (pugi::xml_node groupNode : uiNode.children("group")) {
        UIGroupDef group;
        group.name = groupNode.attribute("name").as_string();
        if (group.name.empty()) throw DefinitionError(groupNode, "group must have a name attribute");
        group.tooltip = groupNode.attribute("tooltip").as_string();
        // open defaults to true here, while a default-constructed UIGroupDef holds false.
        group.open = groupNode.attribute("open").as_bool(true);

        for (pugi::xml_node columnNode : groupNode.children("column")) {
            UIColumnDef column;
            column.name = columnNode.attribute("name").as_string();
            if (column.name.empty()) throw DefinitionError(columnNode, "Column must have a name attribute");
            column.tooltip = columnNode.attribute("tooltip").as_string();
            for (pugi::xml_node ref : columnNode.children("parameter")) {
                column.parameters.push_back(readReference(ref));
            }
            group.columns.push_back(column);
        }
        // Direct references are stored apart from the columns. synthesizeDefaultPages weighs them
        // after all column references.
        for (pugi::xml_node ref : groupNode.children("parameter")) {
            group.parameters.push_back(readReference(ref));
        }
        // A group holding only empty columns passes this check, because only the existence of
        // columns is tested.
        if (group.columns.empty() && group.parameters.empty()) {
            throw DefinitionError(groupNode, "group must contain either columns or direct parameter references");
        }
        uiGroups.push_back(group);
    }
    logger().logMessage(LOG_INFO, "XMLEffectDefinition::parseUI completed, parsed %zu groups", uiGroups.size());
}

// Group names are taken from uiGroups, so parseUI must run before parsePages.
void XMLEffectDefinition::parsePages(const pugi::xml_node& pagesNode) {
    logger().logMessage(LOG_INFO, "XMLEffectDefinition::parsePages called");
    std::set<std::string> groupNames;
    for (const UIGroupDef& group : uiGroups) groupNames.insert(group.name);

    for (pugi::xml_node pageNode : pagesNode.children("page")) {
        UIPageDef page;
        page.name = pageNode.attribute("name").as_string();
        if (page.name.empty()) throw DefinitionError(pageNode, "<page> must have a name attribute");

        // Text and comment nodes are skipped. Any other element than <group> or <top-level> stops
        // the read.
        for (pugi::xml_node item : pageNode.children()) {
            if (item.type() != pugi::node_element) continue;
            const std::string element = item.name();
            if (element == "group") {
                std::string groupName = item.text().get();
                if (groupName.empty()) {
                    throw DefinitionError(item, "<group> reference in <page> '" + page.name + "' cannot be empty");
                }
                if (groupNames.count(groupName) == 0) {
                    std::string available;
                    // groupNames is a std::set, so the list in the message is in sorted order.
                    for (const std::string& known : groupNames) {
                        if (!available.empty()) available += ", ";
                        available += "'" + known + "'";
                    }
                    throw DefinitionError(item, "Unknown group '" + groupName + "' referenced in <page> '" + page.name +
                                                    "'. Available groups: " + available);
                }
                page.items.push_back(UIPageItemDef{UIPageItemDef::KIND_GROUP, groupName});
            } else if (element == "top-level") {
                page.items.push_back(UIPageItemDef{UIPageItemDef::KIND_TOP_LEVEL, ""});
            } else {
                throw DefinitionError(item, "Unknown element <" + element + "> in <page> '" + page.name +
                                                "'. Valid elements: <group>, <top-level/>");
            }
        }
        logger().logMessage(LOG_INFO, "  Page '%s': %zu items", page.name.c_str(), page.items.size());
        uiPages.push_back(page);
    }
    logger().logMessage(LOG_INFO, "XMLEffectDefinition::parsePages completed, parsed %zu pages", uiPages.size());
}

// Names must be unique within the section. strobe_param and source_process are stored as written,
// without checking what they name.
void XMLEffectDefinition::parseAccumulationBuffers(const pugi::xml_node& buffersNode) {
    logger().logMessage(LOG_INFO, "Parsing <accumulation_buffers> section");
    std::set<std::string> seen;
    for (pugi::xml_node node : buffersNode.children("buffer")) {
        AccumulationBufferDef buffer;
        buffer.name = node.attribute("name").as_string();
        if (buffer.name.empty()) throw DefinitionError(node, "Accumulation buffer must have a name attribute");
        if (!seen.insert(buffer.name).second) {
            throw DefinitionError(node, "Duplicate accumulation buffer name: " + buffer.name);
        }
        buffer.strobeParam = node.attribute("strobe_param").as_string();
        buffer.sourceProcess = node.attribute("source_process").as_string();
        if (!buffer.strobeParam.empty() || !buffer.sourceProcess.empty()) {
            logger().logMessage(LOG_INFO, "  Accumulation buffer: '%s' (strobe_param='%s', source_process='%s')",
                                buffer.name.c_str(), buffer.strobeParam.c_str(), buffer.sourceProcess.c_str());
        } else {
            logger().logMessage(LOG_INFO, "  Accumulation buffer: '%s'", buffer.name.c_str());
        }
        accumulationBuffers.push_back(buffer);
    }
    logger().logMessage(LOG_INFO, "Parsed %zu accumulation buffer(s)", accumulationBuffers.size());
}

// Every buffer needs a name, one of the seven listed types and a count. The count text ("image",
// "param:<name>" or a number) is stored unchecked.
void XMLEffectDefinition::parseDeviceBuffers(const pugi::xml_node& buffersNode) {
    static constexpr size_t kMaxDeviceBuffers = 8;
    logger().logMessage(LOG_INFO, "Parsing <device_buffers> section");
    std::set<std::string> seen;
    for (pugi::xml_node node : buffersNode.children("buffer")) {
        DeviceBufferDef buffer;
        buffer.name = node.attribute("name").as_string();
        if (buffer.name.empty()) throw DefinitionError(node, "Device buffer must have a name attribute");
        buffer.type = node.attribute("type").as_string();
        if (buffer.type.empty()) {
            throw DefinitionError(node, "Device buffer '" + buffer.name + "' must have a type attribute");
        }
        if (!isOneOf(buffer.type, {"float", "float2", "float3", "float4", "int", "uint32", "uint64"})) {
            throw DefinitionError(node, "Device buffer '" + buffer.name + "' has invalid type '" + buffer.type +
                                            "'. Valid types: float, float2, float3, float4, int, uint32, uint64");
        }
        buffer.elementType = parseDeviceBufferType(buffer.type);
        buffer.count = node.attribute("count").as_string();
        if (buffer.count.empty()) {
            throw DefinitionError(node, "Device buffer '" + buffer.name + "' must have a count attribute");
        }
        // Duplicates are found only after type and count pass, so a duplicate with a bad type
        // reports the type.
        if (!seen.insert(buffer.name).second) {
            throw DefinitionError(node, "Duplicate device buffer name: " + buffer.name);
        }
        logger().logMessage(LOG_INFO, "  Device buffer: '%s' (type=%s, count=%s)", buffer.name.c_str(),
                            buffer.type.c_str(), buffer.count.c_str());
        deviceBuffers.push_back(buffer);
    }
    // The limit is checked after the loop, so the message gives the full number read: nine buffers
    // report 9.
    if (deviceBuffers.size() > kMaxDeviceBuffers) {
        throw DefinitionError(buffersNode, "Too many device buffers (" + std::to_string(deviceBuffers.size()) +
                                               "). Maximum is " + std::to_string(kMaxDeviceBuffers));
    }
    logger().logMessage(LOG_INFO, "Parsed %zu device buffer(s)", deviceBuffers.size());
}

void XMLEffectDefinition::parseAudioReactive(const pugi::xml_node& audioNode) {
    logger().logMessage(LOG_INFO, "Parsing <audio_reactive> section");
    // The text is kept for the whole-number check and the log, while as_int supplies the value
    // itself.
    const std::string slotsText = audioNode.attribute("slots").as_string("0");
    int slots = audioNode.attribute("slots").as_int(0);
    // A count that is not a whole number turns audio off, one beyond the
    // limit is capped: both are said (defcheck refuses them).
    char* end = nullptr;
    // strtol is used only to find where the number ends: "4x" stops at 'x' and "" stops at the
    // start, and both turn audio off. Leading whitespace is skipped by strtol, so " 4" passes.
    std::strtol(slotsText.c_str(), &end, 10);
    if (end == slotsText.c_str() || *end != '\0') {
        logger().logMessage(LOG_ERROR, "  <audio_reactive> slots '%s' is not a whole number: no audio reactivity",
                            slotsText.c_str());
        slots = 0;
    } else if (slots > MAX_AUDIO_SLOTS) {
        logger().logMessage(LOG_ERROR, "  <audio_reactive> slots %s is above the maximum of %d: using %d",
                            slotsText.c_str(), MAX_AUDIO_SLOTS, MAX_AUDIO_SLOTS);
        slots = MAX_AUDIO_SLOTS;
    }
    // Zero and negative counts, including those set to 0 above, leave audio off and skip the
    // targets entirely.
    if (slots < 1) {
        logger().logMessage(LOG_INFO, "  <audio_reactive> has no slots (slots=%d)", slots);
        audioReactive.slots = 0;
        return;
    }
    audioReactive.slots = slots;
    // Targets need names already in parameterIndex. Unnamed or unknown targets are logged and
    // skipped, not fatal.
    for (pugi::xml_node target : audioNode.children("target")) {
        std::string targetName = target.attribute("name").as_string();
        if (targetName.empty()) {
            logger().logMessage(LOG_INFO, "  Skipping <target> with no name attribute");
            continue;
        }
        if (parameterIndex.count(targetName) == 0) {
            logger().logMessage(LOG_INFO, "  Audio reactive target '%s' not found in <parameters> — skipping",
                                targetName.c_str());
            continue;
        }
        logger().logMessage(LOG_INFO, "  Audio reactive target: '%s'", targetName.c_str());
        audioReactive.targets.push_back(AudioReactiveTargetDef{targetName});
    }
    logger().logMessage(LOG_INFO, "Parsed audio_reactive: %d slots, %zu targets", audioReactive.slots,
                        audioReactive.targets.size());
}

// Holds the effect-wide execution text as written, "1" when absent. Processes are kept in document
// order.
void XMLEffectDefinition::parsePipelines(const pugi::xml_node& pipelineNode) {
    logger().logMessage(LOG_INFO, "Parsing <pipeline> section (refactored structure)");
    effectExecutions = pipelineNode.attribute("executions").as_string("1");
    if (effectExecutions != "1") {
        logger().logMessage(LOG_INFO, "Effect executions (from <pipeline>): %s", effectExecutions.c_str());
    }
    for (pugi::xml_node processNode : pipelineNode.children("process")) {
        pipelines.push_back(parsePipelineDef(processNode));
    }
}

// A process without a name becomes "unnamed_process". An empty executions text means one run, as
// the log line shows.
XMLEffectDefinition::PipelineDef XMLEffectDefinition::parsePipelineDef(const pugi::xml_node& processNode) {
    PipelineDef pipeline;
    pipeline.name = processNode.attribute("name").as_string("unnamed_process");
    pipeline.executions = processNode.attribute("executions").as_string();
    pipeline.initialization = processNode.attribute("initialization").as_string();

    for (pugi::xml_node child : processNode.children()) {
        if (child.type() != pugi::node_element) continue;
        const std::string platform = child.name();
        // Child elements other than cuda, opencl and metal are ignored, so one process can list a
        // kernel per platform.
        if (!isOneOf(platform, {"cuda", "opencl", "metal"})) continue;

        KernelDef kernel;
        kernel.platform = platform;
        kernel.platformKind = parseKernelPlatform(platform);
        kernel.file = child.attribute("file").as_string();
        kernel.executions = readKernelExecutions(child, kernel.file);
        kernel.dispatch = child.attribute("dispatch").as_string("image");
        kernel.dispatchMode = parseDispatchMode(kernel.dispatch);
        kernel.buffer = child.attribute("buffer").as_string();
        // Count dispatch sizes the launch by a device buffer, so a buffer is required. The buffer
        // name is not checked against deviceBuffers here.
        if (kernel.dispatch == "count" && kernel.buffer.empty()) {
            throw DefinitionError(child, "Kernel '" + kernel.file + "' has dispatch=\"count\" but no buffer attribute");
        }
        // Logged at the default level. The dispatch and buffer are shown only when they differ
        // from plain image dispatch.
        if (kernel.dispatch != "image") {
            logger().logMessage("    Kernel: %s (platform=%s, executions=%d, dispatch=%s, buffer=%s)",
                                kernel.file.c_str(), kernel.platform.c_str(), kernel.executions,
                                kernel.dispatch.c_str(), kernel.buffer.c_str());
        } else {
            logger().logMessage("    Kernel: %s (platform=%s, executions=%d)", kernel.file.c_str(),
                                kernel.platform.c_str(), kernel.executions);
        }
        pipeline.kernels.push_back(kernel);
    }
    logger().logMessage(LOG_INFO, "  Process '%s': %zu kernels, executions=%s, init=%s", pipeline.name.c_str(),
                        pipeline.kernels.size(), pipeline.executions.empty() ? "1" : pipeline.executions.c_str(),
                        pipeline.initialization.empty() ? "none" : pipeline.initialization.c_str());
    return pipeline;
}

// Steps without a <kernels> child keep an empty kernel list. Each element under <kernels> is taken
// as a kernel, with its tag name as the platform.
void XMLEffectDefinition::parsePipeline(const pugi::xml_node& pipelineNode) {
    for (pugi::xml_node stepNode : pipelineNode.children("step")) {
        PipelineStepDef step;
        step.name = stepNode.attribute("name").as_string();
        if (step.name.empty()) throw DefinitionError(stepNode, "Pipeline step must have a name attribute");
        // Step executions is stored as given by as_int, 1 when absent.
        step.executions = stepNode.attribute("executions").as_int(1);
        if (pugi::xml_node kernelsNode = stepNode.child("kernels")) {
            for (pugi::xml_node kernelNode : kernelsNode.children()) {
                if (kernelNode.type() != pugi::node_element) continue;
                StepKernelDef kernel;
                kernel.platform = kernelNode.name();
                kernel.platformKind = parseKernelPlatform(kernel.platform);
                kernel.file = kernelNode.attribute("file").as_string();
                if (kernel.file.empty()) throw DefinitionError(kernelNode, "Kernel must have a file attribute");
                step.kernels.push_back(kernel);
            }
        }
        pipelineSteps.push_back(step);
    }
}

void XMLEffectDefinition::parseKernels(const pugi::xml_node& kernelsNode) {
    // Every child element becomes a kernel with its tag as the platform text. Its count passes
    // through readKernelExecutions, so it is capped like process kernels.
    for (pugi::xml_node kernelNode : kernelsNode.children()) {
        if (kernelNode.type() != pugi::node_element) continue;
        KernelDef kernel;
        kernel.platform = kernelNode.name();
        kernel.platformKind = parseKernelPlatform(kernel.platform);
        kernel.file = kernelNode.attribute("file").as_string();
        if (kernel.file.empty()) throw DefinitionError(kernelNode, "Kernel must have a file attribute");
        kernel.executions = readKernelExecutions(kernelNode, kernel.file);
        kernels.push_back(kernel);
    }
}

void XMLEffectDefinition::parseIdentityConditions(const pugi::xml_node& conditionsNode) {
    for (pugi::xml_node conditionNode : conditionsNode.children("condition")) {
        pugi::xml_node paramNode = conditionNode.child("parameter");
        if (!paramNode) throw DefinitionError(conditionNode, "Condition must have a parameter element");
        IdentityConditionDef condition;
        condition.parameterName = paramNode.attribute("name").as_string();
        condition.op = paramNode.attribute("operator").as_string();
        condition.opKind = parseIdentityOperator(condition.op);
        condition.value = attributeDouble(paramNode.attribute("value"), 0.0);
        if (condition.parameterName.empty()) {
            throw DefinitionError(paramNode, "Parameter in condition must have a name attribute");
        }
        if (condition.op.empty())
            throw DefinitionError(paramNode, "Parameter in condition must have an operator attribute");
        if (parameterIndex.count(condition.parameterName) == 0) {
            throw DefinitionError(paramNode, "Referenced parameter does not exist: " + condition.parameterName);
        }
        identityConditions.push_back(condition);
    }
}

void XMLEffectDefinition::parseOverlays(const pugi::xml_node& overlaysNode) {
    logger().logMessage(LOG_INFO, "Parsing <overlays> section");
    // Any coordinates value other than the two centred forms, including a misspelling, gives uv.
    const std::string coordinates = overlaysNode.attribute("coordinates").as_string("uv");
    if (coordinates == "centered") {
        overlayCoordSystem = COORD_CENTERED;
        logger().logMessage(LOG_INFO, "Overlay coordinate system: centered (-0.5 to 0.5)");
    } else if (coordinates == "centered_aspect") {
        overlayCoordSystem = COORD_CENTERED_ASPECT;
        logger().logMessage(LOG_INFO, "Overlay coordinate system: centered_aspect (aspect-corrected)");
    } else {
        overlayCoordSystem = COORD_UV;
        logger().logMessage(LOG_INFO, "Overlay coordinate system: uv (0-1 range)");
    }

    for (pugi::xml_node node : overlaysNode.children()) {
        if (node.type() != pugi::node_element) continue;
        OverlayDef overlay;
        // Unknown top-level elements are skipped. An overlay is kept only when it has a param or a
        // center; nested children are not filtered this way.
        if (!parseOverlayDef(node, overlay)) continue;
        if (!overlay.param.empty() || !overlay.center.empty()) overlays.push_back(overlay);
    }
    logger().logMessage(LOG_INFO, "Parsed %zu overlays", overlays.size());
}

bool XMLEffectDefinition::parseOverlayDef(const pugi::xml_node& overlayNode, OverlayDef& overlay, int depth) {
    // Far beyond any real handle layout; a runaway file must not exhaust the
    // host's stack.
    static constexpr int kMaxOverlayNesting = 32;
    // The top-level call has depth 0, so 33 levels pass and the 34th throws.
    if (depth > kMaxOverlayNesting) {
        throw DefinitionError(overlayNode,
                              "Overlays nested more than " + std::to_string(kMaxOverlayNesting) + " levels deep");
    }
    const int type = overlayTypeFromElement(overlayNode.name());
    if (type < 0) {
        logger().logMessage(LOG_INFO, "Unknown overlay type '%s', skipping", overlayNode.name());
        return false;
    }
    overlay.type = type;
    overlay.param = overlayNode.attribute("param").as_string();
    // style defaults to "crosshair". fixed_x and fixed_magnitude default to 0.5 and 0.1 and are
    // narrowed to float.
    overlay.style = overlayNode.attribute("style").as_string("crosshair");
    overlay.visibleWhen = overlayNode.attribute("visible_when").as_string();
    overlay.label = overlayNode.attribute("label").as_string();
    overlay.color = parseOverlayColor(overlayNode.attribute("color").as_string());
    overlay.center = overlayNode.attribute("center").as_string();
    overlay.fixedX = static_cast<float>(attributeDouble(overlayNode.attribute("fixed_x"), 0.5));
    overlay.direction = overlayNode.attribute("direction").as_string();
    overlay.magnitude = overlayNode.attribute("magnitude").as_string();
    overlay.fixedMagnitude = static_cast<float>(attributeDouble(overlayNode.attribute("fixed_magnitude"), 0.1));
    overlay.angle = overlayNode.attribute("angle").as_string();

    // Recurses only into vector, radius and scale2d children, one level deeper each time, so
    // children can hold children of their own.
    for (pugi::xml_node childNode : overlayNode.children()) {
        if (childNode.type() != pugi::node_element || !isNestedOverlayElement(childNode.name())) continue;
        OverlayDef child;
        if (parseOverlayDef(childNode, child, depth + 1)) overlay.children.push_back(child);
    }
    logger().logMessage(LOG_INFO, "Parsed overlay: type=%s, param=%s, style=%s", overlayNode.name(),
                        overlay.param.c_str(), overlay.style.c_str());
    return true;
}
