// The instance's audio part over a fake host: the Stem choices following
// the analyses, the render-time load of a value the host never reported,
// and what the kernels get from a host value that is not a number.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "AudioTestSupport.h"
#include "FakeAudioParameters.h"
#include "audio/AudioReactivity.h"
#include "audio/StatusText.h"

namespace {

class FakeAudioHost : public AudioHostControls {
  public:
    FakeAudioParameters params;
    std::map<std::string, std::string> texts;
    std::map<std::string, std::vector<std::string>> options;
    int writes = 0;  // every write the host was asked for

    bool readValue(const std::string& name, double& value) const override { return params.readValue(name, value); }
    bool readValueAtTime(const std::string& name, double time, double& value) const override {
        return params.readValueAtTime(name, time, value);
    }
    bool readKeyTimes(const std::string& name, std::vector<double>& times) const override {
        return params.readKeyTimes(name, times);
    }
    bool readText(const std::string& name, std::string& value) const override {
        const auto it = texts.find(name);
        if (it == texts.end()) return false;
        value = it->second;
        return true;
    }
    bool writeText(const std::string& name, const std::string& value) override {
        ++writes;
        if (!texts.count(name)) return false;
        texts[name] = value;
        return true;
    }
    bool writeValue(const std::string& name, double value) override {
        ++writes;
        if (!params.values.count(name)) return false;
        params.values[name] = value;
        return true;
    }
    bool setChoiceOptions(const std::string& name, const std::vector<std::string>& list, int selected) override {
        ++writes;
        if (!params.values.count(name)) return false;
        options[name] = list;
        params.values[name] = selected;
        return true;
    }
    // A choice whose options were never replaced has its 16 placeholders.
    bool readOptionCount(const std::string& name, int& count) const override {
        if (!params.values.count(name)) return false;
        const auto it = options.find(name);
        count = it == options.end() ? 16 : static_cast<int>(it->second.size());
        return true;
    }
    AudioClock clock() const override { return AudioClock{0.0, 24.0}; }
};

class AudioReactivityTest : public AudioScratchTest {
  protected:
    void SetUp() override {
        AudioScratchTest::SetUp();
        XMLEffectDefinition::AudioReactiveDef section;
        section.slots = 2;
        section.targets = {{"gain"}};
        audio.configure(section);
        host.texts = {{"audio_file", ""}, {"audio_status", ""}};
        host.params.values = {{"audio_stem_1", 0}, {"audio_stem_2", 0}, {"audio_source_1", 2}};
    }

    // An analysis of constant rows (RMS 0.5) with the given stems.
    std::string writeAnalysis(const std::string& name, const std::vector<std::string>& stems) {
        std::string frames, names;
        for (const std::string& s : stems) {
            names += (names.empty() ? "\"" : ", \"") + s + "\"";
            frames += (frames.empty() ? "\"" : ", \"") + s + "\": [[0, 0.5], [0, 0.5]]";
        }
        return writeFile(
            name,
            R"({"format": "corvane_studio_audio_analysis", "channel_order": ["onset_strength", "rms_energy"], "stems": [)" +
                names + R"(], "frames": {)" + frames + "}}");
    }

    void choose(const std::string& path) {
        host.texts["audio_file"] = path;
        audio.audioFileChanged(host);
    }

    AudioReactivity audio{"/nonexistent/tool"};
    FakeAudioHost host;
};

}  // namespace

TEST_F(AudioReactivityTest, StemChoicesFollowEachAnalysisByName) {
    choose(writeAnalysis("a.json", {"mix", "drums", "bass"}));
    EXPECT_EQ(host.options["audio_stem_1"], (std::vector<std::string>{"mix", "drums", "bass"}));
    EXPECT_EQ(host.texts["audio_status"], "Loaded: 3 stems x 2 channels, 0.0s");
    host.params.values["audio_stem_1"] = 1;  // drums
    host.params.values["audio_stem_2"] = 2;  // bass

    choose(writeAnalysis("b.json", {"drums", "bass"}));
    EXPECT_EQ(host.options["audio_stem_2"], (std::vector<std::string>{"drums", "bass"}));
    EXPECT_EQ(host.params.values["audio_stem_1"], 0);  // still drums
    EXPECT_EQ(host.params.values["audio_stem_2"], 1);  // still bass

    // Without an analysis the placeholders come back, the index kept.
    choose("   ");
    EXPECT_EQ(audio.analysis(), nullptr);
    audio.refreshStemChoices(host);
    EXPECT_EQ(host.options["audio_stem_1"].size(), 16u);
    EXPECT_EQ(host.options["audio_stem_1"][15], "Stem 15");
    EXPECT_EQ(host.params.values["audio_stem_2"], 1);
}

TEST_F(AudioReactivityTest, RenderLoadsAValueTheHostNeverReportedAndRebuildsLater) {
    host.texts["audio_file"] = writeAnalysis("a.json", {"mix", "drums"});
    std::map<std::string, ParameterValue> values = {{"gain", ParameterValue(1.0)}};
    AudioVisualizerData record{};
    audio.applyToRender(values, 0.0, host, 0, record);
    EXPECT_DOUBLE_EQ(values["gain"].asDouble(), 1.5);
    EXPECT_EQ(record.numStems, 2);
    // The render leaves the choices alone; the next parameter change rebuilds them.
    EXPECT_TRUE(host.options.empty());
    audio.beforeParameterChange(host);
    EXPECT_EQ(host.options["audio_stem_1"], (std::vector<std::string>{"mix", "drums"}));
}

// Many hosts refuse parameter writes from the render action: what a render
// has to tell (a missing file, an unreadable analysis, a failed run) waits
// for the next parameter change, and the render writes nothing.
TEST_F(AudioReactivityTest, RendersWriteNoParameterAndTellAtTheNextChange) {
    const std::string song = (dir / "song.wav").string();
    struct Case {
        std::string name;
        std::string audioFile;
        int renders;
        std::string status;  // prefix
    };
    const std::vector<Case> cases = {
        {"missing audio file", song, 1, "Audio file not found: " + song},
        {"unreadable analysis", writeFile("bad.json", std::string("{\"format\":")), 1,
         "Audio analysis unreadable: JSON parse error: "},
        // The first render starts the tool (which cannot start), the second takes its failure over.
        {"failed run", writeFile("no analysis yet.wav", std::string("RIFF")), 2,
         "Analysis failed: cannot start /nonexistent/tool"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AudioReactivity fresh{"/nonexistent/tool"};
        XMLEffectDefinition::AudioReactiveDef section;
        section.slots = 2;
        section.targets = {{"gain"}};
        fresh.configure(section);
        host.texts["audio_file"] = c.audioFile;
        host.texts["audio_status"] = "";
        host.writes = 0;
        std::map<std::string, ParameterValue> values = {{"gain", ParameterValue(1.0)}};
        AudioVisualizerData record{};
        for (int i = 0; i < c.renders; ++i) {
            fresh.applyToRender(values, 0.0, host, 0, record);
            for (int k = 0; k < 500 && fresh.toolProgress().running; ++k)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_EQ(host.writes, 0);
        EXPECT_EQ(host.texts["audio_status"], "");
        fresh.beforeParameterChange(host);
        EXPECT_EQ(host.texts["audio_status"].rfind(c.status, 0), 0u) << host.texts["audio_status"];
        EXPECT_DOUBLE_EQ(values["gain"].asDouble(), 1.0);
    }
}

// A file that failed to load when it was chosen is not loaded again by every
// render that follows (a large broken file would cost each frame seconds);
// choosing it again does load it.
TEST_F(AudioReactivityTest, AFileThatJustFailedIsNotLoadedAgainByTheRender) {
    const std::string path = writeFile("later.json", std::string("not yet an analysis"));
    choose(path);
    EXPECT_EQ(host.texts["audio_status"].rfind("Audio analysis unreadable: ", 0), 0u);
    const std::string good = writeAnalysis("good.json", {"mix"});
    std::filesystem::copy_file(good, path, std::filesystem::copy_options::overwrite_existing);
    std::map<std::string, ParameterValue> values = {{"gain", ParameterValue(1.0)}};
    AudioVisualizerData record{};
    audio.applyToRender(values, 0.0, host, 0, record);
    EXPECT_EQ(audio.analysis(), nullptr);
    choose(path);
    EXPECT_NE(audio.analysis(), nullptr);
}

// A file chosen while a run is active is analysed as soon as that run ends
// (its result, for a file no longer chosen, is dropped); "Cancel analysis"
// stops a run at once and leaves nothing for the renders to report.
TEST_F(AudioReactivityTest, AFileChosenDuringARunIsAnalysedNextAndARunCanBeCancelled) {
    const auto standIn = [&](const std::string& name, const std::string& body) {
        const std::string path = writeFile(name, "#!/bin/sh\n" + body);
        chmod(path.c_str(), 0755);
        return path;
    };
    XMLEffectDefinition::AudioReactiveDef section;
    section.slots = 2;
    section.targets = {{"gain"}};
    std::map<std::string, ParameterValue> values = {{"gain", ParameterValue(1.0)}};
    AudioVisualizerData record{};
    const std::string a = writeFile("a.wav", std::string("RIFF"));
    const std::string b = writeFile("b.wav", std::string("RIFF"));
    {
        const std::string analysis = writeAnalysis("result.json", {"mix"});
        AudioReactivity queued{standIn("slow_tool", "sleep 0.3\ncp '" + analysis + "' \"${2%.*}.corvane_audio\"\n")};
        queued.configure(section);
        host.texts["audio_file"] = a;
        queued.audioFileChanged(host);
        host.texts["audio_file"] = b;
        queued.audioFileChanged(host);
        EXPECT_EQ(host.texts["audio_status"], "Analysis already running — the chosen file is analysed next");
        for (int i = 0; i < 200 && !queued.analysis(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            queued.applyToRender(values, 0.0, host, 0, record);
        }
        ASSERT_NE(queued.analysis(), nullptr);
        EXPECT_EQ(queued.loadedPath(), b);
        EXPECT_TRUE(std::filesystem::exists(dir / "b.corvane_audio"));
    }
    {
        AudioReactivity hanging{standIn("hanging_tool", "sleep 30\n")};
        hanging.configure(section);
        host.texts["audio_file"] = a;
        std::filesystem::remove(dir / "a.corvane_audio");
        hanging.audioFileChanged(host);
        EXPECT_TRUE(hanging.toolProgress().running);
        const auto start = std::chrono::steady_clock::now();
        hanging.cancelAnalysis(host);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
        EXPECT_FALSE(hanging.toolProgress().running);
        EXPECT_EQ(host.texts["audio_status"], "Analysis cancelled");
        hanging.applyToRender(values, 0.0, host, 0, record);
        hanging.beforeParameterChange(host);
        EXPECT_EQ(host.texts["audio_status"], "Analysis cancelled");
        hanging.cancelAnalysis(host);
        EXPECT_EQ(host.texts["audio_status"], "No analysis is running");
    }
}

// Status texts are valid UTF-8 whatever bytes the path holds, and bounded.
TEST_F(AudioReactivityTest, StatusTextsAreValidUtf8AndBounded) {
    struct Case {
        std::string in;
        std::string out;
    } cases[] = {
        {"Loaded: 2 channels, 1.0s", "Loaded: 2 channels, 1.0s"},
        {"caf\xC3\xA9 \xE2\x80\x94 ok", "caf\xC3\xA9 \xE2\x80\x94 ok"},
        {"latin-1 caf\xE9.wav", "latin-1 caf\xEF\xBF\xBD.wav"},
        {"cut \xE2\x80", "cut \xEF\xBF\xBD\xEF\xBF\xBD"},
        {"overlong \xC0\xAF surrogate \xED\xA0\x80",
         "overlong \xEF\xBF\xBD\xEF\xBF\xBD surrogate \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"line\nbreak\x7f", "line?break?"},
    };
    for (const Case& c : cases) EXPECT_EQ(statusText(c.in), c.out) << c.in;
    std::string longText(600, 'a');
    longText.replace(507, 3, "\xE2\x80\x94");
    const std::string cut = statusText(longText);
    EXPECT_EQ(cut.size(), 510u);  // 507 bytes, the dash not split, then "..."
    EXPECT_EQ(cut.substr(cut.size() - 3), "...");

    host.texts["audio_file"] = (dir / "caf\xE9.wav").string();  // a Latin-1 name, no such file
    std::map<std::string, ParameterValue> values = {{"gain", ParameterValue(1.0)}};
    AudioVisualizerData record{};
    audio.applyToRender(values, 0.0, host, 0, record);
    audio.beforeParameterChange(host);
    EXPECT_EQ(host.texts["audio_status"], statusText("Audio file not found: " + host.texts["audio_file"]));
    EXPECT_NE(host.texts["audio_status"].find("caf\xEF\xBF\xBD.wav"), std::string::npos);
}

TEST_F(AudioReactivityTest, KernelsNeverSeeANonFiniteTarget) {
    choose(writeAnalysis("a.json", {"mix"}));
    for (const double base : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        std::map<std::string, ParameterValue> values = {{"gain", ParameterValue(base)}};
        AudioVisualizerData record{};
        audio.applyToRender(values, 0.0, host, 0, record);
        EXPECT_TRUE(std::isfinite(values["gain"].asDouble()));
    }
    // A range that is not a number falls back to the control's default.
    host.params.values["audio_amplitude_1"] = std::numeric_limits<double>::quiet_NaN();
    std::map<std::string, ParameterValue> values = {{"gain", ParameterValue(1.0)}};
    AudioVisualizerData record{};
    audio.applyToRender(values, 0.0, host, 0, record);
    EXPECT_DOUBLE_EQ(values["gain"].asDouble(), 1.5);
}

// A render that finds a Stem choice the host emptied only notes it; the next
// parameter change refills every slot from the analysis in use, or with the
// placeholders without one, and a later change does nothing more.
TEST_F(AudioReactivityTest, EmptiedStemChoicesAreRefilledAtTheNextParameterChange) {
    for (const bool withAnalysis : {false, true}) {
        SCOPED_TRACE(withAnalysis ? "analysis loaded" : "no analysis");
        AudioReactivity fresh{"/nonexistent/tool"};
        XMLEffectDefinition::AudioReactiveDef section;
        section.slots = 2;
        section.targets = {{"gain"}};
        fresh.configure(section);
        host.options.clear();
        host.params.values["audio_stem_1"] = 1;
        if (withAnalysis) {
            host.texts["audio_file"] = writeAnalysis("a.json", {"mix", "drums"});
            fresh.audioFileChanged(host);
        }
        const auto before = host.options;

        fresh.checkStemChoices(host);  // nothing empty: nothing to do
        fresh.beforeParameterChange(host);
        EXPECT_EQ(host.options, before);

        host.options["audio_stem_2"] = {};  // the host dropped them
        fresh.checkStemChoices(host);
        EXPECT_TRUE(host.options["audio_stem_2"].empty());  // not inside the render
        fresh.beforeParameterChange(host);
        const size_t count = withAnalysis ? 2u : 16u;
        EXPECT_EQ(host.options["audio_stem_1"].size(), count);
        EXPECT_EQ(host.options["audio_stem_2"].size(), count);
        EXPECT_EQ(host.params.values["audio_stem_1"], 1);  // the selection kept

        host.options["audio_stem_1"] = {"changed elsewhere"};
        fresh.beforeParameterChange(host);
        EXPECT_EQ(host.options["audio_stem_1"], std::vector<std::string>{"changed elsewhere"});
    }
}
