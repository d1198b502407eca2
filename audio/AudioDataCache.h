#pragma once
// One loaded audio analysis: frames of analysis values per stem, the channel
// names and the beat times, with interpolated and box-smoothed sampling.
//
//   auto cache = std::make_unique<AudioDataCache>();
//   if (cache->loadFromJSON(companionPath(audioFile)))
//       float bass = cache->getValueAtTime(seconds, 4);
//
// Each load fills a fresh object; after a successful load the object is only
// read, so any number of threads may sample it. A failed load leaves nothing
// behind but lastError. Nothing here throws.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "audio/FrameRows.h"

class AudioDataCache {
  public:
    using Rows = FrameRows;

    static constexpr double DEFAULT_ANALYSIS_RATE = 86.0;
    static constexpr const char* FORMAT_NAME = "corvane_studio_audio_analysis";

    std::string sourceFile;
    double analysisRate = DEFAULT_ANALYSIS_RATE;
    double durationSeconds = 0.0;
    int32_t totalFrames = 0;
    std::vector<std::string> stemNames;
    std::vector<std::string> channelNames;
    std::map<std::string, int32_t> channelIndexByName;
    int32_t numChannels = 0;
    std::vector<Rows> stemFrames;  // rows of every stem, indexed like stemNames
    int32_t mixStemIndex = -1;
    std::vector<double> beatTimes;  // seconds, ascending
    bool loaded = false;
    std::string lastError;
    std::string version;

    // Reads an analysis file (container or plain JSON). True on success; on
    // failure false, lastError set, and the data cleared.
    bool loadFromJSON(const std::string& path);
    // The same from JSON text already in memory (no container step).
    bool loadFromJSONText(const std::string& text);

    // The rows of the mix stem (stem mixStemIndex); empty when there is none.
    const Rows& frames() const;

    float getStemValueAtTime(int32_t stem, double timeSeconds, int32_t channel) const;
    float getSmoothedStemValueAtTime(int32_t stem, double timeSeconds, int32_t channel, double windowSeconds) const;
    float getValueAtTime(double timeSeconds, int32_t channel) const;
    float getSmoothedValueAtTime(double timeSeconds, int32_t channel, double windowSeconds) const;
    float getStemRawValue(int32_t stem, int32_t frame, int32_t channel) const;
    int32_t getStemIndex(const std::string& name) const;
    int32_t getChannelIndex(const std::string& name) const;
    int32_t getBeatCountAtTime(double timeSeconds) const;

  private:
    void reset();
    void parseDocument(const std::string& text);
    bool fail(const std::string& message);
};

// A fresh cache loaded from path, or null with the reason in errorOut.
std::shared_ptr<const AudioDataCache> loadAudioAnalysis(const std::string& path, std::string& errorOut);

// The analysis in use, shared between the thread that loads and the renders
// that read: a render keeps the analysis it took for as long as it runs, and
// a file that fails to load never replaces the one in use.
class AudioAnalysisHolder {
  public:
    std::shared_ptr<const AudioDataCache> current() const;
    // Loads path; on success the new analysis replaces the current one and the
    // result is true. On failure the current one stays and errorOut says why.
    bool loadAndReplace(const std::string& path, std::string& errorOut);
    void replace(std::shared_ptr<const AudioDataCache> analysis);
    void clear();

  private:
    mutable std::mutex mutex;
    std::shared_ptr<const AudioDataCache> analysis;
};
