/*
 * Maps type names to the encoding a preset value uses; kindOfTag adds vec4 to the declared names,
 * and any unknown name gives None.
 */
#include "presets/PresetValueKind.h"

PresetValueKind kindOfDeclaredType(const std::string& type) {
    if (type == "float" || type == "double") return PresetValueKind::Number;
    if (type == "int" || type == "choice") return PresetValueKind::Integer;
    if (type == "bool") return PresetValueKind::Flag;
    if (type == "vec2") return PresetValueKind::Pair;
    if (type == "vec3" || type == "color") return PresetValueKind::Triple;
    if (type == "color_rgba") return PresetValueKind::Quad;
    if (type == "string" || type == "filepath") return PresetValueKind::Text;
    return PresetValueKind::None;
}

PresetValueKind kindOfTag(const std::string& tag) {
    // Files may carry the declared type names as well as the written tags.
    if (tag == "vec4") return PresetValueKind::Quad;
    return kindOfDeclaredType(tag);
}
