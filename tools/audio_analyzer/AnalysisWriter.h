#pragma once
// Writes an analysis as the analysis JSON wrapped in the sidecar container.

#include <string>

#include "AudioFeatures.h"

// The JSON document of an analysis.
std::string analysisJson(const AnalysisResult& result, const std::string& sourceFile, int sampleRate);

// Writes the container beside the target under a temporary name and renames
// it into place, so a failed run never leaves a partial file where a good
// analysis was. False with a message on failure.
bool writeAnalysisFile(const std::string& path, const std::string& json, std::string& error);
