#pragma once
// The analysis tool's command line:
//
//   corvane_audio --input AUDIO                          analyse AUDIO
//   corvane_audio --input AUDIO --stems --model MODEL    separate stems (not available)
//   corvane_audio --input AUDIO --analyze-stems [--incremental]
//   corvane_audio --help

#include <string>
#include <vector>

struct AnalyzerOptions {
    std::string input;
    bool stems = false;
    std::string model;
    bool analyzeStems = false;
    bool incremental = false;
    bool help = false;
};

// False with a message for an unknown option or a missing value.
bool parseAnalyzerArguments(const std::vector<std::string>& args, AnalyzerOptions& options, std::string& error);

std::string analyzerUsage();
