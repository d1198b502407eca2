/*
 * Builds the tool's location from HOME, its argument vector and its run deadline, and parses its
 * progress lines. Nothing here starts a process, and only audioToolLocation and
 * isAudioToolInstalled look at the environment or the file system.
 */
#include "audio/AudioToolInterface.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// Reads an unsigned decimal at text[pos]; false without a digit or above the limit.
bool readCount(const std::string& text, size_t& pos, int32_t& value) {
    const size_t start = pos;
    int64_t v = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
        v = v * 10 + (text[pos] - '0');
        // The value is checked after each digit, so v never grows much past MAX_PROGRESS_STEPS and
        // the int64_t cannot overflow, however many digits follow.
        if (v > MAX_PROGRESS_STEPS) return false;
        ++pos;
    }
    if (pos == start) return false;
    value = static_cast<int32_t>(v);
    return true;
}

}  // namespace

std::string audioToolPathForHome(const char* home) {
    if (home == nullptr || *home == '\0') return {};
    return std::string(home) + AUDIO_TOOL_HOME_RELATIVE_PATH;
}

std::string audioToolLocation() { return audioToolPathForHome(std::getenv("HOME")); }

bool isAudioToolInstalled() {
    const std::string path = audioToolLocation();
    // Only readability is tested, not whether the file may be executed.
    return !path.empty() && access(path.c_str(), R_OK) == 0;
}

std::string stemModelName(int32_t choiceIndex) { return choiceIndex == 1 ? "htdemucs_ft" : "htdemucs_6s"; }

std::vector<std::string> audioToolArguments(const std::string& toolPath, const std::string& audioPath,
                                            AudioToolRequest request, const std::string& model) {
    std::vector<std::string> args = {toolPath, "--input", audioPath};
    switch (request) {
        case AudioToolRequest::AnalyzeFile:
            break;
        case AudioToolRequest::ExtractStems:
            args.insert(args.end(), {"--stems", "--model", model});
            break;
        case AudioToolRequest::AnalyzeStems:
            args.insert(args.end(), {"--analyze-stems", "--incremental"});
            break;
    }
    return args;
}

int64_t audioToolDeadlineMs(uint64_t audioFileBytes, AudioToolRequest request) {
    struct Allowance {
        int64_t baseSeconds;
        int64_t secondsPerMegabyte;
        int64_t capSeconds;
    };
    // A megabyte is about six seconds of CD audio or a minute of MP3.
    constexpr Allowance ANALYSIS = {120, 30, 30 * 60};
    constexpr Allowance SEPARATION = {600, 300, 4 * 3600};
    const Allowance& a = requestSeparatesStems(request) ? SEPARATION : ANALYSIS;
    // Megabytes are whole and truncated. For analysis, a 10 MB file gets 120 + 10 * 30 = 420 s,
    // and a 60 MB file gets 1920 s, capped to 1800 s. Stem separation of 10 MB gets 600 + 3000 =
    // 3600 s.
    const uint64_t megabytes = audioFileBytes / (1024 * 1024);
    const uint64_t seconds =
        static_cast<uint64_t>(a.baseSeconds) + megabytes * static_cast<uint64_t>(a.secondsPerMegabyte);
    // The 2^40 bound keeps the seconds within int64_t before the cap and the conversion to
    // milliseconds.
    return std::min<int64_t>(a.capSeconds, static_cast<int64_t>(std::min<uint64_t>(seconds, 1ull << 40))) * 1000;
}

bool requestSeparatesStems(AudioToolRequest request) { return request == AudioToolRequest::ExtractStems; }

bool parseProgressLine(const std::string& line, int32_t& current, int32_t& total) {
    const size_t prefixLength = std::strlen(AUDIO_TOOL_PROGRESS_PREFIX);
    if (line.compare(0, prefixLength, AUDIO_TOOL_PROGRESS_PREFIX) != 0) return false;
    size_t pos = prefixLength;
    int32_t cur = 0, tot = 0;
    // The outputs are written only once every check has passed: "PROGRESS:3/10 done" gives 3 and
    // 10, while "PROGRESS:3/10x" and "PROGRESS:11/10" are rejected.
    if (!readCount(line, pos, cur) || pos >= line.size() || line[pos] != '/') return false;
    ++pos;
    if (!readCount(line, pos, tot)) return false;
    if (pos < line.size() && line[pos] != ' ' && line[pos] != '\t' && line[pos] != '\n' && line[pos] != '\r')
        return false;
    if (cur > tot) return false;
    current = cur;
    total = tot;
    return true;
}
