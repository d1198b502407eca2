// The plug-in's parameters as the preview page sees them: one record per
// parameter (type, labels, ranges, value, state) and the pages that lay them
// out. The shapes are those of docs/PREVIEW_PROTOCOL.md.
#pragma once

#include <nlohmann/json.hpp>

#include "host/Objects.h"

namespace ofxhost::serve {

// "double", "double2d", "rgba", "choice", "group", … for an OpenFX type.
std::string pageParamType(const std::string& type);

// The record of one parameter with its value at time.
nlohmann::json paramRecord(const Param& param, double time);

// Every parameter's record, in definition order.
nlohmann::json paramRecords(const EffectObject& effect, double time);

// The pages and their children in order, then, named "", a page holding
// the top-level parameters no page names (every one when there are no
// pages).
nlohmann::json pageRecords(const EffectObject& effect);

// The records of records that differ from those of before (by name).
nlohmann::json changedRecords(const nlohmann::json& before, const nlohmann::json& after);

}  // namespace ofxhost::serve
