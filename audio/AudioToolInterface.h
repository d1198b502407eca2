#pragma once
// What the plug-in relies on about the external analysis tool: where it is
// installed, the argument vector it is started with, and the progress lines
// it prints. The tool runs without a shell: every argument, the audio path
// included, reaches it as one literal string.

#include <cstdint>
#include <string>
#include <vector>

// The tool's place below the user's home folder.
constexpr const char* AUDIO_TOOL_HOME_RELATIVE_PATH = "/.config/corvanestudio/tools/corvane_audio";
// Prefix of a progress line: "PROGRESS:<current>/<total>".
constexpr const char* AUDIO_TOOL_PROGRESS_PREFIX = "PROGRESS:";
// Largest step count a progress line may report.
constexpr int32_t MAX_PROGRESS_STEPS = 1000000;

enum class AudioToolRequest {
    AnalyzeFile,   // analyse the audio file (no extra arguments)
    ExtractStems,  // separate stems with a model, then analyse
    AnalyzeStems,  // analyse separated stems, reusing earlier results
};

// The tool's location for a given HOME value; empty when home is null or empty.
std::string audioToolPathForHome(const char* home);
// The location for the current HOME.
std::string audioToolLocation();
// True when HOME is set and a readable file is at the location.
bool isAudioToolInstalled();

// Model name for the "Stem Model" choice index: 1 is "htdemucs_ft", anything
// else "htdemucs_6s".
std::string stemModelName(int32_t choiceIndex);

// The full argument vector, tool path first:
//   tool --input AUDIO
//   tool --input AUDIO --stems --model MODEL
//   tool --input AUDIO --analyze-stems --incremental
std::vector<std::string> audioToolArguments(const std::string& toolPath, const std::string& audioPath,
                                            AudioToolRequest request, const std::string& model);

// How long a run may take before it is stopped, from the audio file's size
// (the length of the audio, as far as the plug-in can tell without decoding
// it): a base time plus a time per megabyte, capped; stem separation is
// given far longer than analysis.
int64_t audioToolDeadlineMs(uint64_t audioFileBytes, AudioToolRequest request);

// True for the request whose run separates stems (drawn as such in the banner).
bool requestSeparatesStems(AudioToolRequest request);

// Reads "PROGRESS:<current>/<total>" (decimal, 0 <= current <= total <=
// MAX_PROGRESS_STEPS, optionally followed by blanks, a line end or further
// words). Anything else is not a progress line and leaves the outputs alone.
bool parseProgressLine(const std::string& line, int32_t& current, int32_t& total);
