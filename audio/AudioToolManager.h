#pragma once
// Runs the analysis tool (or any program given as an argument vector) on a
// worker thread, one run at a time, and reports its progress lines and its
// end through callbacks. The program never goes through a shell; it leads a
// process group of its own, which is stopped (SIGTERM, then SIGKILL after a
// grace period) on cancel and when the manager is destroyed.
//
// The callbacks run on the worker thread (the completion callback on the
// calling thread when nothing could be started); they should only store
// their arguments (atomics, or data under a lock of their own).

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audio/ChildProcess.h"

struct AudioToolOutcome {
    bool success = false;
    bool cancelled = false;
    int waitStatus = 0;   // raw status of the ended program (0 when it never ran)
    std::string message;  // for the user: why it failed (the tool's own last words when it gave any)
};

class AudioToolManager {
  public:
    using ProgressCallback = std::function<void(int32_t current, int32_t total)>;
    using CompletionCallback = std::function<void(const AudioToolOutcome&)>;

    // Output kept for the failure log line (the tail of what the tool wrote).
    static constexpr size_t MAX_LOGGED_OUTPUT = 16 * 1024;
    // Longest failure message shown to the user.
    static constexpr size_t MAX_MESSAGE_CHARS = 240;

    explicit AudioToolManager(ChildOutputLimits limits = {});
    // Stops a running program and joins the worker.
    ~AudioToolManager();
    AudioToolManager(const AudioToolManager&) = delete;
    AudioToolManager& operator=(const AudioToolManager&) = delete;

    // The tool's location when it is installed there, else empty.
    static std::string getToolPath();
    static bool isInstalled();

    bool isRunning() const { return running.load(); }

    // Starts argv (argv[0] a path) on a worker thread. False, with nothing
    // started and no callback made, while an earlier run is still active.
    // A finished worker is joined first. When the program cannot be started
    // the completion callback reports it (success false). A program still
    // running after deadlineMs (0: the limits' own) is stopped and fails.
    bool launchAsync(const std::vector<std::string>& argv, ProgressCallback progress, CompletionCallback completion,
                     int64_t deadlineMs = 0);

    // Stops the running program, if any, and waits for the worker.
    void cancel();

  private:
    void runWorker(std::vector<std::string> argv, ChildOutputLimits runLimits, ProgressCallback progress,
                   CompletionCallback completion);
    void joinWorker();

    ChildOutputLimits limits;
    std::atomic<bool> running{false};
    std::atomic<bool> cancelRequested{false};
    std::mutex workerMutex;  // guards worker (launch, cancel and the destructor may race)
    std::thread worker;
};

// The user-facing reason of a failed run from the lines the tool wrote: its
// last line that is neither empty nor a progress line, without a leading
// "<tool name>: " or "corvane_audio: ", control characters replaced, cut to maxChars.
std::string toolFailureMessage(const std::vector<std::string>& lines, const std::string& toolName, size_t maxChars);
