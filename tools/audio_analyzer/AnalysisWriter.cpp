#include "AnalysisWriter.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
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
        for (float v : row) values.push_back(rounded(v, 1e5));
        rows.push_back(std::move(values));
    }
    json beats = json::array();
    for (double t : result.beatTimes) beats.push_back(rounded(t, 1e6));
    json onsets = json::array();
    for (double t : result.onsetTimes) onsets.push_back(rounded(t, 1e6));
    json channels = json::array();
    for (const char* name : KNOWN_ORDER) channels.push_back(name);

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
    const std::string temporary = path + ".part-" + std::to_string(getpid());
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    if (file == nullptr) {
        error = "cannot write '" + temporary + "'";
        return false;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed || std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        error = "cannot write '" + path + "'";
        return false;
    }
    return true;
}
