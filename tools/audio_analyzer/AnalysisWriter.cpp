/*
 * Turns an analysis result into the JSON document of the analysis format and writes it, encoded as
 * a container, beside its target. analysisJson builds the text. writeAnalysisFile then encodes it,
 * writes it to a fresh mkstemp file in the target's folder, and reads that file back through
 * AudioDataCache. Only then does it rename the file over the target.
 */
#include "AnalysisWriter.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>

#include "audio/AudioChannels.h"
#include "audio/AudioDataCache.h"
#include "audio/SidecarContainer.h"

namespace {

// Values are rounded so that the text stays short; analysis values need no
// more than five decimals, times no more than microseconds.
double rounded(double v, double scale) { return std::round(v * scale) / scale; }

}  // namespace

std::string analysisJson(const AnalysisResult& result, const std::string& sourceFile, int sampleRate) {
    using nlohmann::json;
    json rows = json::array();
    for (const auto& row : result.rows) {
        json values = json::array();
        // Five decimals: 0.1234567 becomes round(12345.67) / 1e5 = 0.12346.
        for (float v : row) values.push_back(rounded(v, 1e5));
        rows.push_back(std::move(values));
    }
    json beats = json::array();
    for (double t : result.beatTimes) beats.push_back(rounded(t, 1e6));
    json onsets = json::array();
    for (double t : result.onsetTimes) onsets.push_back(rounded(t, 1e6));
    json channels = json::array();
    // channel_order names the row columns from KNOWN_ORDER, in its order.
    for (const char* name : KNOWN_ORDER) channels.push_back(name);

    // A single stem, "mix", holds every row; tempo keeps three decimals, and the timing values are
    // not rounded.
    const json doc = {
        {"format", AudioDataCache::FORMAT_NAME},
        {"version", "1.0"},
        {"metadata",
         {{"source_file", sourceFile},
          {"sample_rate", sampleRate},
          {"tempo_bpm", rounded(result.tempoBpm, 1e3)},
          {"generator", "audio_analyzer"}}},
        {"timing",
         {{"analysis_rate", result.analysisRate},
          {"duration_seconds", result.durationSeconds},
          {"total_frames", result.rows.size()},
          {"hop_size", result.hopSize},
          {"window_size", result.windowSize}}},
        {"channel_order", channels},
        {"stems", {"mix"}},
        {"frames", {{"mix", rows}}},
        {"beat_times", beats},
        {"onset_times", onsets},
    };
    return doc.dump();
}

bool writeAnalysisFile(const std::string& path, const std::string& json, std::string& error) {
    const std::vector<uint8_t> bytes = encodeCajContainer(json, CAJ_MODE_ZLIB_MASKED);
    if (bytes.empty()) {
        error = "could not compress the analysis";
        return false;
    }
    // For '/data/song.corvane_audio' the pattern is '/data/.song.corvane_audio.XXXXXX', a hidden
    // name in the same folder, so the final rename stays on one file system; a bare name gives
    // '.name.XXXXXX' in the working folder.
    const size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string pattern = folder + "." + name + ".XXXXXX";
    // mkstemp fills in the XXXXXX of pattern in place, so pattern then holds the real temporary
    // name.
    const int fd = mkstemp(pattern.data());
    if (fd < 0) {
        error = "cannot write beside '" + path + "': " + std::strerror(errno);
        return false;
    }
    const std::string temporary = pattern;
    // Each failure after this point removes the temporary, so a failed run leaves no stray file.
    const auto fail = [&](const std::string& message) {
        unlink(temporary.c_str());
        error = message;
        return false;
    };
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        // An interrupted write is retried, and a short write continues from done.
        if (n < 0 && errno == EINTR) continue;
        // A zero or failed write ends the loop, and the shortfall makes written false below.
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    // mkstemp creates the file as 0600, hence the fchmod; fsync puts the data on disk before the
    // rename makes it visible.
    const bool written = done == bytes.size() && fchmod(fd, 0644) == 0 && fsync(fd) == 0;
    // close is evaluated first, so the descriptor is released on every path.
    if (close(fd) != 0 || !written) return fail("cannot write '" + temporary + "': " + std::strerror(errno));

    AudioDataCache check;
    // The container just written must load; otherwise the target stays untouched.
    if (!check.loadFromJSON(temporary))
        return fail("the analysis does not read back (" + check.lastError + "); the earlier one is kept");
    // rename replaces the target in one step, so readers see either the old file or the new one.
    if (std::rename(temporary.c_str(), path.c_str()) != 0)
        return fail("cannot write '" + path + "': " + std::strerror(errno));
    return true;
}
