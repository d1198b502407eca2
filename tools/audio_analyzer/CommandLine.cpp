/*
 * Parses the analyzer's arguments into AnalyzerOptions and supplies its usage text. Options may
 * come in any order, and a repeated value option keeps its last value.
 */
#include "CommandLine.h"

bool parseAnalyzerArguments(const std::vector<std::string>& args, AnalyzerOptions& options, std::string& error) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Takes the next argument as the value and advances i past it, whatever it looks like:
        // "--input --stems" sets the input to "--stems".
        auto value = [&](std::string& into) {
            if (i + 1 >= args.size()) {
                error = "option " + a + " needs a value";
                return false;
            }
            into = args[++i];
            return true;
        };
        if (a == "--input") {
            if (!value(options.input)) return false;
        } else if (a == "--model") {
            if (!value(options.model)) return false;
        } else if (a == "--stems") {
            options.stems = true;
        } else if (a == "--analyze-stems") {
            options.analyzeStems = true;
        } else if (a == "--incremental") {
            options.incremental = true;
        } else if (a == "--help" || a == "-h") {
            options.help = true;
        } else {
            // Anything not listed is rejected, including a bare file path without --input.
            error = "unknown option '" + a + "'";
            return false;
        }
    }
    // An input is required only without --help and --stems, so "--stems" alone passes here.
    if (!options.help && !options.stems && options.input.empty()) {
        error = "missing --input AUDIO_FILE";
        return false;
    }
    return true;
}

std::string analyzerUsage() {
    return "usage: corvane_audio --input AUDIO_FILE [--analyze-stems [--incremental]]\n"
           "\n"
           "Analyses AUDIO_FILE (WAV, FLAC, OGG and whatever libsndfile decodes) and writes\n"
           "the analysis next to it, with the extension replaced by .corvane_audio.\n"
           "Progress lines PROGRESS:<step>/<steps> go to standard output; the exit status\n"
           "is 0 on success. --stems (stem separation) is not available in this tool.\n";
}
