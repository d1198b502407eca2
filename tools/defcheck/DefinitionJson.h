#pragma once
// The whole parsed definition as JSON, every record with every field, in
// declaration order.

#include <nlohmann/json.hpp>

#include "definition/XMLEffectDefinition.h"

nlohmann::ordered_json definitionToJson(const XMLEffectDefinition& definition);
