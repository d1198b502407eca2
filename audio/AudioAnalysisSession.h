#pragma once
// The instance's side of running the analysis tool: it starts a run for an
// audio file, follows its progress, and at the start of the next render
// takes the finished result over into the analysis in use.
//
//   AudioAnalysisSession session;
//   AudioLaunchResult r = session.launch(audioPath, AudioToolRequest::AnalyzeFile, "");
//   ...                                  // later, at the start of a render:
//   AudioTakeover t = session.takeOverFinishedRun(holder, currentAudioFileValue);
//   if (!t.statusText.empty()) set "audio_status" to t.statusText;
//
// The worker writes only atomics and the outcome under the session's mutex;
// the render and the parameter-change thread do everything else. A result
// for a file other than the one now chosen is discarded.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "audio/AudioDataCache.h"
#include "audio/AudioToolInterface.h"
#include "audio/AudioToolManager.h"

enum class AudioLaunchKind {
    Started,
    AlreadyRunning,  // refused: a run is active
    NotInstalled,    // the tool is missing; the next takeover reports the failure
};

struct AudioLaunchResult {
    AudioLaunchKind kind = AudioLaunchKind::Started;
    std::string statusText;    // for "audio_status" when not empty
    bool refreshHost = false;  // flip "audio_show_monitor" so that the host renders the banner
};

enum class AudioTakeoverKind {
    Nothing,     // no run has finished since the last call
    Loaded,      // the new analysis is now the one in use
    Unreadable,  // the tool succeeded but its file cannot be read; the old analysis stays
    Failed,      // the run failed
    Discarded,   // the run was for an audio file that is no longer chosen
};

struct AudioTakeover {
    AudioTakeoverKind kind = AudioTakeoverKind::Nothing;
    std::string statusText;     // for "audio_status" when not empty
    std::string audioPath;      // the audio file the run was for
    bool refreshHost = false;   // flip "audio_show_monitor" so that the host sees a change
    bool rebuildStems = false;  // the Stem choices should follow the new analysis
};

struct AudioToolProgress {
    bool running = false;
    int32_t current = 0;
    int32_t total = 0;
    bool stemsRun = false;
};

class AudioAnalysisSession {
  public:
    // The status text while a run is active.
    static constexpr const char* ALREADY_RUNNING_STATUS = "Analysis already running — please wait...";
    static constexpr const char* FAILED_STATUS = "Analysis failed — check log";

    // toolPath empty: the installed tool (AudioToolManager::getToolPath) at
    // each launch; tests give a stand-in. deadlineMs 0: each run gets the
    // time its audio file's size allows (audioToolDeadlineMs).
    explicit AudioAnalysisSession(std::string toolPath = {}, ChildOutputLimits limits = {}, int64_t deadlineMs = 0);

    AudioLaunchResult launch(const std::string& audioPath, AudioToolRequest request, const std::string& model);

    // At the start of a render. chosenAudioPath is the current "audio_file"
    // value; a finished run for any other file is discarded.
    AudioTakeover takeOverFinishedRun(AudioAnalysisHolder& holder, const std::string& chosenAudioPath);

    // Lock-free: the running flag, the last progress line and the stems flag.
    AudioToolProgress progress() const;

    // Stops a running tool and waits for its worker; the run leaves nothing
    // for the next takeover. False when no run was active.
    bool cancel();

  private:
    void finished(const AudioToolOutcome& outcome, uint64_t run);

    std::string toolPathOverride;
    int64_t deadlineOverrideMs = 0;
    std::atomic<bool> analysisComplete{false};
    std::atomic<bool> analysisFailed{false};
    std::atomic<int32_t> progressCurrent{0};
    std::atomic<int32_t> progressTotal{0};
    std::atomic<bool> stemsRun{false};

    std::mutex launchMutex;    // one launch at a time
    mutable std::mutex mutex;  // the fields below
    std::string pendingAnalysisPath;
    std::string pendingAudioPath;
    std::string failureMessage;
    uint64_t runNumber = 0;

    // Declared last: destroyed first, so the worker is stopped and joined
    // before the fields its callbacks write go away.
    AudioToolManager tool;
};

// "Loaded: %d channels, %.1fs", or with two stems or more
// "Loaded: %d stems x %d channels, %.1fs".
std::string loadedStatusText(const AudioDataCache& analysis);
