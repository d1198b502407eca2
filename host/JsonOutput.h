// JSON views of host objects: raw property sets, and the describe report of
// a plug-in (descriptor, then clips and parameters per context).
#pragma once

#include <nlohmann/json.hpp>

#include "host/Objects.h"
#include "host/PropertySet.h"

namespace ofxhost {

class Plugin;

// The text of a JSON value, as every command writes it. Text from a
// plug-in may be any bytes: bytes that are not valid UTF-8 become U+FFFD
// instead of failing the whole report.
std::string jsonText(const nlohmann::json& value, int indent = -1);

nlohmann::json propertiesJson(const PropertySet& props);
nlohmann::json clipJson(const Clip& clip);
nlohmann::json paramJson(const Param& param);
nlohmann::json descriptorJson(const Plugin& plugin, const EffectObject& descriptor);
nlohmann::json contextJson(const EffectObject& contextDescriptor);

}  // namespace ofxhost
