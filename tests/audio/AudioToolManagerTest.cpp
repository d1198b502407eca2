// Running the analysis tool: stand-in tool scripts for success with
// progress, failure, a hang, hostile output and hostile file names; the
// takeover of the result at the next render; and the real analysis tool
// when it is built.

#include "audio/AudioAnalysisSession.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "AudioTestSupport.h"
#include "audio/AudioPaths.h"

namespace {

using namespace std::chrono_literals;

// Two frames at an analysis rate of 10 per second span 2 / 10 = 0.2 s, the duration the Loaded
// status reports, and give the two frames the holder is checked for.
constexpr const char* ANALYSIS_JSON =
    R"({"format":"corvane_studio_audio_analysis","timing":{"analysis_rate":10},"frames":[[0.1],[0.2]]})";

// Writes shell-script tools into the scratch folder, runs them through an AudioAnalysisSession and
// hands finished results to holder, which plays the analysis that renders use.
class ToolRuns : public AudioScratchTest {
  protected:
    // A stand-in tool: a shell script (the test's own; the plug-in never uses a shell).
    std::string tool(const std::string& name, const std::string& body) {
        // The new file gets no execute bits from ofstream, so chmod is what lets the session start
        // it directly through its #! line.
        const std::string path = writeFile(name, "#!/bin/sh\n" + body);
        chmod(path.c_str(), 0755);
        return path;
    }
    // A tool that writes a good analysis beside its --input.
    std::string goodTool() {
        // Prints three progress lines, the middle one malformed; ${2%.*} drops the extension from
        // the second argument, the path after --input, so the JSON lands beside the audio under
        // the result extension.
        return tool("good_tool",
                    "echo PROGRESS:1/3\necho PROGRESS:abc\necho 'PROGRESS:3/3'\n"
                    "out=\"${2%.*}.corvane_audio\"\nprintf '%s' '" +
                        std::string(ANALYSIS_JSON) + "' > \"$out\"\n");
    }
    // Polls every 5 ms until progress() no longer reports a run; past the limit it returns false,
    // so a run that never ends fails the ASSERT instead of stalling the suite.
    static bool waitIdle(const AudioAnalysisSession& session, std::chrono::milliseconds limit = 10s) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (session.progress().running)
            if (std::chrono::steady_clock::now() > end)
                return false;
            else
                std::this_thread::sleep_for(5ms);
        return true;
    }
    std::string read(const std::string& path) {
        std::ifstream in(path);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Signal 0 delivers nothing and only checks that the pid can be signalled; a process that has
    // ended but is not yet reaped still answers true.
    static bool processExists(pid_t pid) { return kill(pid, 0) == 0; }

    AudioAnalysisHolder holder;
};

TEST_F(ToolRuns, SuccessReportsProgressAndIsTakenOverAtTheNextRender) {
    AudioAnalysisSession session(goodTool());
    const std::string audio = (dir / "song.wav").string();
    const AudioLaunchResult launched = session.launch(audio, AudioToolRequest::AnalyzeFile, "");
    EXPECT_EQ(launched.kind, AudioLaunchKind::Started);
    EXPECT_TRUE(launched.refreshHost);
    ASSERT_TRUE(waitIdle(session));
    EXPECT_EQ(session.progress().current, 3);  // PROGRESS:abc was ignored
    EXPECT_EQ(session.progress().total, 3);
    EXPECT_FALSE(session.progress().stemsRun);

    // The chosen path here carries a trailing newline and still counts as the launched file.
    const AudioTakeover t = session.takeOverFinishedRun(holder, audio + "\n");
    EXPECT_EQ(t.kind, AudioTakeoverKind::Loaded);
    EXPECT_EQ(t.statusText, "Loaded: 11 channels, 0.2s");
    EXPECT_TRUE(t.rebuildStems);
    ASSERT_NE(holder.current(), nullptr);
    EXPECT_EQ(holder.current()->frames().size(), 2u);
    // A finished run is handed over once; asking again finds nothing.
    EXPECT_EQ(session.takeOverFinishedRun(holder, audio).kind, AudioTakeoverKind::Nothing);
}

TEST_F(ToolRuns, ARenderInProgressKeepsTheAnalysisItTook) {
    std::string error;
    holder.replace(loadAudioAnalysis(writeFile("old.json", ANALYSIS_JSON), error));
    const auto taken = holder.current();
    AudioAnalysisSession session(goodTool());
    const std::string audio = (dir / "song.wav").string();
    session.launch(audio, AudioToolRequest::AnalyzeFile, "");
    ASSERT_TRUE(waitIdle(session));
    EXPECT_EQ(session.takeOverFinishedRun(holder, audio).kind, AudioTakeoverKind::Loaded);
    // The takeover puts a new object in the holder instead of rewriting the one already handed
    // out.
    EXPECT_NE(holder.current(), taken);
    EXPECT_TRUE(taken->loaded);  // still whole for the render that holds it
}

TEST_F(ToolRuns, FailuresShowTheToolsMessage) {
    // Each body ends the tool in a different way; the status takes the stderr message without the
    // tool's own name prefix, shows control bytes as '?', drops the trailing newline, or names the
    // exit status or signal.
    struct Case {
        const char* body;
        const char* status;
    } cases[] = {
        {"echo PROGRESS:1/4\necho 'corvane_audio: cannot decode the file' >&2\nexit 1\n",
         "Analysis failed: cannot decode the file"},
        {"exit 1\n", "Analysis failed: the tool ended with status 1"},
        {"printf 'bad\\001\\033[31mred\\n' >&2\nexit 2\n", "Analysis failed: bad??[31mred"},
        {"kill -9 $$\n", "Analysis failed: the tool was ended by signal 9"},
    };
    int n = 0;
    for (const Case& c : cases) {
        AudioAnalysisSession session(tool("corvane_audio" + std::to_string(n++), c.body));
        const std::string audio = (dir / "a.wav").string();
        session.launch(audio, AudioToolRequest::AnalyzeFile, "");
        ASSERT_TRUE(waitIdle(session));
        const AudioTakeover t = session.takeOverFinishedRun(holder, audio);
        EXPECT_EQ(t.kind, AudioTakeoverKind::Failed) << c.body;
        EXPECT_EQ(t.statusText, c.status) << c.body;
    }
    EXPECT_EQ(holder.current(), nullptr);
}

// A run never blocks later ones for good: it is stopped at its deadline or
// by the user, and a run whose end status was lost never counts as a success
// (the file beside the audio may be an old analysis).
TEST_F(ToolRuns, RunsEndAtTheirDeadlineOnCancelAndFailWithoutAStatus) {
    const std::string audio = (dir / "a.wav").string();
    // An old analysis where the run would put its own: "Loaded" would be a lie.
    writeFile("a.corvane_audio", std::string(ANALYSIS_JSON));
    // A 30 s sleep outlasts every deadline and wait used in this test.
    const std::string hang = tool("hanging_tool", "sleep 30\n");
    {
        // A 300 ms deadline; the status reports it as 1 second.
        AudioAnalysisSession session(hang, {}, /*deadlineMs=*/300);
        session.launch(audio, AudioToolRequest::AnalyzeFile, "");
        ASSERT_TRUE(waitIdle(session, 5s));
        const AudioTakeover t = session.takeOverFinishedRun(holder, audio);
        EXPECT_EQ(t.kind, AudioTakeoverKind::Failed);
        EXPECT_EQ(t.statusText, "Analysis failed: the tool did not finish within 1 second and was stopped");
        // Once stopped, the run no longer blocks: the same session starts a new one.
        EXPECT_EQ(session.launch(audio, AudioToolRequest::AnalyzeFile, "").kind, AudioLaunchKind::Started);
    }
    {
        AudioAnalysisSession session(hang);
        EXPECT_FALSE(session.cancel());  // nothing to stop
        session.launch(audio, AudioToolRequest::AnalyzeFile, "");
        const auto start = std::chrono::steady_clock::now();
        // cancel reports true when it stopped a run, and returns well before the 30 s sleep would
        // have ended.
        EXPECT_TRUE(session.cancel());
        EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
        EXPECT_FALSE(session.progress().running);
        // The cancelled run leaves nothing to take over.
        EXPECT_EQ(session.takeOverFinishedRun(holder, audio).kind, AudioTakeoverKind::Nothing);
    }
    {
        // A host that ignores SIGCHLD has its ended children reaped at once.
        struct sigaction ignore {
        }, previous{};
        // With SIGCHLD ignored the kernel reaps ended children itself, so a later wait cannot get
        // their exit status.
        ignore.sa_handler = SIG_IGN;
        sigaction(SIGCHLD, &ignore, &previous);
        AudioAnalysisSession session(tool("quitting_tool", "exit 3\n"));
        session.launch(audio, AudioToolRequest::AnalyzeFile, "");
        const bool idle = waitIdle(session);
        // Restored before the ASSERT, which would return early and leave SIGCHLD ignored for the
        // tests that follow.
        sigaction(SIGCHLD, &previous, nullptr);
        ASSERT_TRUE(idle);
        const AudioTakeover t = session.takeOverFinishedRun(holder, audio);
        EXPECT_EQ(t.kind, AudioTakeoverKind::Failed);
        EXPECT_EQ(t.statusText,
                  "Analysis failed: the tool's exit status was lost (the host collects ended programs itself)");
        EXPECT_EQ(holder.current(), nullptr);
    }
}

// Expected deadlines in seconds by file size and request: 120 s for an empty file analysis, 420 s
// for 10 MB of stem analysis, 1800 s for 1000 MB, 3600 s for 10 MB of stem extraction, and 4 hours
// for the largest uint64 size.
TEST(AudioToolDeadline, GrowsWithTheAudioAndIsCapped) {
    const uint64_t MB = 1024 * 1024;
    struct Case {
        uint64_t bytes;
        AudioToolRequest request;
        int64_t seconds;
    } cases[] = {
        {0, AudioToolRequest::AnalyzeFile, 120},           {10 * MB, AudioToolRequest::AnalyzeStems, 420},
        {1000 * MB, AudioToolRequest::AnalyzeFile, 1800},  {10 * MB, AudioToolRequest::ExtractStems, 3600},
        {~0ull, AudioToolRequest::ExtractStems, 4 * 3600},
    };
    for (const Case& c : cases) EXPECT_EQ(audioToolDeadlineMs(c.bytes, c.request), c.seconds * 1000) << c.bytes;
}

TEST_F(ToolRuns, AnUnreadableResultNeverReplacesTheAnalysisInUse) {
    std::string error;
    holder.replace(loadAudioAnalysis(writeFile("old.json", ANALYSIS_JSON), error));
    const auto before = holder.current();
    // Writes JSON cut off after the first field, so the result file exists but cannot be parsed.
    AudioAnalysisSession session(tool("bad_tool", "printf '{\"format\":1' > \"${2%.*}.corvane_audio\"\n"));
    const std::string audio = (dir / "b.wav").string();
    session.launch(audio, AudioToolRequest::AnalyzeFile, "");
    ASSERT_TRUE(waitIdle(session));
    const AudioTakeover t = session.takeOverFinishedRun(holder, audio);
    EXPECT_EQ(t.kind, AudioTakeoverKind::Unreadable);
    // rfind at position 0 checks only the prefix, leaving the parser's detail free.
    EXPECT_EQ(t.statusText.rfind("Audio analysis unreadable: ", 0), 0u) << t.statusText;
    EXPECT_EQ(holder.current(), before);
}

TEST_F(ToolRuns, AResultForAnotherFileIsDiscarded) {
    AudioAnalysisSession session(goodTool());
    session.launch((dir / "first.wav").string(), AudioToolRequest::AnalyzeFile, "");
    ASSERT_TRUE(waitIdle(session));
    // A result made for first.wav, offered while second.wav is chosen, is dropped with no status
    // text.
    const AudioTakeover t = session.takeOverFinishedRun(holder, (dir / "second.wav").string());
    EXPECT_EQ(t.kind, AudioTakeoverKind::Discarded);
    EXPECT_TRUE(t.statusText.empty());
    EXPECT_EQ(holder.current(), nullptr);

    // The same session runs again for the file now chosen.
    EXPECT_EQ(session.launch((dir / "second.wav").string(), AudioToolRequest::AnalyzeFile, "").kind,
              AudioLaunchKind::Started);
    ASSERT_TRUE(waitIdle(session));
    EXPECT_EQ(session.takeOverFinishedRun(holder, (dir / "second.wav").string()).kind, AudioTakeoverKind::Loaded);
}

// Its closed output is no reason to stop it, even after the grace period.
TEST_F(ToolRuns, AToolThatClosesItsOutputEarlyIsWaitedFor) {
    // A 100 ms grace period against a tool that works 0.5 s after closing its output: ending the
    // output must not start the stop countdown.
    ChildOutputLimits limits;
    limits.terminateGraceMs = 100;
    // exec redirects both streams to /dev/null, closing the pipes the session reads before the
    // tool has written its result.
    AudioAnalysisSession session(tool("quiet_tool", "exec >/dev/null 2>&1\nsleep 0.5\nprintf '%s' '" +
                                                        std::string(ANALYSIS_JSON) + "' > \"${2%.*}.corvane_audio\"\n"),
                                 limits);
    const std::string audio = (dir / "q.wav").string();
    session.launch(audio, AudioToolRequest::AnalyzeFile, "");
    ASSERT_TRUE(waitIdle(session));
    EXPECT_EQ(session.takeOverFinishedRun(holder, audio).kind, AudioTakeoverKind::Loaded);
}

TEST_F(ToolRuns, FileNamesArriveAsOneLiteralArgument) {
    const std::string argsFile = (dir / "args.txt").string();
    // Appends each argument received on its own line, so an argument split or expanded by a shell
    // would show as different lines.
    const std::string script =
        tool("echo_tool", "for a in \"$@\"; do printf '%s\\n' \"$a\" >> '" + argsFile + "'; done\n");
    // Names with command substitution, quotes, backticks, a semicolon, a double blank and a tab.
    const std::string names[] = {"$(touch pwned).wav", "it's a \"song\"; `touch pwned2` .wav", "with  blanks\t.wav"};
    for (const std::string& name : names) {
        std::filesystem::remove(argsFile);
        AudioAnalysisSession session(script);
        const std::string audio = (dir / name).string();
        session.launch(audio, AudioToolRequest::ExtractStems, "htdemucs_ft");
        ASSERT_TRUE(waitIdle(session));
        EXPECT_TRUE(session.progress().stemsRun);
        // Arguments arrive as --input, the path unchanged, --stems, --model and the model name.
        EXPECT_EQ(read(argsFile), "--input\n" + audio + "\n--stems\n--model\nhtdemucs_ft\n") << name;
    }
    // Each substitution would create its file in the working directory of a shell, so both the
    // scratch folder and the current directory are checked.
    EXPECT_FALSE(std::filesystem::exists(dir / "pwned"));
    EXPECT_FALSE(std::filesystem::exists("pwned"));
    EXPECT_FALSE(std::filesystem::exists("pwned2"));
}

TEST_F(ToolRuns, OneRunAtATime) {
    const std::string started = (dir / "started").string();
    AudioAnalysisSession session(tool("slow_tool", "touch '" + started + "'\nsleep 30\n"));
    EXPECT_EQ(session.launch((dir / "a.wav").string(), AudioToolRequest::AnalyzeFile, "").kind,
              AudioLaunchKind::Started);
    // A second launch while the first still sleeps is refused, though its file and request differ.
    const AudioLaunchResult second = session.launch((dir / "b.wav").string(), AudioToolRequest::AnalyzeStems, "");
    EXPECT_EQ(second.kind, AudioLaunchKind::AlreadyRunning);
    EXPECT_EQ(second.statusText, "Analysis already running — please wait...");
    EXPECT_TRUE(session.progress().running);
}

// A tool that ignores SIGTERM and has started a child of its own: destroying
// the session stops both (SIGKILL after the grace period) and returns.
TEST_F(ToolRuns, DestroyingStopsAHangingToolAndEverythingItStarted) {
    const std::string pids = (dir / "pids").string();
    ChildOutputLimits limits;
    limits.terminateGraceMs = 200;
    pid_t toolPid = 0, childPid = 0;
    const auto start = std::chrono::steady_clock::now();
    {
        // The script ignores SIGTERM, starts a background sleep and writes both pids to a
        // temporary file that mv renames into place, so the reader never sees a half-written pids
        // file.
        AudioAnalysisSession session(
            tool("hang_tool", "trap '' TERM\nsleep 60 &\necho $$ $! > '" + pids + ".tmp'\nmv '" + pids + ".tmp' '" +
                                  pids + "'\nwhile :; do sleep 1; done\n"),
            limits);
        session.launch((dir / "a.wav").string(), AudioToolRequest::AnalyzeFile, "");
        while (!std::filesystem::exists(pids)) std::this_thread::sleep_for(5ms);
        std::istringstream(read(pids)) >> toolPid >> childPid;
        ASSERT_GT(toolPid, 0);
        ASSERT_TRUE(processExists(childPid));
    }
    // Well under the 60 s sleep: destruction moves on to SIGKILL after the 200 ms grace instead of
    // waiting for the tool.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 8s);
    EXPECT_FALSE(processExists(toolPid));
    std::this_thread::sleep_for(50ms);
    // The background sleep was in the tool's group; once killed it is reaped
    // by init, so it is gone or a zombie on its way out.
    const std::string state = read("/proc/" + std::to_string(childPid) + "/stat");
    // In /proc/<pid>/stat the state letter follows the closing parenthesis of the command name; Z
    // is a zombie, and an empty read means the process is gone.
    EXPECT_TRUE(state.empty() || state.find(") Z") != std::string::npos) << state;
}

TEST_F(ToolRuns, HostileOutputIsCappedAndCannotHangTheReader) {
    ChildOutputLimits limits;
    limits.maxTotalBytes = 64 * 1024;
    limits.terminateGraceMs = 200;
    // Endless progress lines and 200000 random bytes both pass the 64 KiB cap; 20000 NULs on one
    // line stay under it, as do progress values that overflow, are negative or exceed their total.
    struct Case {
        const char* body;
        bool stoppedForSize;
    } cases[] = {
        {"yes 'PROGRESS:1/2 PROGRESS:1/2 PROGRESS:1/2'\n", true},
        {"head -c 200000 /dev/urandom\n", true},
        {"head -c 20000 /dev/zero\necho\necho PROGRESS:2/2\nexit 0\n", false},  // one long line of NULs
        {"printf 'PROGRESS:99999999999/1\\nPROGRESS:-1/2\\nPROGRESS:5/2\\n'\n", false},
    };
    for (const Case& c : cases) {
        AudioAnalysisSession session(tool("noisy_tool", c.body), limits);
        const std::string audio = (dir / "n.wav").string();
        session.launch(audio, AudioToolRequest::AnalyzeFile, "");
        ASSERT_TRUE(waitIdle(session)) << c.body;
        const AudioTakeover t = session.takeOverFinishedRun(holder, audio);
        if (c.stoppedForSize) {
            EXPECT_EQ(t.kind, AudioTakeoverKind::Failed) << c.body;
            EXPECT_NE(t.statusText.find("bytes of output"), std::string::npos) << t.statusText;
        } else {
            EXPECT_LE(session.progress().current, session.progress().total) << c.body;
        }
    }
}

TEST_F(ToolRuns, WithoutAnInstalledToolTheLaunchFailsAtOnce) {
    const char* oldHome = std::getenv("HOME");
    const std::string saved = oldHome ? oldHome : "";
    // With HOME at the empty scratch folder the default session finds no installed tool.
    setenv("HOME", dir.c_str(), 1);
    AudioAnalysisSession session;
    const AudioLaunchResult r = session.launch((dir / "a.wav").string(), AudioToolRequest::AnalyzeFile, "");
    // Restored straight after the launch, so later tests in this process see the original HOME or
    // none.
    if (oldHome)
        setenv("HOME", saved.c_str(), 1);
    else
        unsetenv("HOME");
    EXPECT_EQ(r.kind, AudioLaunchKind::NotInstalled);
    const AudioTakeover t = session.takeOverFinishedRun(holder, (dir / "a.wav").string());
    EXPECT_EQ(t.kind, AudioTakeoverKind::Failed);
    EXPECT_EQ(t.statusText, "Analysis failed: the analysis tool is not installed");
}

#ifdef AUDIO_ANALYZER_PATH
// A 1-second 440 Hz sine, 16-bit mono WAV.
void writeSineWav(const std::string& path) {
    // One second of samples: n equals the rate, 44100.
    const uint32_t rate = 44100, n = rate;
    std::string bytes = "RIFF";
    // u32 and u16 append their value low byte first, as WAV fields are little-endian.
    const auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>(v >> (8 * i)));
    };
    const auto u16 = [&](uint16_t v) {
        for (int i = 0; i < 2; ++i) bytes.push_back(static_cast<char>(v >> (8 * i)));
    };
    // RIFF size counts what follows it: 4 bytes of WAVE, 24 of fmt chunk, 8 of data header and n *
    // 2 = 88200 sample bytes, so 36 + 88200 = 88236.
    u32(36 + n * 2);
    bytes += "WAVEfmt ";
    // fmt chunk of 16 bytes: PCM format 1, one channel, 44100 Hz, 88200 bytes per second, 2 bytes
    // per frame, 16 bits per sample.
    u32(16), u16(1), u16(1), u32(rate), u32(rate * 2), u16(2), u16(16);
    bytes += "data";
    u32(n * 2);
    for (uint32_t i = 0; i < n; ++i)
        u16(static_cast<uint16_t>(static_cast<int16_t>(16000 * std::sin(2.0 * 3.14159265358979 * 440.0 * i / rate))));
    std::ofstream(path, std::ios::binary) << bytes;
}

TEST_F(ToolRuns, TheRealToolAnalysesAndRefusesStemsWithItsMessage) {
    const std::string audio = (dir / "tone one.wav").string();
    writeSineWav(audio);
    AudioAnalysisSession session(AUDIO_ANALYZER_PATH);
    session.launch(audio, AudioToolRequest::AnalyzeFile, "");
    ASSERT_TRUE(waitIdle(session, 60s));
    EXPECT_EQ(session.progress().current, session.progress().total);
    const AudioTakeover t = session.takeOverFinishedRun(holder, audio);
    EXPECT_EQ(t.kind, AudioTakeoverKind::Loaded) << t.statusText;
    EXPECT_EQ(t.statusText.rfind("Loaded: 11 channels, 1.0s", 0), 0u) << t.statusText;

    const auto loaded = holder.current();
    session.launch(audio, AudioToolRequest::ExtractStems, "htdemucs_6s");
    ASSERT_TRUE(waitIdle(session, 60s));
    const AudioTakeover stems = session.takeOverFinishedRun(holder, audio);
    EXPECT_EQ(stems.kind, AudioTakeoverKind::Failed);
    EXPECT_EQ(stems.statusText,
              "Analysis failed: Stem separation is not available: this analysis tool ships without a separation "
              "model. Use Analyze to analyse the full mix.");
    // The refused stem run leaves the earlier analysis in the holder.
    EXPECT_EQ(holder.current(), loaded);
}
#endif

}  // namespace
