/*
 * Loads an analysis document into AudioDataCache and answers value queries against it.
 * loadFromJSON decodes the sidecar into text. loadFromJSONText resets the cache, runs
 * parseDocument and turns every exception into lastError through fail, so a failed load leaves an
 * empty, not-loaded cache. parseDocument checks the format, reads the timing, channels and stems,
 * then each stem's frame rows within budgets shared by all stems, then the beat times. Unusable
 * numbers are repaired and counted instead of rejected. Queries check loaded and their indices and
 * return 0 when out of range. AudioAnalysisHolder shares one immutable cache between threads
 * through a mutex-guarded shared_ptr.
 */
#include "audio/AudioDataCache.h"

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "audio/AudioChannels.h"
#include "audio/AudioLimits.h"
#include "audio/AudioLog.h"
#include "audio/AudioPaths.h"
#include "audio/SidecarContainer.h"

using nlohmann::json;

namespace {

// A rule of the analysis format was broken; the text is the user's message.
class AnalysisError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// %g keeps messages short; for example 0.5 prints as "0.5" and 1000000 as "1e+06".
std::string formatNumber(double v) {
    char buf[64];
    std::snprintf(buf, sizeof(buf), "%g", v);
    return buf;
}

// Counts values the file gave that cannot be used (non-finite, beyond float).
struct Repairs {
    int64_t badValues = 0;
    int64_t badBeats = 0;
};

// A frame value as stored: a number within float range. null (what JSON
// writers make of NaN and infinity) and non-finite or out-of-range numbers
// are repaired to 0 and counted; any other type is a type error.
float toStoredValue(const json& value, Repairs& repairs) {
    // Null is tested first because get<double> throws a type error on null.
    if (value.is_null()) {
        ++repairs.badValues;
        return 0.0f;
    }
    const double v = value.get<double>();
    // A value such as 1e39 is a finite double but would turn infinite as a float, so it is
    // repaired as well.
    if (!std::isfinite(v) || std::fabs(v) > static_cast<double>(FLT_MAX)) {
        ++repairs.badValues;
        return 0.0f;
    }
    return static_cast<float>(v);
}

// A number, or NaN for null (which JSON writers make of NaN and infinity),
// so that the caller repairs it like any other unusable number; any other
// type is a type error.
double numberOrNaN(const json& value) {
    return value.is_null() ? std::numeric_limits<double>::quiet_NaN() : value.get<double>();
}

// What the rows read so far have used of the budgets shared by all stems.
struct Budget {
    // values counts full-width rows (rows times numChannels), not the numbers present in the file.
    uint64_t values = 0;
    uint64_t rows = 0;
};

// Reads one frame array, rows cut or padded to numChannels, within the value
// and row budgets shared by all stems.
AudioDataCache::Rows readFrameArray(const json& array, int32_t numChannels, Budget& used, Repairs& repairs) {
    if (!array.is_array()) throw AnalysisError("Frame data is not an array of frames");
    const uint64_t rowCount = array.size();
    // Written as a subtraction so that adding to used.rows cannot overflow; because used carries
    // over between stems, the limit holds for the whole file.
    if (rowCount > AudioLimits::MAX_ANALYSIS_ROWS - used.rows)
        throw AnalysisError("Analysis too large: more than " + std::to_string(AudioLimits::MAX_ANALYSIS_ROWS) +
                            " rows");
    const uint64_t needed = rowCount * static_cast<uint64_t>(numChannels);
    if (needed > AudioLimits::MAX_ANALYSIS_VALUES - used.values)
        throw AnalysisError("Analysis too large: more than " + std::to_string(AudioLimits::MAX_ANALYSIS_VALUES) +
                            " values");
    // Charged before any row is read, so the next stem's check sees this stem's full share.
    used.rows += rowCount;
    used.values += needed;
    AudioDataCache::Rows rows(numChannels);
    rows.reserve(static_cast<size_t>(rowCount));
    for (const json& frame : array) {
        // rows.size() equals the number of frames read so far, so the index in the message is this
        // frame's position.
        if (!frame.is_array())
            throw AnalysisError("Frame " + std::to_string(rows.size()) + " is not an array of numbers");
        float* row = rows.appendRow();
        // Extra values are ignored: a frame of 13 values read with 11 channels keeps the first 11.
        const size_t n = std::min(frame.size(), rows.width());
        for (size_t c = 0; c < n; ++c) row[c] = toStoredValue(frame[c], repairs);
    }
    return rows;
}

// Parses the text, refusing a document with more elements or arrays than an
// analysis within the limits can have before its tree takes the memory.
json parseBounded(const std::string& text) {
    uint64_t elements = 0, arrays = 0;
    // Runs during parsing, before the tree is built, so an oversized document fails before its
    // memory is taken. Returning true keeps every element.
    const json::parser_callback_t count = [&](int, json::parse_event_t event, json&) {
        switch (event) {
            case json::parse_event_t::array_start:
                if (++arrays > AudioLimits::MAX_JSON_ARRAYS)
                    throw AnalysisError("Analysis too large: more than " +
                                        std::to_string(AudioLimits::MAX_ANALYSIS_ROWS) + " rows");
                // An array also counts as an element.
                [[fallthrough]];
            case json::parse_event_t::object_start:
            case json::parse_event_t::value:
                if (++elements > AudioLimits::MAX_JSON_ELEMENTS)
                    throw AnalysisError("Analysis too large: more than " +
                                        std::to_string(AudioLimits::MAX_JSON_ELEMENTS) + " JSON elements");
                break;
            default:
                break;
        }
        return true;
    };
    return json::parse(text, count, /*allow_exceptions=*/true, /*ignore_comments=*/false);
}

// The parser's message without the bytes it last read: the text reaches the
// user, and the file's bytes have no place in it.
std::string parseErrorText(const json::parse_error& e) {
    std::string text = e.what();
    // Everything from "; last read:" on is dropped.
    const size_t quoted = text.find("; last read:");
    if (quoted != std::string::npos) text.erase(quoted);
    return text;
}

// A stem name that can become a choice option: not empty, bounded, and
// without control characters (the parser has already checked the UTF-8).
void checkStemName(const std::string& name, size_t index) {
    if (name.empty()) throw AnalysisError("Stem name " + std::to_string(index) + " is empty");
    if (name.size() > AudioLimits::MAX_STEM_NAME_BYTES)
        throw AnalysisError("Stem name " + std::to_string(index) + " is longer than " +
                            std::to_string(AudioLimits::MAX_STEM_NAME_BYTES) + " bytes");
    // Bytes are taken as unsigned, so UTF-8 bytes of 0x80 and above pass; only C0 controls and DEL
    // are refused.
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7f)
            throw AnalysisError("Stem name " + std::to_string(index) + " contains control characters");
}

double readRate(const json& value) {
    // A non-number throws the library's type error, which loadFromJSONText reports as a JSON
    // error; NaN fails the isfinite test.
    const double rate = value.get<double>();
    if (!std::isfinite(rate) || rate < AudioLimits::MIN_ANALYSIS_RATE || rate > AudioLimits::MAX_ANALYSIS_RATE)
        throw AnalysisError("Invalid analysis rate " + formatNumber(rate) + ": expected " +
                            formatNumber(AudioLimits::MIN_ANALYSIS_RATE) + " to " +
                            formatNumber(AudioLimits::MAX_ANALYSIS_RATE) + " frames per second");
    return rate;
}

}  // namespace

// Restores every field to its empty default and clears loaded; it runs at the start of each load
// and inside fail.
void AudioDataCache::reset() {
    loaded = false;
    lastError.clear();
    sourceFile.clear();
    analysisRate = DEFAULT_ANALYSIS_RATE;
    durationSeconds = 0.0;
    totalFrames = 0;
    stemNames.clear();
    channelNames.clear();
    channelIndexByName.clear();
    stemFrames.clear();
    mixStemIndex = -1;
    numChannels = 0;
    beatTimes.clear();
    version.clear();
}

// Returns false so that callers can write "return fail(...)".
bool AudioDataCache::fail(const std::string& message) {
    reset();
    lastError = message;
    Logger::getInstance().logMessage(LOG_ERROR, "AudioDataCache: %s", lastError.c_str());
    return false;
}

bool AudioDataCache::loadFromJSON(const std::string& path) {
    reset();
    const std::string cleanPath = stripTrailingWhitespace(path);
    std::string text, error;
    // errno is cleared first so that the logged value belongs to this decode; it stays 0 when the
    // decode failed without a system error.
    errno = 0;
    if (!decodeSidecarToJsonString(cleanPath, text, error)) {
        const int err = errno;
        lastError = "Failed to load sidecar: " + error;
        Logger::getInstance().logMessage(LOG_ERROR, "AudioDataCache: %s (errno=%d: %s)", lastError.c_str(), err,
                                         std::strerror(err));
        return false;
    }
    return loadFromJSONText(text);
}

// loaded is set only after parseDocument returns without throwing.
bool AudioDataCache::loadFromJSONText(const std::string& text) {
    reset();
    try {
        parseDocument(text);
    } catch (const AnalysisError& e) {
        return fail(e.what());
    } catch (const json::parse_error& e) {
        return fail("JSON parse error: " + parseErrorText(e));
    } catch (const json::exception& e) {
        return fail(std::string("JSON parse error: ") + e.what());
    } catch (const std::exception& e) {
        return fail(std::string("Error: ") + e.what());
    } catch (...) {
        return fail("Error: unknown exception");
    }
    loaded = true;
    Logger::getInstance().logMessage(LOG_INFO,
                                     "AudioDataCache: Loaded '%s' v%s \xE2\x80\x94 %d frames, %d channels, %d stems, "
                                     "%.2f analysis fps, %.2fs duration",
                                     sourceFile.c_str(), version.c_str(), totalFrames, numChannels,
                                     static_cast<int>(stemNames.size()), analysisRate, durationSeconds);
    // Only a multi-stem analysis logs its stem names.
    if (stemNames.size() >= 2) {
        std::string joined;
        for (const std::string& name : stemNames) joined += (joined.empty() ? "" : ", ") + name;
        Logger::getInstance().logMessage(LOG_INFO, "AudioDataCache: Stems: %s", joined.c_str());
    }
    return true;
}

void AudioDataCache::parseDocument(const std::string& text) {
    const json doc = parseBounded(text);
    // Any document that is not an object carrying exactly the FORMAT_NAME string is refused before
    // anything else is read.
    if (!doc.is_object() || !doc.contains("format") || !doc["format"].is_string() ||
        doc["format"].get<std::string>() != FORMAT_NAME)
        throw AnalysisError(std::string("Invalid format: expected ") + FORMAT_NAME);

    // A non-string version throws a type error; a missing version counts as "1.0".
    version = doc.contains("version") ? doc["version"].get<std::string>() : "1.0";
    if (doc.contains("metadata")) {
        const json& metadata = doc["metadata"];
        if (!metadata.is_object()) metadata.at("source_file");  // the library's type error for a non-object
        sourceFile = metadata.contains("source_file") ? metadata["source_file"].get<std::string>() : "";
    }

    Logger& log = Logger::getInstance();
    if (doc.contains("timing")) {
        const json& timing = doc["timing"];
        if (!timing.is_object()) timing.at("analysis_rate");
        // analysis_rate wins over fps; with neither present, the rate keeps DEFAULT_ANALYSIS_RATE.
        if (timing.contains("analysis_rate"))
            analysisRate = readRate(timing["analysis_rate"]);
        else if (timing.contains("fps"))
            analysisRate = readRate(timing["fps"]);
        if (timing.contains("duration_seconds")) {
            const double d = numberOrNaN(timing["duration_seconds"]);
            // A rejected duration leaves 0, which is replaced further down by the frame count
            // divided by the rate.
            if (std::isfinite(d) && d >= 0.0 && d <= AudioLimits::MAX_DURATION_SECONDS) {
                durationSeconds = d;
            } else {
                log.logMessage(LOG_ERROR, "AudioDataCache: duration_seconds %s ignored; taken from the frame count",
                               formatNumber(d).c_str());
            }
        }
        if (timing.contains("total_frames")) {
            const double n = numberOrNaN(timing["total_frames"]);
            // A fraction is truncated, so 99.7 gives 99 frames.
            if (std::isfinite(n) && n >= 0.0 && n <= std::numeric_limits<int32_t>::max()) {
                totalFrames = static_cast<int32_t>(n);
            } else {
                log.logMessage(LOG_ERROR, "AudioDataCache: total_frames %s ignored; taken from the frame count",
                               formatNumber(n).c_str());
            }
        }
    }

    // A channel_order that is missing or not an array gives the 11 KNOWN_ORDER names. For
    // duplicate names the index map keeps the last position: ["a","b","a"] maps "a" to 2.
    if (doc.contains("channel_order") && doc["channel_order"].is_array()) {
        const json& order = doc["channel_order"];
        if (order.size() > static_cast<size_t>(AudioLimits::MAX_CHANNELS))
            throw AnalysisError("Too many channels: " + std::to_string(order.size()) + " (limit " +
                                std::to_string(AudioLimits::MAX_CHANNELS) + ")");
        for (const json& name : order) {
            channelNames.push_back(name.get<std::string>());
            channelIndexByName[channelNames.back()] = static_cast<int32_t>(channelNames.size() - 1);
        }
    } else {
        for (const char* name : KNOWN_ORDER) {
            channelNames.emplace_back(name);
            channelIndexByName[name] = static_cast<int32_t>(channelNames.size() - 1);
        }
    }
    numChannels = static_cast<int32_t>(channelNames.size());
    // Reached when channel_order is an empty array.
    if (numChannels == 0) throw AnalysisError("No channels defined in JSON");

    if (doc.contains("stems") && doc["stems"].is_array()) {
        const json& stems = doc["stems"];
        if (stems.size() > static_cast<size_t>(AudioLimits::MAX_STEMS))
            throw AnalysisError("Too many stems: " + std::to_string(stems.size()) + " (limit " +
                                std::to_string(AudioLimits::MAX_STEMS) + ")");
        for (const json& name : stems) {
            stemNames.push_back(name.get<std::string>());
            checkStemName(stemNames.back(), stemNames.size() - 1);
        }
    }

    Repairs repairs;
    Budget used;
    if (doc.contains("frames")) {
        const json& framesJson = doc["frames"];
        // In the object form each listed stem reads the frames under its own name. A stem missing
        // from frames gets empty rows, and keys that name no stem are ignored.
        if (framesJson.is_object()) {
            stemFrames.assign(stemNames.size(), Rows{});
            for (size_t i = 0; i < stemNames.size(); ++i) {
                if (framesJson.contains(stemNames[i]))
                    stemFrames[i] = readFrameArray(framesJson[stemNames[i]], numChannels, used, repairs);
                if (stemNames[i] == "mix") mixStemIndex = static_cast<int32_t>(i);
            }
            // Without a stem named "mix", the first stem stands for the mix.
            if (mixStemIndex < 0 && !stemFrames.empty()) mixStemIndex = 0;
        } else if (framesJson.is_array()) {
            stemFrames.clear();
            stemFrames.push_back(readFrameArray(framesJson, numChannels, used, repairs));
            // In the array form the single array is stem 0; it is named "mix" when no stems were
            // listed.
            if (stemNames.empty()) stemNames.emplace_back("mix");
            mixStemIndex = 0;
        }
        // Applies when total_frames was missing, rejected or 0, and counts only the mix's rows.
        if (totalFrames == 0)
            totalFrames = static_cast<int32_t>(std::min<size_t>(frames().size(), std::numeric_limits<int32_t>::max()));
    }
    // Fires when no mix was chosen or its rows are empty, for example when stems is empty in the
    // object form.
    if (frames().empty()) throw AnalysisError("No frame data in JSON");

    // For example 1200 frames at 60 fps give 20 s.
    if (durationSeconds <= 0.0 && analysisRate > 0.0) durationSeconds = totalFrames / analysisRate;
    durationSeconds = std::min(durationSeconds, AudioLimits::MAX_DURATION_SECONDS);

    // Negative or non-finite beats are dropped and the rest are sorted, so getBeatCountAtTime can
    // search them with upper_bound.
    if (doc.contains("beat_times") && doc["beat_times"].is_array()) {
        const json& beats = doc["beat_times"];
        if (beats.size() > AudioLimits::MAX_BEATS)
            throw AnalysisError("Too many beat times: " + std::to_string(beats.size()) + " (limit " +
                                std::to_string(AudioLimits::MAX_BEATS) + ")");
        beatTimes.reserve(beats.size());
        for (const json& beat : beats) {
            const double t = numberOrNaN(beat);
            if (std::isfinite(t) && t >= 0.0)
                beatTimes.push_back(t);
            else
                ++repairs.badBeats;
        }
        if (!std::is_sorted(beatTimes.begin(), beatTimes.end())) {
            std::sort(beatTimes.begin(), beatTimes.end());
            log.logMessage(LOG_ERROR, "AudioDataCache: beat times were not in ascending order; sorted");
        }
    }
    if (repairs.badValues > 0)
        log.logMessage(LOG_ERROR, "AudioDataCache: %lld frame values were not finite numbers; read as 0",
                       static_cast<long long>(repairs.badValues));
    if (repairs.badBeats > 0)
        log.logMessage(LOG_ERROR, "AudioDataCache: %lld beat times were negative or not finite; dropped",
                       static_cast<long long>(repairs.badBeats));
}

// Returns a shared empty Rows when no mix index is set, so callers never need to handle a missing
// mix.
const AudioDataCache::Rows& AudioDataCache::frames() const {
    static const Rows none;
    if (mixStemIndex < 0 || static_cast<size_t>(mixStemIndex) >= stemFrames.size()) return none;
    return stemFrames[static_cast<size_t>(mixStemIndex)];
}

// Interpolates linearly between the two frames around rate × time. For example, at a rate of 10
// and t = 0.25, x = 2.5 averages frames 2 and 3. An x from n - 1 up to n returns the last frame.
// Times beyond that, negative times and NaN return 0.
float AudioDataCache::getStemValueAtTime(int32_t stem, double timeSeconds, int32_t channel) const {
    if (!loaded || stem < 0 || static_cast<size_t>(stem) >= stemFrames.size() || channel < 0 ||
        channel >= numChannels || !(timeSeconds >= 0.0))
        return 0.0f;
    const Rows& rows = stemFrames[static_cast<size_t>(stem)];
    const double n = static_cast<double>(rows.size());
    const double x = analysisRate * timeSeconds;
    if (!(x < n - 1.0)) {  // also catches an infinite time
        if (x < n && !rows.empty()) return rows.at(rows.size() - 1, static_cast<size_t>(channel));
        return 0.0f;
    }
    const size_t i = static_cast<size_t>(x);
    const float a = rows.at(i, static_cast<size_t>(channel));
    const float b = rows.at(i + 1, static_cast<size_t>(channel));
    return a + (b - a) * static_cast<float>(x - static_cast<double>(i));
}

// Averages every frame from floor(rate × (t − w)) through floor(rate × min(duration, t + w)), with
// the window start clamped at 0. For example, at a rate of 10, t = 1.0 and w = 0.2, frames 8 to 12
// are averaged (5 values). A window that is not positive, including NaN, falls back to the
// interpolated value.
float AudioDataCache::getSmoothedStemValueAtTime(int32_t stem, double timeSeconds, int32_t channel,
                                                 double windowSeconds) const {
    if (!loaded || stem < 0 || static_cast<size_t>(stem) >= stemFrames.size() || channel < 0 || channel >= numChannels)
        return 0.0f;
    if (!(windowSeconds > 0.0)) return getStemValueAtTime(stem, timeSeconds, channel);
    if (!std::isfinite(timeSeconds) || !std::isfinite(windowSeconds)) return 0.0f;
    const Rows& rows = stemFrames[static_cast<size_t>(stem)];
    const double n = static_cast<double>(rows.size());
    const double t0 = std::max(0.0, timeSeconds - windowSeconds);
    const double t1 = std::min(durationSeconds, timeSeconds + windowSeconds);
    const double x0 = analysisRate * t0;
    const double x1 = analysisRate * t1;
    // Compare in double before converting, so a far time cannot overflow the index.
    if (!(x0 < n) || x1 < 0.0) return 0.0f;
    const int64_t i0 = static_cast<int64_t>(x0);
    // Clamped to the last row, so a window reaching past the data averages only the rows that
    // exist.
    const int64_t i1 = std::min(static_cast<int64_t>(std::min(x1, n)), static_cast<int64_t>(rows.size()) - 1);
    if (i0 > i1) return 0.0f;
    float sum = 0.0f;
    for (int64_t i = i0; i <= i1; ++i) sum += rows.at(static_cast<size_t>(i), static_cast<size_t>(channel));
    return sum / static_cast<float>(i1 - i0 + 1);
}

// Both mix queries pass mixStemIndex; when it is -1, the stem check returns 0.
float AudioDataCache::getValueAtTime(double timeSeconds, int32_t channel) const {
    return getStemValueAtTime(mixStemIndex, timeSeconds, channel);
}

float AudioDataCache::getSmoothedValueAtTime(double timeSeconds, int32_t channel, double windowSeconds) const {
    return getSmoothedStemValueAtTime(mixStemIndex, timeSeconds, channel, windowSeconds);
}

// Reads one stored frame with no interpolation; any index out of range gives 0.
float AudioDataCache::getStemRawValue(int32_t stem, int32_t frame, int32_t channel) const {
    if (!loaded || stem < 0 || static_cast<size_t>(stem) >= stemFrames.size() || channel < 0 || channel >= numChannels)
        return 0.0f;
    const Rows& rows = stemFrames[static_cast<size_t>(stem)];
    if (frame < 0 || static_cast<size_t>(frame) >= rows.size()) return 0.0f;
    return rows.at(static_cast<size_t>(frame), static_cast<size_t>(channel));
}

int32_t AudioDataCache::getStemIndex(const std::string& name) const {
    // A linear search; with duplicate names the first match wins.
    const auto it = std::find(stemNames.begin(), stemNames.end(), name);
    return it == stemNames.end() ? -1 : static_cast<int32_t>(it - stemNames.begin());
}

int32_t AudioDataCache::getChannelIndex(const std::string& name) const {
    const auto it = channelIndexByName.find(name);
    return it == channelIndexByName.end() ? -1 : it->second;
}

int32_t AudioDataCache::getBeatCountAtTime(double timeSeconds) const {
    if (std::isnan(timeSeconds)) return 0;
    // Counts the beats at or before the time: beats {0.5, 1.0, 1.5} at t = 1.0 give 2. NaN gives 0
    // and +infinity gives all of them.
    return static_cast<int32_t>(std::upper_bound(beatTimes.begin(), beatTimes.end(), timeSeconds) - beatTimes.begin());
}

// Every failure comes back as nullptr with errorOut set; on success errorOut is cleared. The cache
// is complete before it becomes const, so no reader ever sees a partly loaded one.
std::shared_ptr<const AudioDataCache> loadAudioAnalysis(const std::string& path, std::string& errorOut) {
    try {
        auto cache = std::make_shared<AudioDataCache>();
        if (!cache->loadFromJSON(path)) {
            errorOut = cache->lastError;
            return nullptr;
        }
        errorOut.clear();
        return cache;
    } catch (const std::exception& e) {  // out of memory while building the object
        errorOut = std::string("Error: ") + e.what();
        return nullptr;
    }
}

// Copies the pointer under the lock; the caller's copy keeps that analysis alive even if it is
// replaced or cleared later.
std::shared_ptr<const AudioDataCache> AudioAnalysisHolder::current() const {
    std::lock_guard<std::mutex> lock(mutex);
    return analysis;
}

// On failure the current analysis is kept and only errorOut reports the problem.
bool AudioAnalysisHolder::loadAndReplace(const std::string& path, std::string& errorOut) {
    std::shared_ptr<const AudioDataCache> fresh = loadAudioAnalysis(path, errorOut);
    if (!fresh) return false;
    replace(std::move(fresh));
    return true;
}

void AudioAnalysisHolder::replace(std::shared_ptr<const AudioDataCache> next) {
    std::shared_ptr<const AudioDataCache> previous;
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Moving the old pointer out keeps its release out of the locked section, so callers of
        // current() are not held up while a large analysis is freed.
        previous = std::move(analysis);
        analysis = std::move(next);
    }
    // previous is released here, outside the lock.
}

// Readers holding the previous analysis keep using it; only new calls to current() get null.
void AudioAnalysisHolder::clear() { replace(nullptr); }
