#pragma once
// Small helpers shared by the definition tests: wrap a fragment in a minimal
// document, parse it through either entry point, and read a private log.

#include <string>

#include "TestLog.h"

#include "definition/XMLEffectDefinition.h"

// <effect name="Test" category="Tests"> + body + </effect>
std::string effectDocument(const std::string& body);

// Parses text with the embedded entry; returns the reported reason, or an
// empty text on success.
std::string embeddedError(XMLEffectDefinition& definition, const std::string& text);

// Writes text to a temporary file and parses it with the file entry.
void parseAsFile(XMLEffectDefinition& definition, const std::string& text);

// Parses text with the file entry; returns the exception's text, or empty.
std::string fileError(const std::string& text);
