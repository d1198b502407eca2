// The instance's audio part over a fake host: the Stem choices following
// the analyses, the render-time load of a value the host never reported,
// and what the kernels get from a host value that is not a number.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "AudioTestSupport.h"
#include "FakeAudioParameters.h"
#include "audio/AudioReactivity.h"

namespace {

class FakeAudioHost : public AudioHostControls {
  public:
    FakeAudioParameters params;
    std::map<std::string, std::string> texts;
    std::map<std::string, std::vector<std::string>> options;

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
        if (!texts.count(name)) return false;
        texts[name] = value;
        return true;
    }
    bool writeValue(const std::string& name, double value) override {
        if (!params.values.count(name)) return false;
        params.values[name] = value;
        return true;
    }
    bool setChoiceOptions(const std::string& name, const std::vector<std::string>& list, int selected) override {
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

TEST_F(AudioReactivityTest, MissingAudioFileIsReportedOnEveryRenderUntilItAppears) {
    const std::string song = (dir / "song.wav").string();
    host.texts["audio_file"] = song;
    std::map<std::string, ParameterValue> values = {{"gain", ParameterValue(1.0)}};
    AudioVisualizerData record{};
    for (int i = 0; i < 2; ++i) {
        host.texts["audio_status"] = "";
        audio.applyToRender(values, 0.0, host, 0, record);
        EXPECT_EQ(host.texts["audio_status"], "Audio file not found: " + song);
    }
    EXPECT_DOUBLE_EQ(values["gain"].asDouble(), 1.0);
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
