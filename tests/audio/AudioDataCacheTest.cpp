/*
 * Exercises the audio analysis loader from start to finish. Each test builds a JSON document,
 * usually by editing one small valid document, and loads it into AudioDataCache from text, a file
 * or a binary container. It then checks the fields, the error message and the sample lookups the
 * load leaves. All rejection cases share one table and one check: a failed load leaves the cache
 * unloaded, with no frames, no stems and no mix index. Sampling tests rely on the default rate of
 * 86 rows per second, so times are written as row/86. The last test uses AudioAnalysisHolder,
 * where a reader's shared_ptr outlives a replacement made on another thread.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <tuple>
#include <nlohmann/json.hpp>
#include <thread>

#include "AudioTestSupport.h"
#include "audio/AudioChannels.h"
#include "audio/AudioDataCache.h"
#include "audio/AudioLimits.h"
#include "audio/SidecarContainer.h"

namespace {

using nlohmann::json;

// Smallest document the loader accepts: the expected format tag and one row holding one value.
// Tests edit a copy of it, so each case differs from a valid file in one place.
json baseDocument() { return json{{"format", "corvane_studio_audio_analysis"}, {"frames", json::array({{0.5}})}}; }

// n rows of 11 channels; row i holds i in channel 0 and 2i in channel 1.
json rampFrames(int n) {
    json rows = json::array();
    for (int i = 0; i < n; ++i) {
        json row = json::array();
        // Eleven channels matches the default channel count, so rows are neither padded nor cut.
        // For example, row 3 is [3, 6, 0, 0, ...].
        for (int c = 0; c < 11; ++c) row.push_back(c == 0 ? i : c == 1 ? 2 * i : 0);
        rows.push_back(row);
    }
    return rows;
}

// The result comes back by value. The cache reports failure through loaded and lastError rather
// than by throwing, and the rejection table relies on that.
AudioDataCache loadText(const std::string& text) {
    AudioDataCache cache;
    cache.loadFromJSONText(text);
    return cache;
}

// Fixture from the test support header; the tests here use its writeFile to put documents on disk
// and get their paths back.
class AudioDataCacheTest : public AudioScratchTest {};

// Channels 0-10 belong to each stem, 11-23 are global, and 20-23 of the global ones are tap
// channels. A label index is the channel plus one, because label 0 is the None choice: label 11
// names channel 10, spectral_centroid, and label 13 names channel 12.
TEST(AudioChannelsTest, NumberingAndLabels) {
    EXPECT_FALSE(AudioChannels::isGlobalChannel(10));
    EXPECT_TRUE(AudioChannels::isGlobalChannel(11));
    EXPECT_TRUE(AudioChannels::isGlobalChannel(23));
    EXPECT_FALSE(AudioChannels::isGlobalChannel(24));
    EXPECT_FALSE(AudioChannels::isTapChannel(19));
    EXPECT_TRUE(AudioChannels::isTapChannel(20));
    EXPECT_FALSE(AudioChannels::isTapChannel(24));
    EXPECT_STREQ(AUDIO_SOURCE_LABELS[0], "None");
    EXPECT_STREQ(AUDIO_SOURCE_LABELS[11], "Spectral Centroid");
    EXPECT_STREQ(AUDIO_SOURCE_LABELS[13], "Downbeat");
    EXPECT_STREQ(AUDIO_SOURCE_LABELS[24], "Tap F4");
}

TEST_F(AudioDataCacheTest, RejectedDocumentsCarryTheirMessage) {
    // Each case edits the valid base document in one way and names the message prefix the load
    // must report. Using a prefix leaves room for parser details or numbers appended after it.
    struct Case {
        std::string name;
        std::function<void(json&)> edit;
        std::string error;  // prefix of lastError
    };
    const std::vector<Case> cases = {
        {"wrong format", [](json& d) { d["format"] = "other"; },
         "Invalid format: expected corvane_studio_audio_analysis"},
        {"numeric format", [](json& d) { d["format"] = 1; }, "Invalid format: expected corvane_studio_audio_analysis"},
        {"top level array", [](json& d) { d = json::array(); },
         "Invalid format: expected corvane_studio_audio_analysis"},
        {"empty channel order", [](json& d) { d["channel_order"] = json::array(); }, "No channels defined in JSON"},
        {"object frames without stems",
         [](json& d) {
             // A frames object is read per listed stem. With no stems list, nothing is taken from
             // it, even under the name mix.
             d["frames"] = json{{"mix", rampFrames(3)}};
         },
         "No frame data in JSON"},
        {"mix named but empty",
         [](json& d) {
             // mix is listed as a stem but has no rows in frames, so the mix stem is empty even
             // though drums has three rows.
             d["stems"] = {"drums", "mix"};
             d["frames"] = json{{"drums", rampFrames(3)}};
         },
         "No frame data in JSON"},
        {"numeric version", [](json& d) { d["version"] = 2; }, "JSON parse error: "},
        {"metadata not an object", [](json& d) { d["metadata"] = "x"; }, "JSON parse error: "},
        {"string in a frame", [](json& d) { d["frames"] = json::array({{"loud"}}); }, "JSON parse error: "},
        {"frame not an array",
         [](json& d) {
             // Rows that are numbers rather than arrays fail, and the message names the index of
             // the first bad row, 0 here.
             d["frames"] = json::array({1, 2});
         },
         "Frame 0 is not an array of numbers"},
        {"rate zero",
         [](json& d) {
             // The rate must lie between 0.1 and 1000. The message prints the value read, which is
             // why -86 and 1e+12 appear in the next two cases.
             d["timing"] = {{"analysis_rate", 0}};
         },
         "Invalid analysis rate 0: expected 0.1 to 1000"},
        {"rate negative",
         [](json& d) {
             // fps is read as the rate when analysis_rate is absent, so it is range-checked the
             // same way.
             d["timing"] = {{"fps", -86}};
         },
         "Invalid analysis rate -86"},
        {"rate absurd",
         [](json& d) {
             d["timing"] = {{"analysis_rate", 1e12}};
         },
         "Invalid analysis rate 1e+12"},
        {"too many stems", [](json& d) { d["stems"] = std::vector<std::string>(17, "s"); },
         "Too many stems: 17 (limit 16)"},
        {"too many channels", [](json& d) { d["channel_order"] = std::vector<std::string>(1025, "c"); },
         "Too many channels: 1025 (limit 1024)"},
        {"rows x channels above the value limit",
         [](json& d) {
             // 1024 channels is exactly the channel limit, and 32769 rows is far under the row
             // limit. The product, 32769 x 1024, is just over 33554432 (32768 x 1024), so only the
             // value check fires. The rows are empty, so the check counts declared channels, not
             // values present.
             d["channel_order"] = std::vector<std::string>(1024, "c");
             d["frames"] = json::array();
             for (int i = 0; i < 32769; ++i) d["frames"].push_back(json::array());
         },
         "Analysis too large: more than 33554432 values"},
        {"empty stem name",
         [](json& d) {
             // The index in the message is the name's position in the stems list: 1 for the second
             // name.
             d["stems"] = {"mix", ""};
         },
         "Stem name 1 is empty"},
        {"long stem name", [](json& d) { d["stems"] = {std::string(65, 's')}; }, "Stem name 0 is longer than 64 bytes"},
        {"control character in a stem name", [](json& d) { d["stems"] = {"mi\x01x"}; },
         "Stem name 0 contains control characters"},
    };
    // Every case starts from a fresh copy of the base document, so edits never leak from one case
    // into the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        json doc = baseDocument();
        c.edit(doc);
        const AudioDataCache cache = loadText(doc.dump());
        EXPECT_FALSE(cache.loaded);
        // rfind starting at position 0 can only match at the very start, so this is a prefix test:
        // it gives 0 on a match and npos otherwise.
        EXPECT_EQ(cache.lastError.rfind(c.error, 0), 0u) << cache.lastError;
        EXPECT_TRUE(cache.frames().empty());
        EXPECT_TRUE(cache.stemNames.empty());
        EXPECT_EQ(cache.mixStemIndex, -1);
    }
    // Text the parser cannot read gets the parse-error prefix, and so do an overflowing number and
    // an empty string below.
    EXPECT_EQ(loadText("{not json").lastError.rfind("JSON parse error: ", 0), 0u);
    // A number too large for a double is refused by the parser.
    EXPECT_EQ(loadText(R"({"format":"corvane_studio_audio_analysis","timing":{"analysis_rate":1e999},"frames":[[1]]})")
                  .lastError.rfind("JSON parse error: ", 0),
              0u);
    EXPECT_EQ(loadText("").lastError.rfind("JSON parse error: ", 0), 0u);
    // The message reaches the user: it says where, but quotes none of the file's bytes.
    const std::string quoted = loadText("{\"format\": private_words_of_the_file}").lastError;
    EXPECT_EQ(quoted.rfind("JSON parse error: ", 0), 0u) << quoted;
    EXPECT_EQ(quoted.find("private"), std::string::npos) << quoted;
    // Comments are not JSON, so a document containing one is refused by the parser rather than
    // skipped.
    EXPECT_EQ(loadText(R"({"format":"corvane_studio_audio_analysis", /* no */ "frames":[[1]]})")
                  .lastError.rfind("JSON parse error: ", 0),
              0u);
}

TEST_F(AudioDataCacheTest, ArrayFramesDefaultsAndPadding) {
    json doc = baseDocument();
    // The second row holds 13 values, two more than the 11 default channels. The extra values are
    // dropped, and the first row's ten missing values are filled with 0.
    doc["frames"] = json::array({{0.5}, {0.25, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}});
    const AudioDataCache cache = loadText(doc.dump());
    ASSERT_TRUE(cache.loaded) << cache.lastError;
    // With no version, channel_order or stems, the loader fills in "1.0", the eleven default
    // channel names and a single mix stem at index 0.
    EXPECT_EQ(cache.version, "1.0");
    EXPECT_EQ(cache.numChannels, 11);
    EXPECT_EQ(cache.channelNames[10], "spectral_centroid");
    EXPECT_EQ(cache.getChannelIndex("rms_energy"), 1);
    EXPECT_EQ(cache.getChannelIndex("nope"), -1);
    EXPECT_EQ(cache.stemNames, std::vector<std::string>{"mix"});
    EXPECT_EQ(cache.mixStemIndex, 0);
    EXPECT_EQ(cache.getStemIndex("mix"), 0);
    EXPECT_EQ(cache.getStemIndex("drums"), -1);
    EXPECT_FLOAT_EQ(cache.getStemRawValue(0, 0, 0), 0.5f);
    for (int c = 1; c < 11; ++c) EXPECT_EQ(cache.getStemRawValue(0, 0, c), 0.0f) << c;
    EXPECT_EQ(cache.frames().width(), 11u);  // rows cut to the channel count
    EXPECT_FLOAT_EQ(cache.getStemRawValue(0, 1, 10), 10.0f);
    // Each tuple is out of range in one coordinate: stem 1 or -1, frame 2 or -1, or channel 11.
    // All of them read 0 instead of failing.
    for (auto [stem, frame, channel] : {std::tuple{1, 0, 0}, {0, 2, 0}, {0, -1, 0}, {0, 0, 11}, {-1, 0, 0}})
        EXPECT_EQ(cache.getStemRawValue(stem, frame, channel), 0.0f);
}

TEST_F(AudioDataCacheTest, StemObjectsPickTheMixAndTimingFallsBack) {
    json doc = baseDocument();
    doc["version"] = "2.1";
    doc["metadata"] = {{"source_file", "song.wav"}};
    doc["channel_order"] = {"rms_energy", "bass"};
    doc["stems"] = {"drums", "mix", "bass"};
    // bass is listed in stems but has no entry in frames, so it gets an empty stem. The mix is the
    // stem named mix, which is index 1, not the first stem.
    doc["frames"] = {{"drums", json::array({{1, 1}})}, {"mix", json::array({{2, 2}, {3, 3}})}};
    AudioDataCache cache = loadText(doc.dump());
    ASSERT_TRUE(cache.loaded) << cache.lastError;
    EXPECT_EQ(cache.sourceFile, "song.wav");
    EXPECT_EQ(cache.version, "2.1");
    EXPECT_EQ(cache.mixStemIndex, 1);
    // frames() gives the mix stem's rows, which is two here, while stemFrames holds one entry per
    // listed stem, including the empty one.
    EXPECT_EQ(cache.frames().size(), 2u);
    EXPECT_EQ(cache.stemFrames.size(), 3u);
    EXPECT_TRUE(cache.stemFrames[2].empty());
    EXPECT_EQ(cache.getStemValueAtTime(2, 0.0, 0), 0.0f);  // a stem without rows reads 0
    EXPECT_EQ(cache.getChannelIndex("bass"), 1);
    // With no timing block, totalFrames follows the mix stem's row count.
    EXPECT_EQ(cache.totalFrames, 2);

    // Without a "mix" stem the first stem stands in.
    doc["stems"] = {"drums", "bass"};
    // Reloading replaces the whole cache. With drums first and no mix, drums' single row [1, 1]
    // becomes the rows that getValueAtTime reads.
    cache = loadText(doc.dump());
    ASSERT_TRUE(cache.loaded);
    EXPECT_EQ(cache.mixStemIndex, 0);
    EXPECT_FLOAT_EQ(cache.getValueAtTime(0.0, 0), 1.0f);

    // No timing: 86 fps and the duration from the row count; "fps" stands in for the rate.
    doc = baseDocument();
    // 430 rows at the default 86 per second gives 430 / 86 = 5 seconds.
    doc["frames"] = rampFrames(430);
    cache = loadText(doc.dump());
    EXPECT_DOUBLE_EQ(cache.analysisRate, 86.0);
    EXPECT_EQ(cache.totalFrames, 430);
    EXPECT_DOUBLE_EQ(cache.durationSeconds, 5.0);
    // total_frames in timing sets the duration, 100 / 43 s, even though the document holds 430
    // rows.
    doc["timing"] = {{"fps", 43}, {"total_frames", 100}};
    cache = loadText(doc.dump());
    EXPECT_DOUBLE_EQ(cache.analysisRate, 43.0);
    EXPECT_DOUBLE_EQ(cache.durationSeconds, 100.0 / 43.0);
}

TEST_F(AudioDataCacheTest, AbsurdNumbersAreRepaired) {
    json doc = baseDocument();
    // null is what JSON writers make of NaN and infinity: a bad value, repaired like one.
    doc["frames"] = json::array({{1e39, 0.5}, {-1e300, 0.25}, {nullptr, 0.75}});
    // The negative duration and the frame count of 1e12 are both ignored. The row count of 3 is
    // used instead, giving 3 rows / 10 per second = 0.3 s.
    doc["timing"] = {{"analysis_rate", 10}, {"duration_seconds", -3}, {"total_frames", 1e12}};
    // Beat times come back sorted, with the negative and null entries dropped, leaving 0.5, 1.0
    // and 1.5.
    doc["beat_times"] = {1.5, 0.5, -1, nullptr, 1.0};
    const AudioDataCache cache = loadText(doc.dump());
    ASSERT_TRUE(cache.loaded) << cache.lastError;
    EXPECT_EQ(cache.getStemRawValue(0, 0, 0), 0.0f);  // beyond float: read as 0
    EXPECT_EQ(cache.getStemRawValue(0, 1, 0), 0.0f);
    EXPECT_FLOAT_EQ(cache.getStemRawValue(0, 0, 1), 0.5f);
    EXPECT_EQ(cache.getStemRawValue(0, 2, 0), 0.0f);
    EXPECT_FLOAT_EQ(cache.getStemRawValue(0, 2, 1), 0.75f);
    EXPECT_EQ(cache.totalFrames, 3);
    EXPECT_DOUBLE_EQ(cache.durationSeconds, 0.3);
    // A duration beyond a day is not believed either; null is no duration.
    doc["timing"] = {{"analysis_rate", 10}, {"duration_seconds", nullptr}, {"total_frames", nullptr}};
    EXPECT_DOUBLE_EQ(loadText(doc.dump()).durationSeconds, 0.3);
    doc["timing"] = {{"analysis_rate", 10}, {"duration_seconds", 1e300}};
    EXPECT_DOUBLE_EQ(loadText(doc.dump()).durationSeconds, 0.3);
    // 2e9 frames at 0.1 per second would be 2e10 seconds, so the duration is capped at
    // MAX_DURATION_SECONDS.
    doc["timing"] = {{"analysis_rate", 0.1}, {"total_frames", 2e9}};
    EXPECT_DOUBLE_EQ(loadText(doc.dump()).durationSeconds, AudioLimits::MAX_DURATION_SECONDS);
    // cache is still this test's first load; the reloads above went into temporaries and did not
    // touch it.
    EXPECT_EQ(cache.beatTimes, (std::vector<double>{0.5, 1.0, 1.5}));
}

TEST_F(AudioDataCacheTest, InterpolatedAndSmoothedSampling) {
    json doc = baseDocument();
    doc["frames"] = rampFrames(100);
    const AudioDataCache cache = loadText(doc.dump());
    ASSERT_TRUE(cache.loaded);
    // Time maps to a row by multiplying by 86. 99/86 s is row 99, the last row; 100/86 s is one
    // past the end and reads 0.
    EXPECT_NEAR(cache.getValueAtTime(99.0 / 86.0, 0), 99.0f, 1e-3);
    EXPECT_EQ(cache.getValueAtTime(100.0 / 86.0, 0), 0.0f);
    // Between rows the value is interpolated linearly: halfway from row 0 to row 1 gives 0.5, and
    // row 10.25 in channel 1 (which holds 2i) gives 20.5.
    EXPECT_NEAR(cache.getValueAtTime(0.5 / 86.0, 0), 0.5f, 1e-5);
    EXPECT_NEAR(cache.getValueAtTime(10.25 / 86.0, 1), 20.5f, 1e-4);
    // Negative, NaN, infinite and huge times all read 0 instead of indexing rows.
    for (double t : std::vector<double>{-0.01, std::nan(""), HUGE_VAL, -HUGE_VAL, 1e300})
        EXPECT_EQ(cache.getValueAtTime(t, 0), 0.0f) << t;
    // Channel 11 is past the 11 loaded channels, and -1 is before them.
    EXPECT_EQ(cache.getValueAtTime(0.1, 11), 0.0f);
    EXPECT_EQ(cache.getValueAtTime(0.1, -1), 0.0f);

    // Box average of rows trunc(86(t-w)) .. trunc(86(t+w)).
    EXPECT_FLOAT_EQ(cache.getSmoothedValueAtTime(10.0 / 86.0, 0, 2.0 / 86.0), 10.0f);  // rows 8..12
    // Five seconds either side reaches far beyond the 100 rows, so the window is clipped, and the
    // average of 0..99 is 49.5.
    EXPECT_FLOAT_EQ(cache.getSmoothedValueAtTime(0.0, 0, 5.0), 49.5f);                 // clipped to 0..99
    EXPECT_NEAR(cache.getSmoothedValueAtTime(0.5 / 86.0, 0, 0.0), 0.5f, 1e-5);         // window 0 interpolates
    // 2 s lies past the last row at 99/86 s, and a 0.1 s window does not reach back to it.
    EXPECT_EQ(cache.getSmoothedValueAtTime(2.0, 0, 0.1), 0.0f);                        // past the duration
    // Any non-finite or huge time or window reads 0.
    for (auto [t, w] :
         std::vector<std::pair<double, double>>{{std::nan(""), 0.1}, {HUGE_VAL, 0.1}, {0.5, HUGE_VAL}, {-1e300, 0.1}})
        EXPECT_EQ(cache.getSmoothedValueAtTime(t, 0, w), 0.0f) << t << " " << w;
}

TEST_F(AudioDataCacheTest, BeatCountsAndUnloadedCache) {
    json doc = baseDocument();
    doc["beat_times"] = {0.5, 1.0};
    const AudioDataCache cache = loadText(doc.dump());
    // The count is the number of beat times at or before t, so a beat falling exactly at t is
    // counted.
    EXPECT_EQ(cache.getBeatCountAtTime(0.49), 0);
    EXPECT_EQ(cache.getBeatCountAtTime(0.5), 1);
    EXPECT_EQ(cache.getBeatCountAtTime(1.0), 2);
    // A NaN time counts no beats.
    EXPECT_EQ(cache.getBeatCountAtTime(std::nan("")), 0);
    // A default-built cache has no frames, and every lookup on it returns 0.
    const AudioDataCache empty;
    EXPECT_EQ(empty.getValueAtTime(0.0, 0), 0.0f);
    EXPECT_EQ(empty.getSmoothedValueAtTime(0.0, 0, 1.0), 0.0f);
    EXPECT_EQ(empty.getStemRawValue(0, 0, 0), 0.0f);
}

TEST_F(AudioDataCacheTest, LoadsContainersAndReportsSidecarFailures) {
    json doc = baseDocument();
    doc["frames"] = rampFrames(5);
    // writeFile returns the path it wrote. Here loadFromJSON must read the encoded container
    // rather than plain JSON.
    const std::string path = writeFile("song.corvane_audio", encodeCajContainer(doc.dump(), CAJ_MODE_ZLIB_MASKED));
    AudioDataCache cache;
    EXPECT_TRUE(cache.loadFromJSON(path + " \n\t\r")) << cache.lastError;  // trailing blanks are stripped
    EXPECT_EQ(cache.totalFrames, 5);

    std::vector<uint8_t> bad = encodeCajContainer(doc.dump(), CAJ_MODE_ZLIB_MASKED);
    // Flipping one bit of the last byte breaks the container's CRC32 check. The load then fails
    // with the sidecar loader's message after a fixed prefix.
    bad.back() ^= 1;
    EXPECT_FALSE(cache.loadFromJSON(writeFile("bad.corvane_audio", bad)));
    EXPECT_EQ(cache.lastError, "Failed to load sidecar: sidecar CRC32 mismatch (file corrupted or tampered)");
    // The failed load also drops the five rows this same cache held from the previous load.
    EXPECT_FALSE(cache.loaded);
    EXPECT_TRUE(cache.frames().empty());
}

// Rows are budgeted apart from values: a small file of empty rows (a 65 KB
// container inflates to 64 MB of "[],") is refused before its rows cost
// memory, however few values they carry.
TEST_F(AudioDataCacheTest, ManyEmptyRowsAreRefusedBeforeTheyTakeMemory) {
    // One row past the row limit, each row empty, so the value limit alone would never stop it.
    const uint64_t rows = AudioLimits::MAX_ANALYSIS_ROWS + 1;
    const auto emptyRows = [](uint64_t n) {
        std::string text = "[";
        // Each row after the first costs three characters: a comma and [].
        text.reserve(n * 3 + 2);
        for (uint64_t i = 0; i < n; ++i) text += i ? ",[]" : "[]";
        return text + "]";
    };
    // A single declared channel keeps the value count tiny, so only the row limit can refuse these
    // documents.
    const std::string head = R"({"format":"corvane_studio_audio_analysis","channel_order":["c"],)";
    EXPECT_EQ(loadText(head + R"("frames":)" + emptyRows(rows) + "}").lastError,
              "Analysis too large: more than 2097152 rows");
    // Stems within the limit each are refused by the budget they share.
    const std::string half = emptyRows(rows / 2 + 1);
    EXPECT_EQ(loadText(head + R"("stems":["a","b"],"frames":{"a":)" + half + R"(,"b":)" + half + "}}").lastError,
              "Analysis too large: more than 2097152 rows");
}

TEST_F(AudioDataCacheTest, DeeplyNestedJsonLoadsWithoutCrashing) {
    // 200000 nested arrays sit under an unknown key. The parse has to finish, and the key is then
    // ignored.
    const std::string text = "{\"format\":\"corvane_studio_audio_analysis\",\"x\":" + std::string(200000, '[') +
                             std::string(200000, ']') + ",\"frames\":[[1]]}";
    const AudioDataCache cache = loadText(text);
    EXPECT_TRUE(cache.loaded) << cache.lastError;  // unknown keys are ignored, however deep
}

TEST_F(AudioDataCacheTest, AFailedLoadNeverReplacesTheAnalysisInUse) {
    json doc = baseDocument();
    doc["frames"] = rampFrames(5);
    // The holder hands out shared_ptr<const AudioDataCache>. loadAndReplace swaps in a new
    // analysis only when the load succeeds; otherwise it fills error and leaves the current one.
    AudioAnalysisHolder holder;
    std::string error;
    ASSERT_TRUE(holder.loadAndReplace(writeFile("good.json", doc.dump()), error)) << error;
    const std::shared_ptr<const AudioDataCache> good = holder.current();

    EXPECT_FALSE(holder.loadAndReplace(writeFile("corrupt.json", "{\"format\":"), error));
    EXPECT_EQ(error.rfind("JSON parse error: ", 0), 0u) << error;
    // The pointer is the same object, not just equal contents.
    EXPECT_EQ(holder.current(), good);

    // A reader keeps the analysis it took while another thread swaps in a new one.
    doc["frames"] = rampFrames(7);
    const std::string second = writeFile("second.json", doc.dump());
    // The loader thread replaces the current analysis while this thread still holds a pointer to
    // the old one.
    std::thread loader([&] {
        std::string e;
        holder.loadAndReplace(second, e);
    });
    // Copying the shared_ptr keeps the old analysis alive whatever the holder does, so its five
    // rows stay readable after the swap.
    const std::shared_ptr<const AudioDataCache> taken = good;
    loader.join();
    EXPECT_EQ(taken->totalFrames, 5);
    EXPECT_EQ(holder.current()->totalFrames, 7);
    // After clear the holder is empty, and current returns null.
    holder.clear();
    EXPECT_EQ(holder.current(), nullptr);
}

}  // namespace
