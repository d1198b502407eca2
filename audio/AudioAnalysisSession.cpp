/*
 * Runs the analysis tool for one audio file at a time and hands the finished result to the render.
 * launch records the audio path, its companion analysis path and a fresh run number under mutex,
 * resets the atomic flags and progress, then starts the tool asynchronously. The worker's progress
 * callback writes only atomics, and its finish callback goes through finished, which stores the
 * failure message and raises one completion flag only if its run number is still the current one.
 * takeOverFinishedRun consumes those flags at the start of a render, takes the pending state and,
 * when the run was for the chosen file, loads the analysis into the holder. cancel stops the tool
 * and clears all of this so that no takeover follows; launchMutex keeps launch and cancel from
 * overlapping.
 */
#include "audio/AudioAnalysisSession.h"

#include <sys/stat.h>

#include <cstdio>
#include <utility>

#include "audio/AudioLog.h"
#include "audio/AudioPaths.h"

namespace {

Logger& log() { return Logger::getInstance(); }

}  // namespace

// Fewer than two stems (none, or only the mix) gives the short form. For example 3 stems of 11
// channels lasting 12.34 s gives "Loaded: 3 stems x 11 channels, 12.3s".
std::string loadedStatusText(const AudioDataCache& analysis) {
    char text[256];
    if (analysis.stemNames.size() < 2)
        std::snprintf(text, sizeof(text), "Loaded: %d channels, %.1fs", analysis.numChannels, analysis.durationSeconds);
    else
        std::snprintf(text, sizeof(text), "Loaded: %d stems x %d channels, %.1fs",
                      static_cast<int>(analysis.stemNames.size()), analysis.numChannels, analysis.durationSeconds);
    return text;
}

AudioAnalysisSession::AudioAnalysisSession(std::string toolPath, ChildOutputLimits limits, int64_t deadlineMs)
    : toolPathOverride(std::move(toolPath)), deadlineOverrideMs(deadlineMs), tool(limits) {}

bool AudioAnalysisSession::cancel() {
    // Taken before anything else so that a cancel cannot fall between a launch's idle check and
    // its start.
    std::lock_guard<std::mutex> launching(launchMutex);
    const bool wasRunning = tool.isRunning();
    tool.cancel();  // the worker has reported its end when this returns
    // Cleared only after the worker has reported its end, so a finish callback that ran during the
    // cancel leaves no flag behind for the next takeover.
    analysisComplete.store(false);
    analysisFailed.store(false);
    std::lock_guard<std::mutex> lock(mutex);
    pendingAnalysisPath.clear();
    pendingAudioPath.clear();
    failureMessage.clear();
    return wasRunning;
}

AudioLaunchResult AudioAnalysisSession::launch(const std::string& audioPath, AudioToolRequest request,
                                               const std::string& model) {
    std::lock_guard<std::mutex> launching(launchMutex);
    AudioLaunchResult result;
    // Checked under launchMutex, so two clicks cannot both see an idle tool and start two runs.
    if (tool.isRunning()) {
        log().logMessage(LOG_INFO, "launchCorvaneAudio: analysis already running, ignoring click");
        result.kind = AudioLaunchKind::AlreadyRunning;
        result.statusText = ALREADY_RUNNING_STATUS;
        return result;
    }
    // Stripped the same way takeOverFinishedRun strips the chosen path, so the two compare equal
    // for the same file.
    const std::string path = stripTrailingWhitespace(audioPath);
    const std::string toolPath = toolPathOverride.empty() ? AudioToolManager::getToolPath() : toolPathOverride;
    uint64_t run = 0;
    {
        std::lock_guard<std::mutex> lock(mutex);
        pendingAnalysisPath = companionPath(path);
        pendingAudioPath = path;
        failureMessage.clear();
        // Each launch takes a new number and the finish callback captures it, so a late callback
        // from an earlier run is ignored by finished.
        run = ++runNumber;
    }
    analysisComplete.store(false);
    analysisFailed.store(false);
    progressCurrent.store(0);
    progressTotal.store(0);
    stemsRun.store(requestSeparatesStems(request));
    result.refreshHost = true;

    if (toolPath.empty()) {
        log().logMessage(LOG_ERROR, "AudioToolManager: corvane_audio not installed");
        AudioToolOutcome outcome;
        outcome.message = "the analysis tool is not installed";
        // Reporting the missing tool through finished marks this run as failed, so the next
        // takeover shows "Analysis failed: the analysis tool is not installed".
        finished(outcome, run);
        result.kind = AudioLaunchKind::NotInstalled;
        return result;
    }
    int64_t deadlineMs = deadlineOverrideMs;
    // Zero or a negative override means the deadline comes from the file size; when stat fails the
    // size counts as 0 bytes.
    if (deadlineMs <= 0) {
        struct stat info {};
        const uint64_t bytes = stat(path.c_str(), &info) == 0 ? static_cast<uint64_t>(info.st_size) : 0;
        deadlineMs = audioToolDeadlineMs(bytes, request);
    }
    const bool started = tool.launchAsync(
        audioToolArguments(toolPath, path, request, model),
        [this](int32_t current, int32_t total) {
            // progress() loads these two separately, so a reader can pair the total of one
            // progress line with the current value of another.
            progressTotal.store(total);
            progressCurrent.store(current);
        },
        [this, run](const AudioToolOutcome& outcome) { finished(outcome, run); }, deadlineMs);
    (void)started;  // launches are serialised and the tool was idle: it started
    return result;
}

void AudioAnalysisSession::finished(const AudioToolOutcome& outcome, uint64_t run) {
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (run != runNumber) return;  // a later launch has taken over the pending state
        failureMessage = outcome.success ? std::string() : outcome.message;
    }
    (outcome.success ? analysisComplete : analysisFailed).store(true);
}

AudioTakeover AudioAnalysisSession::takeOverFinishedRun(AudioAnalysisHolder& holder,
                                                        const std::string& chosenAudioPath) {
    AudioTakeover result;
    // exchange consumes the flags, so each finished run is taken over at most once. Both flags are
    // always exchanged so that neither lingers for the next call.
    const bool complete = analysisComplete.exchange(false);
    const bool failed = analysisFailed.exchange(false);
    if (!complete && !failed) return result;

    std::string analysisPath, message;
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Swapping leaves the pending fields empty, so a second takeover of the same run finds
        // nothing.
        analysisPath.swap(pendingAnalysisPath);
        result.audioPath.swap(pendingAudioPath);
        message.swap(failureMessage);
    }
    // For example a chosen value of "a.wav " becomes "a.wav" and matches a run launched for
    // "a.wav"; any other file discards the run.
    if (result.audioPath != stripTrailingWhitespace(chosenAudioPath)) {
        log().logMessage(LOG_INFO, "Analysis of '%s' finished after another audio file was chosen — discarded",
                         result.audioPath.c_str());
        result.kind = AudioTakeoverKind::Discarded;
        return result;
    }
    if (failed) {
        log().logMessage(LOG_ERROR, "Async analysis failed for '%s'", result.audioPath.c_str());
        result.kind = AudioTakeoverKind::Failed;
        result.statusText = message.empty() ? FAILED_STATUS : "Analysis failed: " + message;
        return result;
    }
    // An empty analysis path gives the Nothing result even though a run finished.
    if (analysisPath.empty()) return result;
    log().logMessage(LOG_INFO, "Async analysis complete — loading '%s'", analysisPath.c_str());
    std::string error;
    std::shared_ptr<const AudioDataCache> analysis = loadAudioAnalysis(analysisPath, error);
    if (!analysis) {
        log().logMessage(LOG_ERROR, "Failed to load audio data: %s", error.c_str());
        result.kind = AudioTakeoverKind::Unreadable;
        result.statusText = "Audio analysis unreadable: " + error;
        return result;
    }
    log().logMessage(LOG_INFO, "Audio data loaded successfully from async analysis");
    result.statusText = loadedStatusText(*analysis);
    // The holder swaps under its own lock; a render that still holds the previous analysis keeps
    // it alive until it lets go.
    holder.replace(std::move(analysis));
    result.kind = AudioTakeoverKind::Loaded;
    result.refreshHost = true;
    result.rebuildStems = true;
    return result;
}

// Each field is loaded on its own, so the result is not one consistent snapshot of a single
// moment.
AudioToolProgress AudioAnalysisSession::progress() const {
    AudioToolProgress p;
    p.running = tool.isRunning();
    p.current = progressCurrent.load();
    p.total = progressTotal.load();
    p.stemsRun = stemsRun.load();
    return p;
}
