// The analysis tool the effects run to analyse an audio file: decodes it,
// computes loudness, frequency bands, onsets and beats, and writes the
// analysis next to the audio file.

#include <cstdio>
#include <string>
#include <vector>

#include "AnalysisWriter.h"
#include "AudioDecode.h"
#include "AudioFeatures.h"
#include "CommandLine.h"
#include "audio/AudioLimits.h"
#include "audio/AudioPaths.h"

namespace {

// Usage errors exit 2 and a stems request exits 3, apart from the 1 that fail returns for decode,
// sample-rate and write errors.
constexpr int EXIT_USAGE = 2;
constexpr int EXIT_NO_STEMS = 3;
// The denominator of every PROGRESS line. main prints step 0 before decoding and 1 after it, then
// one more for each callback from analyzeAudio and one after the file is written.
constexpr int TOTAL_STEPS = 4;

const char* const STEMS_UNAVAILABLE =
    "Stem separation is not available: this analysis tool ships without a separation model. "
    "Use Analyze to analyse the full mix.";

// Flushed at once so a process reading stdout through a pipe sees each line when it is printed
// rather than when the buffer fills.
void progress(int step) {
    std::printf("PROGRESS:%d/%d\n", step, TOTAL_STEPS);
    std::fflush(stdout);
}

// The effects read analyses of 0.1 to 1000 frames per second; a sample rate
// whose analysis rate falls outside is refused before any work.
bool checkSampleRate(int sampleRate, std::string& error) {
    // The sample rate is widened to double before dividing, so a hop that does not divide it
    // evenly still gives a fractional rate to compare.
    const double rate = static_cast<double>(sampleRate) / hopSizeFor(sampleRate);
    if (rate >= AudioLimits::MIN_ANALYSIS_RATE && rate <= AudioLimits::MAX_ANALYSIS_RATE) return true;
    char text[200];
    std::snprintf(text, sizeof(text),
                  "sample rate %d Hz gives %.4g analysis frames per second, outside the %g to %g the effects read",
                  sampleRate, rate, AudioLimits::MIN_ANALYSIS_RATE, AudioLimits::MAX_ANALYSIS_RATE);
    error = text;
    return false;
}

int fail(const std::string& message) {
    std::fprintf(stderr, "corvane_audio: %s\n", message.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    AnalyzerOptions options;
    std::string error;
    // argv + 1 skips the program name.
    if (!parseAnalyzerArguments(std::vector<std::string>(argv + 1, argv + argc), options, error)) {
        std::fprintf(stderr, "corvane_audio: %s\n%s", error.c_str(), analyzerUsage().c_str());
        return EXIT_USAGE;
    }
    if (options.help) {
        std::fputs(analyzerUsage().c_str(), stdout);
        return 0;
    }
    if (options.stems) {
        std::fprintf(stderr, "%s\n", STEMS_UNAVAILABLE);
        return EXIT_NO_STEMS;
    }
    // Falls through to the full-mix analysis below; incremental is not read in this file.
    if (options.analyzeStems) std::printf("No separated stems: analysing the full mix.\n");

    int step = 0;
    progress(step);
    DecodedAudio audio;
    if (!decodeAudioFile(options.input, audio, error)) return fail(error);
    if (!checkSampleRate(audio.sampleRate, error)) return fail(error);
    // Non-finite samples only draw a warning, and the analysis goes on.
    if (audio.repairedSamples > 0)
        std::fprintf(stderr, "corvane_audio: %llu samples were not finite numbers and were read as silence\n",
                     static_cast<unsigned long long>(audio.repairedSamples));
    progress(++step);

    // The callback captures step by reference, so each call advances the same counter that the
    // later progress call continues from.
    const AnalysisResult result = analyzeAudio(audio, [&] { progress(++step); });
    const std::string json = analysisJson(result, options.input, audio.sampleRate);
    // The analysis path is derived from the input path.
    const std::string output = companionPath(options.input);
    if (!writeAnalysisFile(output, json, error)) return fail(error);
    progress(++step);
    std::printf("Wrote %s: %zu frames at %.3f per second, %zu beats (%.1f BPM), %zu onsets\n", output.c_str(),
                result.rows.size(), result.analysisRate, result.beatTimes.size(), result.tempoBpm,
                result.onsetTimes.size());
    return 0;
}
