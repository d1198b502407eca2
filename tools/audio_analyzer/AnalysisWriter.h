#pragma once
// Writes an analysis as the analysis JSON wrapped in the sidecar container.

#include <string>

#include "AudioFeatures.h"

// The JSON document of an analysis.
std::string analysisJson(const AnalysisResult& result, const std::string& sourceFile, int sampleRate);

// Writes the container beside the target under a temporary name of its own
// (mkstemp: never a name another user could have planted a link at), reads
// it back as the effects will, and only then renames it into place: a run
// that fails, or writes what the effects would refuse, leaves the earlier
// analysis as it was. False with a message on failure.
bool writeAnalysisFile(const std::string& path, const std::string& json, std::string& error);
