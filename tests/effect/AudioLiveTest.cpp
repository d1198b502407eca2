// Audio reactivity through a real host: the audio_live effect writes its
// three targets (gain 0.5, level 0.25, size 2) into every pixel, so a probe
// reads what the kernels received. Each test runs `ofxhost run` with a HOME
// of its own (where the analysis tool is looked for) and, for the file
// dialog, a PATH of its own.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "Process.h"

using nlohmann::json;

namespace {

const std::string kHost = OFXHOST_EXE;
const std::string kBundle = AUDIO_LIVE_BUNDLE;
constexpr double kGain = 0.5, kLevel = 0.25, kSize = 2.0;
constexpr double kFps = 24.0;  // the host's frame rate, also the analysis rate below

// Column values of the test analysis at row n (11 channels, 60 rows):
// RMS Energy ramps n/100, Bass is 0.8, Mid is 1 on rows 20-29 and 0
// elsewhere; beats every half second from 0.5 s to 2.5 s.
double rmsAt(int n) { return n / 100.0; }
double midAt(int n) { return n >= 20 && n <= 29 ? 1.0 : 0.0; }

std::string analysisJson(double (*rms)(int) = rmsAt) {
    json rows = json::array();
    for (int n = 0; n < 60; ++n) {
        std::vector<double> row(11, 0.0);
        row[1] = rms(n);
        row[4] = 0.8;
        row[6] = midAt(n);
        rows.push_back(row);
    }
    return json{{"format", "corvane_studio_audio_analysis"},
                {"timing", {{"analysis_rate", kFps}}},
                {"frames", rows},
                {"beat_times", {0.5, 1.0, 1.5, 2.0, 2.5}}}
        .dump();
}

void writeExecutable(const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    testsupport::writeFile(path, text);
    chmod(path.c_str(), 0755);
}

// A scratch HOME with a stand-in analysis tool where the effect looks for it.
struct Scene {
    // A folder of its own for every scene, also within one test.
    static std::string freshDir() {
        static int count = 0;
        const std::string dir = testsupport::scratchDir() + "/scene" + std::to_string(++count);
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        return dir;
    }
    std::string dir = freshDir();
    std::string home = dir + "/home";
    std::string bin = dir + "/bin";
    std::string analysis = dir + "/analysis.json";

    explicit Scene(const std::string& toolScript = "#!/bin/sh\nexit 0\n") {
        writeExecutable(toolPath(), toolScript);
        std::filesystem::create_directories(bin);
        testsupport::writeFile(analysis, analysisJson());
    }
    std::string toolPath() const { return home + "/.config/corvanestudio/tools/corvane_audio"; }
    mutable std::string lastErrors;  // ofxhost's stderr of the last run

    // Runs the actions; the JSON trace's actions. extraArgs go to ofxhost
    // before the bundle (a host profile, say).
    json run(const json& actions, int size = 4, const std::vector<std::string>& extraArgs = {}) const {
        const std::string script = dir + "/script.json";
        testsupport::writeFile(
            script,
            json{{"size", {size, size}}, {"inputs", {{"Source", "solid:0,0,0,1"}}}, {"actions", actions}}.dump());
        std::vector<std::string> args = {"HOME=" + home, "PATH=" + bin + ":/usr/bin:/bin", kHost, "run"};
        args.insert(args.end(), extraArgs.begin(), extraArgs.end());
        args.insert(args.end(), {kBundle, script});
        const auto r = testsupport::runProgram("/usr/bin/env", args);
        EXPECT_EQ(r.code, 0) << r.err << r.out;
        lastErrors = r.err;
        json j = json::parse(r.out, nullptr, false);
        if (j.is_discarded()) {
            ADD_FAILURE() << "no trace: " << r.out << r.err;
            return json::array();
        }
        // The trace names no parameter of a getParam: take it from the script.
        json& trace = j["actions"];
        for (size_t i = 0; i < trace.size() && i < actions.size(); ++i)
            if (actions[i].contains("name")) trace[i]["name"] = actions[i]["name"];
        return trace;
    }
};

json setParam(const std::string& name, const json& value) {
    return {{"action", "setParam"}, {"name", name}, {"value", value}};
}
json render(double time, std::vector<std::pair<int, int>> probes = {{0, 0}}) {
    json p = json::array();
    for (auto [x, y] : probes) p.push_back({x, y});
    return {{"action", "render"}, {"time", time}, {"probes", p}};
}
json changed(const std::string& name) { return {{"action", "changed"}, {"name", name}}; }
json getParam(const std::string& name) { return {{"action", "getParam"}, {"name", name}}; }
// What a render had to say reaches "audio_status" at the next parameter
// change (renders write no parameter); any control will do.
json anyParameterChange() { return {{"action", "changed"}, {"name", "audio_mute_all"}}; }
json sleepMs(int ms) { return {{"action", "sleep"}, {"ms", ms}}; }

// The actions with renders at time appended, each after a pause: a run in
// the background is taken over by whichever render comes after its end, so
// a slow machine only moves the takeover to a later render.
json withRendersWhileWaiting(json actions, int renders, int pauseMs, double time) {
    for (int i = 0; i < renders; ++i) {
        actions.push_back(sleepMs(pauseMs));
        actions.push_back(render(time));
    }
    return actions;
}

// Every rendered probe of a trace, in order: {r, g, b}.
std::vector<std::vector<double>> renderedPixels(const json& actions) {
    std::vector<std::vector<double>> out;
    for (const json& a : actions)
        if (a["action"] == "render" && a.contains("probes"))
            for (const json& p : a["probes"])
                out.push_back({p[2].get<double>(), p[3].get<double>(), p[4].get<double>()});
    return out;
}

std::string valueOf(const json& actions, const std::string& name) {
    std::string last;
    for (const json& a : actions)
        if (a["action"] == "getParam" && a["name"] == name) last = a["value"].get<std::string>();
    return last;
}

// zlib's CRC-32.
uint32_t crc32Of(const std::string& bytes) {
    uint32_t crc = 0xffffffffu;
    for (unsigned char b : bytes) {
        crc ^= b;
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

double envelopeStep(double env, double v, double attack, double decay) {
    const double a = 1.0 - std::exp(-(1.0 / kFps) / (v > env ? attack : decay));
    return env + (v - env) * a;
}

}  // namespace

// One routing slot (or two) set up, frames rendered in order, the targets
// each frame carried into the kernel.
TEST(AudioLive, RenderedPixelsCarryTheModulatedTargets) {
    struct Frame {
        double time;
        double gain, level, size;
    };
    struct Case {
        const char* name;
        json settings;  // parameter -> value
        std::vector<Frame> frames;
    };
    const double pulse3 = std::exp(-(3.0 / kFps) / 0.1);  // three frames after a beat
    // Envelope on Mid (attack 0.1 s, decay 0.3 s) from a fresh state:
    // rows 28, 29 rise, rows 30, 31 fall.
    std::vector<double> env;
    double e = 0.0;
    for (int n : {28, 29, 30, 31}) env.push_back(e = envelopeStep(e, midAt(n), 0.1, 0.3));

    const std::vector<Case> cases = {
        {"RMS adds to gain",
         {{"audio_source_1", 2}},
         {{10, kGain + rmsAt(10), kLevel, kSize}, {30, kGain + rmsAt(30), kLevel, kSize}}},
        {"range and Replace on level",
         {{"audio_source_1", 2},
          {"audio_target_1", 1},
          {"audio_operator_1", 2},
          {"audio_offset_1", 1.0},
          {"audio_amplitude_1", 3.0}},
         {{10, kGain, 1.0 + 2.0 * rmsAt(10), kSize}, {50, kGain, 1.0 + 2.0 * rmsAt(50), kSize}}},
        {"Bass multiplies size",
         {{"audio_source_1", 5}, {"audio_target_1", 2}, {"audio_operator_1", 1}, {"audio_amplitude_1", 2.0}},
         {{5, kGain, kLevel, kSize * 1.6}}},
        {"inverted range",
         {{"audio_source_1", 2}, {"audio_offset_1", 1.0}, {"audio_amplitude_1", 0.0}},
         {{20, kGain + 1.0 - rmsAt(20), kLevel, kSize}}},
        {"Pulse on every beat",
         {{"audio_source_1", 12}},
         {{11, kGain, kLevel, kSize}, {12, kGain + 1.0, kLevel, kSize}, {15, kGain + pulse3, kLevel, kSize}}},
        {"Downbeat and Beat 2 in slots 1 and 2",
         {{"audio_source_1", 13}, {"audio_source_2", 14}},
         {{12, kGain + 1.0, kLevel, kSize},
          {24, kGain, kLevel + 1.0, kSize},
          {48, kGain, kLevel, kSize},
          {60, kGain + 1.0, kLevel, kSize}}},
        {"Beat Offset rotates the downbeat",
         {{"audio_source_1", 13}, {"audio_beat_offset", 1}},
         {{12, kGain, kLevel, kSize}, {48, kGain + 1.0, kLevel, kSize}}},
        {"muted slot leaves its target", {{"audio_source_1", 2}, {"audio_mute_1", true}}, {{30, kGain, kLevel, kSize}}},
        {"Mute All leaves every target",
         {{"audio_source_1", 2}, {"audio_source_2", 2}, {"audio_mute_all", true}},
         {{30, kGain, kLevel, kSize}}},
        {"threshold",
         {{"audio_source_1", 2}, {"audio_threshold_1", 0.5}},
         {{30, kGain, kLevel, kSize}, {55, kGain + (rmsAt(55) - 0.5) / 0.5, kLevel, kSize}}},
        {"Timeline Offset and Delay shift the audio time",
         {{"audio_source_1", 2}, {"audio_timeline_offset", 10}, {"audio_source_2", 2}, {"audio_delay_2", 0.5}},
         {{10, kGain + rmsAt(20), kLevel + rmsAt(32), kSize}}},
        {"envelope attack and decay",
         {{"audio_source_1", 7}, {"audio_envelope_1", true}, {"audio_attack_1", 0.1}, {"audio_decay_1", 0.3}},
         {{28, kGain + env[0], kLevel, kSize},
          {29, kGain + env[1], kLevel, kSize},
          {30, kGain + env[2], kLevel, kSize},
          {31, kGain + env[3], kLevel, kSize}}},
        {"a seek resets the envelope to the sample",
         {{"audio_source_1", 7}, {"audio_envelope_1", true}, {"audio_attack_1", 0.1}},
         {{28, kGain + env[0], kLevel, kSize}, {25, kGain + 1.0, kLevel, kSize}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene;
        json actions = {{{"action", "create"}}, setParam("audio_file", scene.analysis)};
        for (auto it = c.settings.begin(); it != c.settings.end(); ++it)
            actions.push_back(setParam(it.key(), it.value()));
        for (const Frame& f : c.frames) actions.push_back(render(f.time));
        actions.push_back({{"action", "destroy"}});
        const auto pixels = renderedPixels(scene.run(actions));
        ASSERT_EQ(pixels.size(), c.frames.size());
        for (size_t i = 0; i < pixels.size(); ++i) {
            SCOPED_TRACE("frame " + std::to_string(c.frames[i].time));
            EXPECT_NEAR(pixels[i][0], c.frames[i].gain, 1e-4);
            EXPECT_NEAR(pixels[i][1], c.frames[i].level, 1e-4);
            EXPECT_NEAR(pixels[i][2], c.frames[i].size, 1e-4);
        }
    }
}

// Modulation never hands a kernel a value outside the target's declared
// range (-100..100 here) or beyond the float range, whatever the analysis
// holds or the slot's controls are set to (beyond their own range too).
TEST(AudioLive, ModulatedTargetsStayInTheirDeclaredRange) {
    struct Case {
        const char* name;
        double (*rms)(int);
        json settings;
        double gain, level;  // at frame 30
    };
    const std::vector<Case> cases = {
        {"an analysis peak of 3e38 times Range High 10",
         [](int) { return 3e38; },
         {{"audio_source_1", 2}, {"audio_amplitude_1", 10.0}},
         100.0,
         kLevel},
        {"the same peak subtracted",
         [](int) { return 3e38; },
         {{"audio_source_1", 2}, {"audio_amplitude_1", -10.0}},
         -100.0,
         kLevel},
        {"Range High 1e308 counts as its maximum 10",
         rmsAt,
         {{"audio_source_1", 2}, {"audio_amplitude_1", 1e308}},
         kGain + 10.0 * rmsAt(30),
         kLevel},
        {"Range Low -1e308 counts as its minimum -10",
         rmsAt,
         {{"audio_source_1", 2},
          {"audio_target_1", 1},
          {"audio_operator_1", 2},
          {"audio_offset_1", -1e308},
          {"audio_amplitude_1", 0.0}},
         kGain,
         -10.0 + 10.0 * rmsAt(30)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene;
        testsupport::writeFile(scene.analysis, analysisJson(c.rms));
        json actions = {{{"action", "create"}}, setParam("audio_file", scene.analysis)};
        for (auto it = c.settings.begin(); it != c.settings.end(); ++it)
            actions.push_back(setParam(it.key(), it.value()));
        actions.push_back(render(30));
        actions.push_back({{"action", "destroy"}});
        const auto pixels = renderedPixels(scene.run(actions));
        ASSERT_EQ(pixels.size(), 1u);
        EXPECT_NEAR(pixels[0][0], c.gain, 1e-4);
        EXPECT_NEAR(pixels[0][1], c.level, 1e-4);
    }
}

// The analysis wrapped in the tool's container (stored as is) reads like the
// plain JSON; a file that is no analysis leaves the targets and says why.
TEST(AudioLive, ContainerAndUnusableAnalysisFiles) {
    Scene scene;
    const std::string text = analysisJson();
    std::string container = "CAJ1";
    auto put = [&](uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) container.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
    };
    put(1, 2);  // format version
    put(0, 2);  // mode 0 (stored), reserved
    put(static_cast<uint32_t>(text.size()), 4);
    put(0, 4);
    put(crc32Of(text), 4);
    container.append(12, '\0');
    container += text;
    testsupport::writeFile(scene.dir + "/song.corvane_audio", container);
    testsupport::writeFile(scene.dir + "/song.wav", "RIFF");
    testsupport::writeFile(scene.dir + "/broken.json", R"({"format": "something else", "frames": [[1]]})");

    const json a = scene.run({{{"action", "create"}},
                              setParam("audio_source_1", 2),
                              setParam("audio_file", scene.dir + "/song.wav"),  // finds its companion
                              render(30),
                              setParam("audio_file", scene.dir + "/broken.json"),
                              getParam("audio_status"),
                              render(30),
                              {{"action", "destroy"}}});
    EXPECT_EQ(valueOf(a, "audio_status"),
              "Audio analysis unreadable: Invalid format: expected corvane_studio_audio_analysis");
    const auto px = renderedPixels(a);
    ASSERT_EQ(px.size(), 2u);
    EXPECT_NEAR(px[0][0], kGain + rmsAt(30), 1e-4);
    EXPECT_NEAR(px[1][0], kGain, 1e-6);
}

// A FIFO in place of the analysis (chosen directly, or as an audio file's
// companion, or through a link) would block an ordinary open for good inside
// the host's actions: it is refused at once, and the user is told why.
TEST(AudioLive, AFifoInPlaceOfTheAnalysisNeverBlocksTheHost) {
    Scene scene;
    const std::string fifo = scene.dir + "/song.corvane_audio";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_symlink(fifo, scene.dir + "/linked.json");
    testsupport::writeFile(scene.dir + "/song.wav", "RIFF");
    for (const std::string& chosen : {scene.dir + "/song.wav", fifo, scene.dir + "/linked.json"}) {
        SCOPED_TRACE(chosen);
        const json a = scene.run({{{"action", "create"}},
                                  setParam("audio_source_1", 2),
                                  setParam("audio_file", chosen),
                                  getParam("audio_status"),
                                  render(30),
                                  {{"action", "destroy"}}},
                                 4, {"--timeout", "20"});
        EXPECT_EQ(valueOf(a, "audio_status")
                      .rfind("Audio analysis unreadable: Failed to load sidecar: sidecar is not "
                             "a regular file: ",
                             0),
                  0u)
            << valueOf(a, "audio_status");
        const auto px = renderedPixels(a);
        ASSERT_EQ(px.size(), 1u);
        EXPECT_NEAR(px[0][0], kGain, 1e-6);
    }
}

TEST(AudioLive, MonitorToggleReplacesTheEffectInThePixels) {
    Scene scene;
    const std::vector<std::pair<int, int>> grid = {{5, 5}, {20, 30}, {32, 32}, {50, 50}, {60, 10}};
    const json a = scene.run({{{"action", "create"}},
                              setParam("audio_file", scene.analysis),
                              render(10, grid),
                              setParam("audio_show_monitor", true),
                              render(10, grid),
                              setParam("audio_show_monitor", false),
                              render(10, grid),
                              {{"action", "destroy"}}},
                             64);
    const auto px = renderedPixels(a);
    ASSERT_EQ(px.size(), 3 * grid.size());
    int changedByMonitor = 0;
    for (size_t i = 0; i < grid.size(); ++i) {
        EXPECT_NEAR(px[i][0], kGain, 1e-6);
        EXPECT_NEAR(px[2 * grid.size() + i][0], kGain, 1e-6);  // off again: the effect is back
        if (std::fabs(px[grid.size() + i][0] - kGain) > 1e-3 || std::fabs(px[grid.size() + i][2] - kSize) > 1e-3)
            ++changedByMonitor;
    }
    EXPECT_EQ(changedByMonitor, static_cast<int>(grid.size()));  // drawn on black, not over the effect
}

// The analysis tool, stood in for by scripts: a run follows a chosen audio
// file that has no analysis yet; the next render after it ends takes its
// result over, and the next parameter change shows the outcome. The host
// is strict: it refuses any parameter write made while rendering.
TEST(AudioLive, ToolRunsAreTakenOverByTheNextRender) {
    struct Case {
        const char* name;
        std::string tool;  // script body after the shebang; $2 is the audio path
        std::string status;
        double gain;  // at frame 30 with RMS added
    };
    const std::string writesAnalysis = "out=\"${2%.*}.corvane_audio\"\necho PROGRESS:1/2\ncp \"$ANALYSIS\" \"$out\"\n";
    const std::vector<Case> cases = {
        {"success", writesAnalysis, "Loaded: 11 channels, 2.5s", kGain + rmsAt(30)},
        {"failure shows the tool's last words",
         "echo PROGRESS:1/4\necho 'corvane_audio: cannot decode the audio' >&2\nexit 1\n",
         "Analysis failed: cannot decode the audio", kGain},
        {"success without a readable result", "exit 0\n",
         "Audio analysis unreadable: Failed to load sidecar: could not open sidecar: ", kGain},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene;
        writeExecutable(scene.toolPath(), "#!/bin/sh\nANALYSIS='" + scene.analysis + "'\n" + c.tool);
        const std::string song = scene.dir + "/my song.wav";  // a blank: one argument all the same
        testsupport::writeFile(song, "RIFF");
        json actions = withRendersWhileWaiting(
            {{{"action", "create"}}, setParam("audio_source_1", 2), setParam("audio_file", song)}, 6, 250, 30);
        actions.push_back(anyParameterChange());
        actions.push_back(getParam("audio_status"));
        actions.push_back({{"action", "destroy"}});
        const json a = scene.run(actions, 4, {"--host-profile", "strict"});
        EXPECT_EQ(valueOf(a, "audio_status").rfind(c.status, 0), 0u) << valueOf(a, "audio_status");
        EXPECT_EQ(scene.lastErrors.find("the strict profile refuses it"), std::string::npos) << scene.lastErrors;
        const auto px = renderedPixels(a);
        ASSERT_EQ(px.size(), 6u);
        EXPECT_NEAR(px.back()[0], c.gain, 1e-4);
    }
}

TEST(AudioLive, ProgressBannerIsDrawnWhileTheToolRuns) {
    Scene scene("#!/bin/sh\necho PROGRESS:3/12\nsleep 1.5\n");
    testsupport::writeFile(scene.dir + "/a.wav", "RIFF");
    // The bar spans u 0.27-0.73 at 0.875-0.895 from the top; 3 of 12 fills it to u 0.385.
    const std::vector<std::pair<int, int>> bar = {{60, 23}, {140, 23}};
    const json a = scene.run({{{"action", "create"}},
                              setParam("audio_file", scene.dir + "/a.wav"),
                              sleepMs(300),
                              render(0, bar),
                              sleepMs(3000),
                              render(0, bar),
                              {{"action", "destroy"}}},
                             200);
    const auto px = renderedPixels(a);
    ASSERT_EQ(px.size(), 4u);
    EXPECT_NEAR(px[0][1], 0.8, 1e-3);   // filled part
    EXPECT_NEAR(px[1][1], 0.12, 1e-3);  // the rest
    // The run has ended without a result: no banner, and the render did not
    // start the tool again on its own.
    EXPECT_NEAR(px[2][0], kGain, 1e-6);
    EXPECT_NEAR(px[3][0], kGain, 1e-6);
}

TEST(AudioLive, ASecondLaunchWhileOneRunsIsRefused) {
    Scene scene("#!/bin/sh\nsleep 2\n");
    testsupport::writeFile(scene.dir + "/a.wav", "RIFF");
    const json a = scene.run({{{"action", "create"}},
                              setParam("audio_file", scene.dir + "/a.wav"),
                              changed("analyze_audio"),
                              getParam("audio_status"),
                              {{"action", "destroy"}}});
    EXPECT_EQ(valueOf(a, "audio_status"), "Analysis already running — please wait...");
}

#ifdef AUDIO_ANALYZER_PATH
namespace {

// 16-bit mono PCM at 44.1 kHz: a short click every half second.
void writeClickTrack(const std::string& path, double seconds) {
    const int rate = 44100;
    const int n = static_cast<int>(seconds * rate);
    std::vector<int16_t> samples(static_cast<size_t>(n), 0);
    for (int click = rate / 4; click < n; click += rate / 2)
        for (int i = 0; i < 400 && click + i < n; ++i)
            samples[static_cast<size_t>(click + i)] =
                static_cast<int16_t>(20000.0 * std::sin(2.0 * M_PI * 1500.0 * i / rate) * (1.0 - i / 400.0));
    std::ofstream f(path, std::ios::binary);
    auto u32 = [&](uint32_t v) { f.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { f.write(reinterpret_cast<const char*>(&v), 2); };
    const uint32_t bytes = static_cast<uint32_t>(n) * 2;
    f << "RIFF";
    u32(36 + bytes);
    f << "WAVEfmt ";
    u32(16);
    u16(1);
    u16(1);
    u32(rate);
    u32(rate * 2);
    u16(2);
    u16(16);
    f << "data";
    u32(bytes);
    f.write(reinterpret_cast<const char*>(samples.data()), bytes);
}

}  // namespace

// The project's own analysis tool installed where the effect looks: a click
// track is analysed and drives the effect; stem separation is refused with
// the tool's reason.
TEST(AudioLive, TheProjectsToolAnalysesAndRefusesStems) {
    Scene scene;
    std::filesystem::remove(scene.toolPath());
    std::filesystem::create_symlink(AUDIO_ANALYZER_PATH, scene.toolPath());
    const std::string song = scene.dir + "/clicks.wav";
    writeClickTrack(song, 2.0);
    json actions = withRendersWhileWaiting(
        {{{"action", "create"}}, setParam("audio_source_1", 12), setParam("audio_file", song)}, 10, 300, 0);
    actions.push_back(anyParameterChange());
    actions.push_back(getParam("audio_status"));
    actions.push_back(changed("extract_stems"));
    actions = withRendersWhileWaiting(actions, 6, 250, 0);
    actions.push_back(anyParameterChange());
    actions.push_back(getParam("audio_status"));
    actions.push_back({{"action", "destroy"}});
    const json a = scene.run(actions);
    std::vector<std::string> statuses;
    for (const json& x : a)
        if (x["action"] == "getParam") statuses.push_back(x["value"]);
    ASSERT_EQ(statuses.size(), 2u);
    EXPECT_EQ(statuses[0].rfind("Loaded: 11 channels", 0), 0u) << statuses[0];
    EXPECT_EQ(statuses[1].rfind("Analysis failed: Stem separation is not available", 0), 0u) << statuses[1];
    EXPECT_TRUE(std::filesystem::exists(scene.dir + "/clicks.corvane_audio"));
}
#endif

// "Browse..." through a stand-in dialog program on PATH: a chosen file
// becomes "Audio File" and is loaded; a cancel changes nothing.
TEST(AudioLive, BrowseSetsTheAudioFileFromTheDialog) {
    struct Case {
        const char* name;
        int exitStatus;
        bool chosen;
    };
    for (const Case& c : {Case{"chosen", 0, true}, Case{"cancelled", 1, false}}) {
        SCOPED_TRACE(c.name);
        Scene scene;
        writeExecutable(scene.bin + "/zenity",
                        "#!/bin/sh\necho '" + scene.analysis + "'\nexit " + std::to_string(c.exitStatus) + "\n");
        const json a = scene.run({{{"action", "create"}},
                                  setParam("audio_source_1", 2),
                                  changed("browse_audio_file"),
                                  getParam("audio_file"),
                                  render(30),
                                  {{"action", "destroy"}}});
        EXPECT_EQ(valueOf(a, "audio_file"), c.chosen ? scene.analysis : "");
        const auto px = renderedPixels(a);
        ASSERT_EQ(px.size(), 1u);
        EXPECT_NEAR(px[0][0], c.chosen ? kGain + rmsAt(30) : kGain, 1e-4);
    }
}

// The describe side: the full block when the tool is installed, the status
// line and download button when it is not.
TEST(AudioLive, ControlsFollowWhetherTheToolIsInstalled) {
    for (const bool installed : {true, false}) {
        SCOPED_TRACE(installed ? "installed" : "missing");
        Scene scene;
        if (!installed) std::filesystem::remove(scene.toolPath());
        const auto r = testsupport::runProgram("/usr/bin/env", {"HOME=" + scene.home, kHost, "describe", kBundle});
        ASSERT_EQ(r.code, 0) << r.err;
        std::map<std::string, json> params;
        const json described = json::parse(r.out);
        for (const json& p : described["describedContexts"]["filter"]["params"]) params[p["name"]] = p;
        ASSERT_TRUE(params.count("audio_status"));
        EXPECT_EQ(params.count("audio_source_3"), installed ? 1u : 0u);
        EXPECT_EQ(params.count("download_audio_tool"), installed ? 0u : 1u);
        if (installed) {
            EXPECT_EQ(params["audio_target_3"]["properties"]["OfxParamPropDefault"], 2);
            EXPECT_EQ(params["audio_source_1"]["properties"]["OfxParamPropChoiceOption"].size(), 25u);
        }
    }
}

// ---------------------------------------------------------------------------
// The viewer: the audio monitor takes the presses made on it, and the tap
// keys key the tap tracks. Frames are 200 x 200, so a press at monitor
// position (u, t) is at (200 u, 200 (1 - t)).

namespace {

json at(double u, double t) { return {{"x", 200.0 * u}, {"y", 200.0 * (1.0 - t)}}; }
json penDown(double u, double t) {
    json a = at(u, t);
    a["action"] = "penDown";
    return a;
}
json penUp() { return {{"action", "penUp"}, {"x", 0}, {"y", 0}}; }
json draw() { return {{"action", "draw"}}; }
json keyDown(int symbol, double time) { return {{"action", "keyDown"}, {"key", symbol}, {"time", time}}; }

// The entries of a trace's actions with that name, in order.
std::vector<json> entries(const json& actions, const std::string& name) {
    std::vector<json> out;
    for (const json& a : actions)
        if (a["action"] == name) out.push_back(a);
    return out;
}

// param -> value of every parameter write an entry made.
std::map<std::string, json> writes(const json& entry) {
    std::map<std::string, json> out;
    if (entry.contains("paramWrites"))
        for (const json& w : entry["paramWrites"]) out[w["param"]] = w["value"];
    return out;
}

std::vector<std::string> editBlocks(const json& entry) {
    std::vector<std::string> names;
    if (entry.contains("events"))
        for (const json& e : entry["events"])
            if (e["event"] == "editBegin") names.push_back(e["name"]);
    return names;
}

bool drewSomething(const json& entry) { return entry.contains("draw") && !entry["draw"].empty(); }

}  // namespace

TEST(AudioLiveViewer, PressesOnTheShownMonitorRouteTheSelectedSlot) {
    Scene scene;
    const double cw = 0.755 / 24;
    const json a = scene.run({{{"action", "create"}},
                              setParam("audio_file", scene.analysis),
                              render(10),
                              draw(),  // 0: the handle, no monitor yet
                              setParam("audio_show_monitor", true),
                              render(10),
                              draw(),                         // 1: the monitor hides the handle
                              penDown(0.5, 0.8),              // 0: slot row, second of three slots
                              penUp(),                        //
                              penDown(0.15, 0.1),             // 1: stem row, first stem; Source was None
                              penDown(0.1 + 2.5 * cw, 0.45),  // 2: channel area, "CENT"
                              penDown(0.5, 0.66),             // 3: between the rows
                              penDown(0.05, 0.45),            // 4: left of the monitor
                              penDown(0.5, 0.5),              // 5: on the handle, under the monitor
                              setParam("audio_show_monitor", false),
                              render(10),
                              draw(),             // 2: the handle again
                              penDown(0.5, 0.5),  // 6: the handle takes it
                              {{"action", "destroy"}}},
                             200);
    const auto draws = entries(a, "draw");
    ASSERT_EQ(draws.size(), 3u);
    EXPECT_TRUE(drewSomething(draws[0]));
    EXPECT_FALSE(drewSomething(draws[1]));
    EXPECT_TRUE(drewSomething(draws[2]));

    const auto downs = entries(a, "penDown");
    ASSERT_EQ(downs.size(), 7u);
    struct Expect {
        const char* what;
        std::map<std::string, json> writes;
    };
    const std::vector<Expect> expected = {
        {"slot 2 selected (its Stem written back unchanged)", {{"audio_stem_2", 0}}},
        {"stem of slot 2, Source None becomes RMS Energy", {{"audio_stem_2", 0}, {"audio_source_2", 2}}},
        {"Spectral Centroid into slot 2", {{"audio_source_2", 11}}},
        {"between the rows", {}},
        {"left of the monitor", {}},
        {"on the handle: a beat channel, no drag", {{"audio_source_2", 12}}},
    };
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].what);
        EXPECT_EQ(downs[i]["status"], "kOfxStatOK");
        EXPECT_EQ(writes(downs[i]), expected[i].writes);
        // Every press that edits is one undo step.
        EXPECT_EQ(editBlocks(downs[i]),
                  expected[i].writes.empty() ? std::vector<std::string>{} : std::vector<std::string>{"Audio monitor"});
    }
    EXPECT_EQ(editBlocks(downs[6]), std::vector<std::string>{"Drag pt"});
}

// Before a render has shown the monitor, presses belong to the overlays.
TEST(AudioLiveViewer, TheMonitorTakesPressesOnlyOnceARenderShowedIt) {
    Scene scene;
    const json a = scene.run({{{"action", "create"}},
                              setParam("audio_show_monitor", true),
                              draw(),
                              penDown(0.15, 0.1),
                              render(0),
                              penDown(0.15, 0.1),
                              {{"action", "destroy"}}},
                             200);
    const auto downs = entries(a, "penDown");
    ASSERT_EQ(downs.size(), 2u);
    EXPECT_EQ(downs[0]["status"], "kOfxStatReplyDefault");
    EXPECT_EQ(downs[1]["status"], "kOfxStatOK");
    // Without an analysis the record has no stems: column 0 still counts.
    EXPECT_EQ(writes(downs[1]), (std::map<std::string, json>{{"audio_stem_1", 0}, {"audio_source_1", 2}}));
}

// A tap key keys its track at the press's time; the press just made makes
// the tap ring longer (0.3 s) than a keyframe set by hand (0.1 s). Keys work
// while the monitor is shown.
TEST(AudioLiveViewer, TapKeysKeyTheTracksAndAFreshPressRingsLonger) {
    const double byHand = kGain + std::exp(-(2.0 / kFps) / 0.1);
    const double live = kGain + std::exp(-(2.0 / kFps) / 0.3);
    for (const bool pressed : {true, false}) {
        SCOPED_TRACE(pressed ? "key press" : "keyframe by hand");
        Scene scene;
        json actions = {{{"action", "create"}},
                        setParam("audio_file", scene.analysis),
                        setParam("audio_source_1", 21),  // Tap F1
                        setParam("audio_show_monitor", true),
                        render(10)};
        if (pressed) {
            actions.push_back(draw());             // the interact's overlays are made at its first draw
            actions.push_back(keyDown(0x31, 10));  // 1
        } else {
            json key = setParam("audio_tap_track_1", 1.0);
            key["key"] = true;
            key["time"] = 10;
            actions.push_back(key);
        }
        actions.push_back(setParam("audio_show_monitor", false));
        actions.push_back(render(12));
        actions.push_back({{"action", "destroy"}});
        const json a = scene.run(actions);
        if (pressed) {
            const json down = entries(a, "keyDown").at(0);
            EXPECT_EQ(down["status"], "kOfxStatOK");
            EXPECT_EQ(editBlocks(down), std::vector<std::string>{"Tap"});
            ASSERT_EQ(down["paramWrites"].size(), 1u);
            EXPECT_EQ(down["paramWrites"][0]["param"], "audio_tap_track_1");
            EXPECT_EQ(down["paramWrites"][0]["time"], 10.0);
        }
        const auto px = renderedPixels(a);
        ASSERT_EQ(px.size(), 2u);
        EXPECT_NEAR(px[1][0], pressed ? live : byHand, 1e-4);
    }
}

// Presets and Refresh leave the Stem choices following the analysis in use.
TEST(AudioLiveViewer, AppliedPresetsRefreshTheStemChoices) {
    Scene scene;
    const json a = scene.run({{{"action", "create"}},
                              setParam("audio_file", scene.analysis),
                              setParam("preset_list", 1),  // >> Load Defaults <<
                              {{"action", "destroy"}}});
    const auto sets = entries(a, "setParam");
    ASSERT_EQ(sets.size(), 2u);
    const auto w = writes(sets[1]);
    for (const char* stem : {"audio_stem_1", "audio_stem_2", "audio_stem_3"}) EXPECT_EQ(w.count(stem), 1u) << stem;
}
