#pragma once
// Small definitions built from XML text for the describe tests.

#include <string>

#include "definition/XMLEffectDefinition.h"

// An effect document around the given sections (parameters, ui, overlays,
// audio_reactive...), with the pipeline every embedded definition needs.
std::string effectXml(const std::string& sections);

// Parses effectXml(sections); fails the calling test when it does not parse.
XMLEffectDefinition parseDefinition(const std::string& sections);
