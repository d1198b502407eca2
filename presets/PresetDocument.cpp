/*
 * Builds the XML text of a preset file with pugixml: a declaration, a meta block with effect,
 * version and created stamp, and a parameters block. Definition parameters are written first, in
 * definition order. Each is tagged by getTypeString and encoded by the kind its declared type maps
 * to. Remaining values not named by the definition or the skip list follow in map order, encoded
 * by their own type tag. Numbers pass through formatPresetNumber, so the text does not depend on
 * the locale.
 */
#include "presets/PresetDocument.h"

#include <set>
#include <sstream>

#include <pugixml.hpp>

#include "presets/PresetNumberText.h"
#include "presets/PresetValueKind.h"

namespace {

// Values that never go into a file, whatever the value map holds: the
// preset controls themselves, the audio file and its status, and the
// controls that belong to the host session rather than to a look.
const std::set<std::string>& skipNames() {
    static const std::set<std::string> names = {
        "audio_file",      "audio_status", "preset_list",   "factory_preset_list",
        "preset_name",     "save_preset",  "load_preset",   "delete_preset",
        "refresh_presets", "Blend",        "show_overlays",
    };
    return names;
}

// A definition parameter skipped here still lands in definitionNames, so the second pass does not
// write a value of that name either.
bool skipsDefinitionParameter(const XMLEffectDefinition::ParameterDef& def) {
    return def.name == "preset_file" || def.name == "load_preset" || def.name == "save_preset" ||
           def.type == "pushbutton";
}

// Comma-separated with no spaces, so {0.5, 1, 0.25} gives "0.5,1,0.25", which readVector splits
// back on ','.
std::string joinComponents(const float* components, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        if (i > 0) text += ',';
        text += formatPresetNumber(static_cast<double>(components[i]));
    }
    return text;
}

std::string encodeValue(const ParameterValue& value, PresetValueKind kind) {
    float c[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    switch (kind) {
        case PresetValueKind::Number:
            return formatPresetNumber(value.asDouble());
        case PresetValueKind::Integer:
            return std::to_string(value.asInt());
        case PresetValueKind::Flag:
            return value.asBool() ? "true" : "false";
        case PresetValueKind::Pair:
            value.asVec2(c[0], c[1]);
            return joinComponents(c, 2);
        case PresetValueKind::Triple:
            value.asVec3(c[0], c[1], c[2]);
            return joinComponents(c, 3);
        case PresetValueKind::Quad:
            value.asVec4(c[0], c[1], c[2], c[3]);
            return joinComponents(c, 4);
        case PresetValueKind::Text:
            return value.asString();
        // None yields an empty string, yet the caller still writes a param element for it with
        // value="".
        case PresetValueKind::None:
            break;
    }
    return {};
}

void appendParam(pugi::xml_node& parameters, const std::string& name, const char* type, const std::string& value) {
    pugi::xml_node param = parameters.append_child("param");
    param.append_attribute("name").set_value(name.c_str());
    // A null type leaves out the type attribute altogether rather than writing an empty one.
    if (type != nullptr) param.append_attribute("type").set_value(type);
    param.append_attribute("value").set_value(value.c_str());
}

// A value that is no definition parameter is written by its own kind.
void appendAdditional(pugi::xml_node& parameters, const std::string& name, const ParameterValue& value) {
    // Any type tag without a case here is written as a param with no type attribute and an empty
    // value.
    switch (value.getTypeTag()) {
        case ParameterValue::DOUBLE:
            appendParam(parameters, name, "float", encodeValue(value, PresetValueKind::Number));
            break;
        case ParameterValue::INT:
            appendParam(parameters, name, "int", encodeValue(value, PresetValueKind::Integer));
            break;
        case ParameterValue::BOOL:
            appendParam(parameters, name, "bool", encodeValue(value, PresetValueKind::Flag));
            break;
        case ParameterValue::STRING:
            appendParam(parameters, name, "string", encodeValue(value, PresetValueKind::Text));
            break;
        default:
            appendParam(parameters, name, nullptr, std::string());
            break;
    }
}

}  // namespace

std::string PresetManager::getTypeString(const std::string& declaredType) {
    if (declaredType == "double") return "float";
    if (declaredType == "color") return "vec3";
    if (declaredType == "color_rgba") return "vec4";
    return declaredType;
}

std::string presetDocumentText(const std::string& effectName, const std::string& version, const std::string& created,
                               const PresetValues& values, const XMLEffectDefinition& definition) {
    pugi::xml_document doc;
    pugi::xml_node declaration = doc.append_child(pugi::node_declaration);
    declaration.append_attribute("version").set_value("1.0");
    declaration.append_attribute("encoding").set_value("UTF-8");

    pugi::xml_node preset = doc.append_child("preset");
    pugi::xml_node meta = preset.append_child("meta");
    meta.append_child("effect").text().set(effectName.c_str());
    meta.append_child("version").text().set(version.c_str());
    meta.append_child("created").text().set(created.c_str());
    pugi::xml_node parameters = preset.append_child("parameters");

    // Every definition name is recorded, skipped ones included, before the skip test below.
    std::set<std::string> definitionNames;
    for (const auto& def : definition.getParameters()) {
        definitionNames.insert(def.name);
        if (skipsDefinitionParameter(def)) continue;
        auto found = values.find(def.name);
        // A definition parameter with no entry in the value map writes nothing.
        if (found == values.end()) continue;
        const std::string tag = PresetManager::getTypeString(def.type);
        // The tag comes from getTypeString, but the encoding is chosen by kindOfDeclaredType on
        // the raw declared type.
        appendParam(parameters, def.name, tag.c_str(), encodeValue(found->second, kindOfDeclaredType(def.type)));
    }
    for (const auto& [name, value] : values) {
        // Each value is written at most once: names from the definition only in the first pass,
        // and skip-list names never.
        if (definitionNames.count(name) != 0 || skipNames().count(name) != 0) continue;
        appendAdditional(parameters, name, value);
    }

    std::ostringstream out;
    // Tab indentation gives the layout shown in PresetManager.h.
    doc.save(out, "\t", pugi::format_default, pugi::encoding_auto);
    return out.str();
}
