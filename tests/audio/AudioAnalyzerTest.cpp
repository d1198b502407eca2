// The analysis tool, run as the effects run it (an argument vector, output
// through a pipe), on audio files the tests generate.

#include <gtest/gtest.h>
#include <sndfile.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>

#include "AnalysisWriter.h"
#include "BeatGrid.h"
#include "AudioTestSupport.h"
#include "audio/AudioDataCache.h"
#include "audio/AudioPaths.h"
#include "audio/AudioToolInterface.h"
#include "audio/SidecarContainer.h"

// Passed to posix_spawn so the tool runs with the test's own environment.
extern char** environ;

namespace {

constexpr int SAMPLE_RATE = 44100;

struct RunResult {
    int exitCode = -1;
    std::string output;  // standard output and error
};

// Runs the tool at AUDIO_ANALYZER_PATH with args after it, collecting standard output and error
// through one pipe. exitCode stays -1 when the pipe or the spawn fails, or when the tool does not
// exit normally.
RunResult runAnalyzer(const std::vector<std::string>& args) {
    std::vector<std::string> full = {AUDIO_ANALYZER_PATH};
    full.insert(full.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // These pointers point into full, which must outlive the spawn call.
    for (std::string& a : full) argv.push_back(a.data());
    argv.push_back(nullptr);
    int fds[2];
    if (pipe(fds) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
    // The child closes its copy of the read end, leaving only the parent reading.
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent drops its write end at once; otherwise read would never see end of file and the
    // loop below would wait forever.
    close(fds[1]);
    RunResult result;
    if (rc != 0) {
        close(fds[0]);
        return result;
    }
    char buf[4096];
    // Reading to end of file before waitpid keeps the tool from blocking on a full pipe.
    for (ssize_t n; (n = read(fds[0], buf, sizeof(buf))) > 0;) result.output.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// Samples are interleaved, so the frame count is samples.size() / channels. A failed ASSERT_NE
// returns from this helper, not from the calling test.
void writeWav(const std::string& path, const std::vector<float>& samples, int channels = 1,
              int sampleRate = SAMPLE_RATE, int format = SF_FORMAT_WAV | SF_FORMAT_PCM_16) {
    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = channels;
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    sf_writef_float(file, samples.data(), static_cast<sf_count_t>(samples.size() / channels));
    sf_close(file);
}

// Short 1.5 kHz clicks at `bpm`, the first at `first` seconds.
std::vector<double> writeClickTrack(const std::string& path, double bpm, double first, double seconds) {
    std::vector<float> samples(static_cast<size_t>(seconds * SAMPLE_RATE), 0.0f);
    std::vector<double> clicks;
    // Clicks come every 60 / bpm seconds and stop 0.05 s before the end. At 120 bpm from 0.25 s
    // over 10 s, that gives 0.25, 0.75 and so on to 9.75, twenty clicks, whose times are returned.
    for (double t = first; t < seconds - 0.05; t += 60.0 / bpm) {
        clicks.push_back(t);
        const size_t start = static_cast<size_t>(std::lround(t * SAMPLE_RATE));
        // Each click is 441 samples (10 ms) of a decaying sine, cut short at the end of the
        // buffer.
        for (size_t k = 0; k < 441 && start + k < samples.size(); ++k)
            samples[start + k] =
                static_cast<float>(0.8 * std::sin(2 * M_PI * 1500.0 * k / SAMPLE_RATE) * std::exp(-(double)k / 80.0));
    }
    writeWav(path, samples);
    return clicks;
}

// Keeps only the lines parseProgressLine accepts, including a last line that has no newline.
std::vector<std::string> progressLines(const std::string& output) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < output.size()) {
        const size_t end = output.find('\n', start);
        const std::string line = output.substr(start, end == std::string::npos ? std::string::npos : end - start);
        int32_t current = 0, total = 0;
        if (parseProgressLine(line, current, total)) lines.push_back(line);
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return lines;
}

class AudioAnalyzerTest : public AudioScratchTest {};

TEST_F(AudioAnalyzerTest, ClickTrackBeatsLandWithinOneFrameOfTheClicks) {
    const std::string wav = (dir / "clicks 120.wav").string();
    const std::vector<double> clicks = writeClickTrack(wav, 120.0, 0.25, 10.0);
    const RunResult run = runAnalyzer({"--input", wav});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    // Exactly five progress lines, 0/4 through 4/4, and no other line that parses as progress.
    EXPECT_EQ(progressLines(run.output), (std::vector<std::string>{"PROGRESS:0/4", "PROGRESS:1/4", "PROGRESS:2/4",
                                                                   "PROGRESS:3/4", "PROGRESS:4/4"}));

    AudioDataCache cache;
    ASSERT_TRUE(cache.loadFromJSON(companionPath(wav))) << cache.lastError;
    // One analysis frame per 512 samples gives about 86.13 frames per second, so one frame is
    // about 11.6 ms.
    EXPECT_NEAR(cache.analysisRate, SAMPLE_RATE / 512.0, 1e-9);
    EXPECT_DOUBLE_EQ(cache.durationSeconds, 10.0);
    EXPECT_EQ(cache.numChannels, 11);
    EXPECT_EQ(cache.stemNames, std::vector<std::string>{"mix"});
    EXPECT_EQ(cache.sourceFile, wav);

    const double frame = 1.0 / cache.analysisRate;
    ASSERT_GE(cache.beatTimes.size(), 14u);  // the tracker locks on within the first two seconds
    for (double beat : cache.beatTimes) {
        double nearest = 1e9;
        // Every reported beat must lie within one frame of some click, whichever click that is.
        for (double click : clicks) nearest = std::min(nearest, std::fabs(click - beat));
        EXPECT_LT(nearest, frame) << "beat at " << beat;
    }
    // Onset strength peaks on the clicks and is low between them.
    const int onsetChannel = cache.getChannelIndex("onset_strength");
    // clicks[4] is at 2.25 s, and 0.25 s later is midway to the next click at 120 bpm.
    EXPECT_GT(cache.getSmoothedValueAtTime(clicks[4], onsetChannel, frame), 0.3f);
    EXPECT_LT(cache.getValueAtTime(clicks[4] + 0.25, onsetChannel), 0.05f);
}

// Click tracks across the usual tempi: a beat on every click from the first
// one on, and the tempo within half a beat per minute.
TEST_F(AudioAnalyzerTest, ClickTracksGiveEveryBeatAndTheirTempo) {
    for (const double bpm : {60.0, 75.0, 90.0, 120.0, 137.0, 150.0, 180.0}) {
        SCOPED_TRACE(bpm);
        // The file name uses the whole part of the tempo, so each tempo gets its own file.
        const std::string wav = (dir / ("clicks " + std::to_string(static_cast<int>(bpm)) + ".wav")).string();
        const std::vector<double> clicks = writeClickTrack(wav, bpm, 0.4, 8.0);
        const RunResult run = runAnalyzer({"--input", wav});
        ASSERT_EQ(run.exitCode, 0) << run.output;
        std::string text, error;
        ASSERT_TRUE(decodeSidecarToJsonString(companionPath(wav), text, error)) << error;
        const nlohmann::json doc = nlohmann::json::parse(text);
        // The tempo is read straight from the decoded JSON metadata.
        EXPECT_NEAR(doc["metadata"]["tempo_bpm"].get<double>(), bpm, 0.5);
        AudioDataCache cache;
        ASSERT_TRUE(cache.loadFromJSON(companionPath(wav))) << cache.lastError;
        // There must be one beat per click, in order, each within one frame of its click.
        ASSERT_EQ(cache.beatTimes.size(), clicks.size());
        const double frame = 1.0 / cache.analysisRate;
        for (size_t i = 0; i < clicks.size(); ++i) EXPECT_NEAR(cache.beatTimes[i], clicks[i], frame) << i;
    }
}

// Without a steady pulse the tracker's beats stay, preceded by the attacks
// it missed before it locked on; with one, a missing attack still has its
// beat and a stray one has none.
TEST(BeatGrid, FitsASteadyPulseAndOtherwiseExtendsTheTracker) {
    // Attacks come every 0.5 s from 0.3 s, 4 ms early on even k and 4 ms late on odd k, with k = 7
    // (3.8 s) left out. That gives 19 attacks, plus a stray one at 0.05 s that sorting moves to
    // the front.
    std::vector<double> pulse;
    for (int k = 0; k < 20; ++k)
        if (k != 7) pulse.push_back(0.3 + 0.5 * k + (k % 2 ? 0.004 : -0.004));
    pulse.push_back(0.05);  // a stray attack before the first beat
    std::sort(pulse.begin(), pulse.end());
    // Given beats at 2.3, 2.8 and 3.3 s and 118 bpm, the result must span all twenty pulse beats
    // at 120 bpm.
    const BeatEstimate steady = estimateBeats({2.3, 2.8, 3.3}, 118.0, pulse);
    ASSERT_EQ(steady.beatTimes.size(), 20u);
    // The first beat is the k = 0 attack at 0.3 - 0.004, not the stray one at 0.05.
    EXPECT_NEAR(steady.beatTimes.front(), 0.296, 1e-9);
    EXPECT_NEAR(steady.beatTimes[7], 3.8, 0.005);  // the missing attack's beat, on the pulse
    EXPECT_NEAR(steady.tempoBpm, 120.0, 0.1);

    // Irregular attacks, with given beats every 0.6 s (100 bpm) from 2.3 s.
    const std::vector<double> loose = {0.1, 0.3, 1.1, 1.45, 1.7, 2.3, 2.41, 2.9, 3.3, 3.5, 3.75, 4.1};
    const BeatEstimate tracked = estimateBeats({2.3, 2.9, 3.5, 4.1}, 100.0, loose);
    // The expected beats add 1.7 and 1.1, one and two 0.6 s periods before 2.3, where attacks lie;
    // 0.1 and 0.3 are not on that spacing and stay out.
    EXPECT_EQ(tracked.beatTimes, (std::vector<double>{1.1, 1.7, 2.3, 2.9, 3.5, 4.1}));
    EXPECT_NEAR(tracked.tempoBpm, 100.0, 1e-9);
}

TEST_F(AudioAnalyzerTest, SineLoudnessAndBandAreAsExpected) {
    // A 1 kHz stereo sine at amplitude 0.5: RMS 0.3536, -9.03 dBFS, all in the mid band.
    std::vector<float> samples;
    // Two seconds of frames, each frame pushing the same value for left and right.
    for (int i = 0; i < SAMPLE_RATE * 2; ++i) {
        const float v = static_cast<float>(0.5 * std::sin(2 * M_PI * 1000.0 * i / SAMPLE_RATE));
        samples.push_back(v);
        samples.push_back(v);
    }
    const std::string wav = (dir / "sine.wav").string();
    writeWav(wav, samples, 2);
    const RunResult run = runAnalyzer({"--input", wav});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    AudioDataCache cache;
    ASSERT_TRUE(cache.loadFromJSON(companionPath(wav))) << cache.lastError;
    // dBFS is mapped from -60..0 onto 0..1, so -9.03 dBFS gives about 0.8495.
    const double mid = (60.0 - 9.03) / 60.0;
    for (double t : {0.5, 1.0, 1.5}) {
        SCOPED_TRACE(t);
        EXPECT_NEAR(cache.getValueAtTime(t, cache.getChannelIndex("rms_energy")), 0.5 / std::sqrt(2.0), 0.01);
        EXPECT_NEAR(cache.getValueAtTime(t, cache.getChannelIndex("mid")), mid, 0.01);
        for (const char* band : {"sub_bass", "bass", "high_mid", "highs", "brilliance"})
            EXPECT_LT(cache.getValueAtTime(t, cache.getChannelIndex(band)), 0.2f) << band;
        // 1 kHz on the log scale from 20 Hz to 20 kHz.
        EXPECT_NEAR(cache.getValueAtTime(t, cache.getChannelIndex("spectral_centroid")),
                    std::log2(1000.0 / 20.0) / std::log2(1000.0), 0.02);
    }
}

TEST_F(AudioAnalyzerTest, FailuresExitNonZeroAndLeaveTheOldAnalysisInPlace) {
    const std::string wav = (dir / "song.wav").string();
    writeClickTrack(wav, 100.0, 0.1, 1.0);
    const std::string companion = companionPath(wav);
    // The companions of song.wav and of broken.wav both start as "previous analysis", and every
    // failed run must leave that text in place.
    const std::string previous = writeFile("song.corvane_audio", std::string("previous analysis"));
    const std::string garbage = writeFile("broken.wav", std::string("RIFF not really a wav"));
    writeFile("broken.corvane_audio", std::string("previous analysis"));

    struct Case {
        std::string name;
        std::vector<std::string> args;
        int exitCode;
        std::string message;
    };
    // Exit code 3 means stem separation is unavailable, 1 means the input cannot be read, and 2
    // means a mistake in the arguments.
    const std::vector<Case> cases = {
        {"stems", {"--input", wav, "--stems", "--model", "htdemucs_6s"}, 3, "Stem separation is not available"},
        {"undecodable input", {"--input", garbage}, 1, "cannot read audio file"},
        {"missing input", {"--input", (dir / "none.wav").string()}, 1, "cannot read audio file"},
        {"no input", {}, 2, "missing --input"},
        {"unknown option", {"--input", wav, "--fast"}, 2, "unknown option '--fast'"},
        {"option without value", {"--input"}, 2, "option --input needs a value"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RunResult run = runAnalyzer(c.args);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
        // Stem separation must be refused before the analysis prints any progress.
        if (c.name == "stems") {
            EXPECT_TRUE(progressLines(run.output).empty()) << "fails before any work";
        }
    }
    std::ifstream in(companion);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "previous analysis");
    std::ifstream brokenIn((dir / "broken.corvane_audio").string());
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(brokenIn), {}), "previous analysis");
    // No temporary files (hidden, beside the target) are left behind.
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        EXPECT_NE(entry.path().filename().string().front(), '.') << entry.path();
}

// Input the effects could not use is repaired with a message or refused
// with a non-zero status; a refused run leaves the earlier analysis alone.
TEST_F(AudioAnalyzerTest, UnusableInputIsRepairedOrRefused) {
    // One second of a 0.3-amplitude sine. The poisoned copy adds one NaN and two infinities, which
    // the first case's message counts as 3.
    std::vector<float> samples(SAMPLE_RATE, 0.0f);
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<float>(0.3 * std::sin(i * 0.05));
    std::vector<float> poisoned = samples;
    poisoned[100] = std::nanf("");
    poisoned[200] = INFINITY;
    poisoned[300] = -INFINITY;
    struct Case {
        std::string name;
        std::vector<float> samples;
        int sampleRate;
        int exitCode;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"NaN and infinite samples", poisoned, SAMPLE_RATE, 0,
         "corvane_audio: 3 samples were not finite numbers and were read as silence"},
        {"sample rate too low", std::vector<float>(64, 0.1f), 4, 1,
         "corvane_audio: sample rate 4 Hz gives 0.0625 analysis frames per second, outside the 0.1 to 1000 the "
         "effects read"},
        {"sample rate too high", std::vector<float>(20000, 0.1f), 10000000, 1,
         "corvane_audio: sample rate 10000000 Hz gives 1221 analysis frames per second"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string wav = (dir / (c.name + ".wav")).string();
        // Float samples are used because 16-bit PCM could not carry the NaN and infinities into
        // the file.
        writeWav(wav, c.samples, 1, c.sampleRate, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
        // Each case gets a previous analysis, to show that refused runs keep it.
        writeFile(c.name + ".corvane_audio", std::string("previous analysis"));
        const RunResult run = runAnalyzer({"--input", wav});
        EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
        AudioDataCache cache;
        const bool loads = cache.loadFromJSON(companionPath(wav));
        // The companion must load exactly when the run exited with 0.
        EXPECT_EQ(loads, c.exitCode == 0) << cache.lastError;
        if (loads) {
            // Every channel must read as finite at every 0.01 s step over the first second.
            for (double t = 0.0; t < 1.0; t += 0.01)
                for (int ch = 0; ch < cache.numChannels; ++ch)
                    ASSERT_TRUE(std::isfinite(cache.getValueAtTime(t, ch))) << t << " " << ch;
        } else {
            std::ifstream in(companionPath(wav));
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "previous analysis");
        }
    }
}

// The writer uses a temporary name nobody can predict, so a link planted at
// the name it once used (NAME.part-PID) is never followed; and it replaces
// the old analysis only with one that reads back.
TEST_F(AudioAnalyzerTest, TheWriterFollowsNoPlantedLinkAndReplacesOnlyWithWhatReadsBack) {
    const std::string victim = writeFile("victim.txt", std::string("someone else's file"));
    const std::string target = (dir / "song.corvane_audio").string();
    writeFile("song.corvane_audio", std::string("previous analysis"));
    // A symlink to victim, placed at target + ".part-" + this process's id.
    const std::string planted = target + ".part-" + std::to_string(getpid());
    std::filesystem::create_symlink(victim, planted);

    const std::string good = R"({"format":"corvane_studio_audio_analysis","frames":[[0.5]]})";
    std::string error;
    // A good write succeeds and victim keeps its text, so the link was not followed.
    ASSERT_TRUE(writeAnalysisFile(target, good, error)) << error;
    std::ifstream victimIn(victim);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(victimIn), {}), "someone else's file");
    AudioDataCache cache;
    EXPECT_TRUE(cache.loadFromJSON(target)) << cache.lastError;

    const std::string refused =
        R"({"format":"corvane_studio_audio_analysis","timing":{"analysis_rate":5000},"frames":[[1]]})";
    EXPECT_FALSE(writeAnalysisFile(target, refused, error));
    // rfind with position 0 checks that error starts with this text.
    EXPECT_EQ(error.rfind("the analysis does not read back (Invalid analysis rate 5000", 0), 0u) << error;
    EXPECT_TRUE(cache.loadFromJSON(target)) << "the earlier analysis is kept: " << cache.lastError;
    size_t entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        ++entries;
        (void)entry;
    }
    EXPECT_EQ(entries, 3u);  // victim, target and the planted link: no temporary left
}

TEST_F(AudioAnalyzerTest, ShellCharactersInThePathStayLiteralAndStemAnalysisFallsBackToTheMix) {
    // A name with $(...), a single quote and double quotes, which a shell would expand or split.
    const std::string wav = (dir / "$(touch pwned) it's \"q\".wav").string();
    writeClickTrack(wav, 120.0, 0.1, 1.0);
    // This is the argument vector the effects would build for a stem analysis of wav.
    std::vector<std::string> args = audioToolArguments(AUDIO_ANALYZER_PATH, wav, AudioToolRequest::AnalyzeStems, "");
    args.erase(args.begin());  // runAnalyzer puts the tool path first
    const std::filesystem::path cwd = std::filesystem::current_path();
    // Working in dir means a shell that ran touch pwned would create dir/pwned, which is checked
    // below. The old directory is restored before any assertion can end the test.
    std::filesystem::current_path(dir);
    const RunResult run = runAnalyzer(args);
    std::filesystem::current_path(cwd);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    // With no separated stems, the stem analysis falls back to the full mix, says so, and still
    // exits 0.
    EXPECT_NE(run.output.find("No separated stems: analysing the full mix."), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(dir / "pwned"));
    AudioDataCache cache;
    EXPECT_TRUE(cache.loadFromJSON(companionPath(wav))) << cache.lastError;
}

}  // namespace
