/*
 * Runs the external tool on a worker thread and turns the way it ended into an AudioToolOutcome.
 * launchAsync claims the running flag, reaps the previous worker and starts runWorker. runWorker
 * spawns the child, feeds each output line to a bounded tail and to the progress callback, and
 * maps the child's end to a message. The completion callback runs on the worker, and the running
 * flag is released after it. cancel and the destructor raise cancelRequested, which is handed to
 * readChildOutput, and then wait for the worker.
 */
#include "audio/AudioToolManager.h"

#include <sys/wait.h>

#include <utility>

#include "audio/AudioLog.h"
#include "audio/AudioToolInterface.h"

namespace {

Logger& log() { return Logger::getInstance(); }

std::string baseName(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The argument vector as one line for the log, each argument quoted.
std::string describeCommand(const std::vector<std::string>& argv) {
    std::string text;
    for (const std::string& a : argv) {
        if (!text.empty()) text += ' ';
        text += '\'' + a + '\'';
    }
    return text;
}

// Keeps the last MAX_LOGGED_OUTPUT bytes of the output and the last lines.
struct OutputTail {
    std::string text;
    std::vector<std::string> lastLines;

    void add(const std::string& line) {
        text += line;
        text += '\n';
        // Bytes are dropped from the front, so the log keeps the newest output even when the cut
        // falls mid-line; lastLines keeps the eight newest lines for the failure message.
        if (text.size() > AudioToolManager::MAX_LOGGED_OUTPUT)
            text.erase(0, text.size() - AudioToolManager::MAX_LOGGED_OUTPUT);
        lastLines.push_back(line);
        if (lastLines.size() > 8) lastLines.erase(lastLines.begin());
    }
};

// "90 seconds", "12 minutes": how long a run was given, for the user.
std::string describeDuration(int64_t ms) {
    // Both steps round up: 90000 ms gives "90 seconds", 121000 ms gives 121 s and so "3 minutes",
    // and 1800000 ms gives "30 minutes".
    const int64_t seconds = (ms + 999) / 1000;
    if (seconds < 120) return std::to_string(seconds) + (seconds == 1 ? " second" : " seconds");
    return std::to_string((seconds + 59) / 60) + " minutes";
}

}  // namespace

std::string toolFailureMessage(const std::vector<std::string>& lines, const std::string& toolName, size_t maxChars) {
    // The newest line that is not a progress line and is not empty after cleaning wins; an empty
    // result means no such line exists.
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
        std::string line = *it;
        int32_t c = 0, t = 0;
        if (parseProgressLine(line, c, t)) continue;
        // The tool names itself at the start of its messages, under whatever
        // name it was installed.
        for (const std::string& name : {toolName, baseName(AUDIO_TOOL_HOME_RELATIVE_PATH)}) {
            const std::string prefix = name + ": ";
            if (!name.empty() && line.compare(0, prefix.size(), prefix) == 0) {
                line.erase(0, prefix.size());
                break;
            }
        }
        // Control bytes, tabs and line ends included, become '?' so that the message stays on one
        // line for the user.
        for (char& ch : line)
            if (static_cast<unsigned char>(ch) < 0x20 || ch == 0x7f) ch = '?';
        while (!line.empty() && line.back() == ' ') line.pop_back();
        while (!line.empty() && line.front() == ' ') line.erase(0, 1);
        if (line.empty()) continue;
        if (line.size() > maxChars) {
            size_t cut = maxChars;
            // Do not end inside a UTF-8 sequence.
            while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
            line = line.substr(0, cut) + "...";
        }
        return line;
    }
    return {};
}

AudioToolManager::AudioToolManager(ChildOutputLimits limits) : limits(limits) {}

AudioToolManager::~AudioToolManager() { cancel(); }

std::string AudioToolManager::getToolPath() { return isAudioToolInstalled() ? audioToolLocation() : std::string(); }

bool AudioToolManager::isInstalled() { return !getToolPath().empty(); }

void AudioToolManager::joinWorker() {
    if (!worker.joinable()) return;
    // Joining its own thread would throw, so a call from inside a callback detaches instead.
    if (worker.get_id() == std::this_thread::get_id()) {
        worker.detach();  // asked from the worker's own callback: it ends by itself
        return;
    }
    worker.join();
}

bool AudioToolManager::launchAsync(const std::vector<std::string>& argv, ProgressCallback progress,
                                   CompletionCallback completion, int64_t deadlineMs) {
    std::lock_guard<std::mutex> lock(workerMutex);
    bool expected = false;
    // Only one run is allowed at a time. A second launch while the flag is set returns false,
    // including one made from inside a completion, since runWorker releases the flag only after
    // the completion returns.
    if (!running.compare_exchange_strong(expected, true)) return false;
    // This is only reached once the flag was free, so any previous worker has already released it,
    // and this join waits at most for its return.
    joinWorker();  // the previous run has finished: its worker only has to return
    cancelRequested.store(false);
    log().logMessage(LOG_INFO, "AudioToolManager: launching: %s", describeCommand(argv).c_str());
    try {
        ChildOutputLimits runLimits = limits;
        if (deadlineMs > 0) runLimits.deadlineMs = deadlineMs;
        worker = std::thread(&AudioToolManager::runWorker, this, argv, runLimits, std::move(progress), completion);
    } catch (const std::exception& e) {
        running.store(false);
        log().logMessage(LOG_ERROR, "AudioToolManager: cannot start a worker thread: %s", e.what());
        AudioToolOutcome outcome;
        outcome.message = "cannot start a worker thread";
        // Returns true even here, because the failure has then already been reported through the
        // completion, on the calling thread.
        if (completion) completion(outcome);
    }
    return true;
}

void AudioToolManager::cancel() {
    std::lock_guard<std::mutex> lock(workerMutex);
    // Only a running worker is asked to stop; the flag is cleared again after the join so that the
    // next launch starts unflagged.
    if (running.load()) cancelRequested.store(true);
    joinWorker();
    cancelRequested.store(false);
}

void AudioToolManager::runWorker(std::vector<std::string> argv, ChildOutputLimits runLimits, ProgressCallback progress,
                                 CompletionCallback completion) {
    AudioToolOutcome outcome;
    try {
        ChildProcess child;
        std::string error;
        if (!spawnChild(argv, child, error)) {
            log().logMessage(LOG_ERROR, "AudioToolManager: %s", error.c_str());
            outcome.message = error;
        } else {
            OutputTail tail;
            const auto onLine = [&](const std::string& line) {
                try {
                    tail.add(line);
                    int32_t current = 0, total = 0;
                    if (progress && parseProgressLine(line, current, total)) progress(current, total);
                } catch (...) {  // a line that cannot be kept is dropped; the run goes on
                }
            };
            // Blocks until the child ends, is stopped or hits the limits; onLine runs on this
            // worker thread, so the progress callbacks do too.
            const ChildRun run = readChildOutput(child, runLimits, onLine, cancelRequested);
            outcome.waitStatus = run.waitStatus;
            switch (run.end) {
                case ChildEnd::Cancelled:
                    outcome.cancelled = true;
                    outcome.message = "cancelled";
                    log().logMessage(LOG_INFO, "AudioToolManager: cancelled");
                    break;
                case ChildEnd::OutputTooLarge:
                    outcome.message = "the tool wrote more than " + std::to_string(runLimits.maxTotalBytes) +
                                      " bytes of output and was stopped";
                    log().logMessage(LOG_ERROR, "AudioToolManager: %s", outcome.message.c_str());
                    break;
                case ChildEnd::TimedOut:
                    outcome.message =
                        "the tool did not finish within " + describeDuration(runLimits.deadlineMs) + " and was stopped";
                    log().logMessage(LOG_ERROR, "AudioToolManager: %s", outcome.message.c_str());
                    break;
                case ChildEnd::StatusUnknown:
                    // Without its status a run cannot count as a success: the
                    // file it was to write may be an old one.
                    outcome.message = "the tool's exit status was lost (the host collects ended programs itself)";
                    log().logMessage(LOG_ERROR, "AudioToolManager: %s: %s", outcome.message.c_str(), tail.text.c_str());
                    break;
                case ChildEnd::Signalled:
                    outcome.message = "the tool was ended by signal " +
                                      std::to_string(WIFSIGNALED(run.waitStatus) ? WTERMSIG(run.waitStatus) : 0);
                    log().logMessage(LOG_ERROR, "AudioToolManager: failed (exit %d): %s", run.waitStatus,
                                     tail.text.c_str());
                    break;
                case ChildEnd::Exited:
                    // Only exit status 0 counts as success. Otherwise the newest meaningful output
                    // line becomes the message, with the numeric status as the fallback.
                    if (run.exitStatus == 0) {
                        outcome.success = true;
                        log().logMessage(LOG_INFO, "AudioToolManager: complete");
                    } else {
                        outcome.message = toolFailureMessage(tail.lastLines, baseName(argv[0]), MAX_MESSAGE_CHARS);
                        if (outcome.message.empty())
                            outcome.message = "the tool ended with status " + std::to_string(run.exitStatus);
                        log().logMessage(LOG_ERROR, "AudioToolManager: failed (exit %d): %s", run.waitStatus,
                                         tail.text.c_str());
                    }
                    break;
            }
        }
    } catch (const std::exception& e) {  // out of memory while collecting output
        // Resets to a default-constructed outcome so that nothing set before the exception
        // survives.
        outcome = AudioToolOutcome{};
        outcome.message = e.what();
        log().logMessage(LOG_ERROR, "AudioToolManager: %s", e.what());
    }
    try {
        // An exception from the completion is logged and dropped so that running is still released
        // below.
        if (completion) completion(outcome);
    } catch (...) {
        log().logMessage(LOG_ERROR, "AudioToolManager: completion callback failed");
    }
    // Released last: until here a new launch is refused, and cancel's join waits for this return.
    running.store(false);
}
