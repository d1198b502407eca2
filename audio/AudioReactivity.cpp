/*
 * Connects the host's controls to the analysis tool session, the loaded analysis holder and the
 * modulation engine. Renders never write parameters: they only take over finished runs, start
 * queued ones, load analyses and apply the engine, and they leave status text and stem-choice
 * rebuilds pending for beforeParameterChange to carry out. Parameter-change handlers such as
 * audioFileChanged and the button actions launch, queue or cancel runs and write status directly.
 * The loaded path, the queued path, the pending status and the previous stem names are shared
 * through the mutex; the two stem flags are atomics set on one path and cleared on the other.
 */
#include "audio/AudioReactivity.h"

#include <unistd.h>

#include <cmath>
#include <exception>
#include <utility>

#include "audio/AudioControlNames.h"
#include "audio/AudioControlSpecs.h"
#include "audio/AudioFileChange.h"
#include "audio/AudioFileDialog.h"
#include "audio/AudioLog.h"
#include "audio/AudioMonitor.h"
#include "audio/AudioPaths.h"
#include "audio/AudioSlotSettings.h"
#include "audio/StatusText.h"
#include "audio/StemChoices.h"

namespace {

using namespace AudioControlNames;

Logger& log() { return Logger::getInstance(); }

// False when the parameter is missing, not finite or its read throws; any other nonzero value is
// true.
bool readFlag(const AudioHostControls& host, const char* name) {
    double v = 0.0;
    try {
        return host.readValue(name, v) && std::isfinite(v) && v != 0.0;
    } catch (...) {
        return false;
    }
}

int32_t readIndex(const AudioHostControls& host, const std::string& name, int32_t fallback) {
    double v = 0.0;
    try {
        // The bounds reject values that cannot be cast to int32 and the cast truncates toward
        // zero; any failure gives fallback.
        if (host.readValue(name, v) && std::isfinite(v) && v > -1e9 && v < 1e9) return static_cast<int32_t>(v);
    } catch (...) {}
    return fallback;
}

std::string readAudioFile(const AudioHostControls& host, bool& exists) {
    std::string value;
    // exists is false when the parameter is missing; the text is returned as read, without
    // trimming.
    exists = host.readText(AUDIO_FILE, value);
    return value;
}

void setStatus(AudioHostControls& host, const std::string& text) {
    // An empty text leaves the shown status as it is.
    if (!text.empty()) host.writeText(STATUS, statusText(text));
}

constexpr const char* QUEUED_STATUS = "Analysis already running — the chosen file is analysed next";
constexpr const char* CANCELLED_STATUS = "Analysis cancelled";
constexpr const char* NOTHING_TO_CANCEL_STATUS = "No analysis is running";

}  // namespace

// Writes the opposite value and then the old one, so the parameter ends where it was while the
// host sees changes and renders again. Any nonzero value counts as 1: a value of 0.5 ends as 1.
// False when it cannot be read.
bool nudgeHost(AudioHostControls& host, const std::string& booleanName) {
    double v = 0.0;
    try {
        if (!host.readValue(booleanName, v)) return false;
    } catch (...) {
        return false;
    }
    const double was = v != 0.0 ? 1.0 : 0.0;
    host.writeValue(booleanName, 1.0 - was);
    host.writeValue(booleanName, was);
    return true;
}

AudioReactivity::AudioReactivity(std::string toolPath) : session(std::move(toolPath)) {}

void AudioReactivity::configure(const XMLEffectDefinition::AudioReactiveDef& def) { section = def; }

std::string AudioReactivity::loadedPath() const {
    std::lock_guard<std::mutex> lock(mutex);
    return loadedAudioPath;
}

void AudioReactivity::setLoadedPath(const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex);
    loadedAudioPath = path;
}

// ---- render ------------------------------------------------------------------------------

void AudioReactivity::applyToRender(std::map<std::string, ParameterValue>& values, double renderTime,
                                    AudioHostControls& host, int32_t selectedSlot, AudioVisualizerData& record) {
    if (!active()) return;
    try {
        // Taking over a finished run first sets the loaded path to the run's file, so the load
        // below does not load that same file again; loading waits while a run is in progress or an
        // analysis is already held.
        takeOverFinishedRun(host);
        startQueuedRun(host);
        if (!holder.current() && !session.progress().running) loadForRender(host);

        // The analysis this render uses, kept alive until it ends.
        const std::shared_ptr<const AudioDataCache> analysis = holder.current();
        if (analysis && analysis->loaded) {
            engine.apply(values, renderTime, *analysis, section, host, host.clock(), selectedSlot, record);
        } else {
            // Without a loaded analysis only the two display flags are set, read straight from the
            // host.
            record.showMonitor = readFlag(host, SHOW_MONITOR) ? 1 : 0;
            record.showDimmed = readFlag(host, SHOW_DIMMED) ? 1 : 0;
        }
    } catch (const std::exception& e) {
        log().logMessage(LOG_ERROR, "Audio reactivity skipped for this frame: %s", e.what());
    } catch (...) {
        log().logMessage(LOG_ERROR, "Audio reactivity skipped for this frame: %s", "unknown exception");
    }

    const AudioToolProgress p = session.progress();
    record.analysisRunning = p.running ? 1 : 0;
    record.progressCurrent = p.current;
    record.progressTotal = p.total;
    record.stemsRun = p.stemsRun ? 1 : 0;

    // Whatever the host handed in, the kernels get numbers.
    for (const XMLEffectDefinition::AudioReactiveTargetDef& target : section.targets) {
        auto it = values.find(target.name);
        if (it == values.end() || it->second.getTypeTag() != ParameterValue::DOUBLE) continue;
        if (!std::isfinite(it->second.asDouble())) {
            log().logMessage(LOG_ERROR, "Audio target '%s' is not a finite number - using 0", target.name.c_str());
            it->second = ParameterValue(0.0);
        }
    }
}

void AudioReactivity::takeOverFinishedRun(const AudioHostControls& host) {
    bool exists = false;
    const std::string chosen = readAudioFile(host, exists);
    const AudioTakeover t = session.takeOverFinishedRun(holder, chosen);
    // Nothing and Discarded leave the loaded path, the stem flag and the status as they were.
    if (t.kind == AudioTakeoverKind::Nothing || t.kind == AudioTakeoverKind::Discarded) return;
    // Whatever the outcome, the run's file counts as tried: a run that
    // failed is not started again by the next render, only by the user.
    setLoadedPath(t.audioPath);
    if (t.rebuildStems) stemRebuildPending.store(true);
    // No parameter is written while rendering: the text waits for the next
    // parameter change (t.refreshHost is not needed for that).
    deferStatus(t.statusText);
}

void AudioReactivity::startQueuedRun(const AudioHostControls& host) {
    // A queued path is taken out under the lock, so it starts at most once; it is dropped when the
    // host's current choice no longer matches it.
    if (session.progress().running) return;
    std::string queued;
    {
        std::lock_guard<std::mutex> lock(mutex);
        queued.swap(queuedAudioPath);
    }
    if (queued.empty()) return;
    bool exists = false;
    const std::string chosen = stripTrailingWhitespace(readAudioFile(host, exists));
    if (chosen != queued) return;  // the user has moved on since
    log().logMessage(LOG_INFO, "Starting the analysis of '%s', chosen while another run was active", queued.c_str());
    setLoadedPath(queued);
    deferStatus(session.launch(queued, AudioToolRequest::AnalyzeFile, "").statusText);
}

void AudioReactivity::deferStatus(const std::string& text) {
    // Only the latest text waits; an earlier pending one is overwritten.
    if (text.empty()) return;
    std::lock_guard<std::mutex> lock(mutex);
    deferredStatus = text;
}

void AudioReactivity::loadForRender(const AudioHostControls& host) {
    bool exists = false;
    const std::string path = stripTrailingWhitespace(readAudioFile(host, exists));
    // A missing or blank parameter, or the path already loaded or tried, ends here, so each render
    // after a load returns without work.
    if (!exists || path.find_first_not_of(" \t") == std::string::npos || path == loadedPath()) return;

    // Only audio files are checked for reading; other paths go straight to the plan and fail, if
    // at all, in the load.
    if (isAudioFilePath(path) && access(path.c_str(), R_OK) != 0) {
        // Nothing is remembered: the check repeats until the file appears.
        deferStatus("Audio file not found: " + path);
        return;
    }
    const AudioFilePlan plan = planAudioFileChange(path);
    // The path counts as tried before the launch or load, so a failed load is not repeated by
    // every following render.
    setLoadedPath(path);
    if (plan.action == AudioFileAction::Analyze) {
        deferStatus(session.launch(path, AudioToolRequest::AnalyzeFile, "").statusText);
        return;
    }
    std::string error;
    if (holder.loadAndReplace(plan.analysisPath, error)) {
        // Choice options are not changed while rendering: the next
        // parameter change rebuilds them.
        stemRebuildPending.store(true);
        return;
    }
    log().logMessage(LOG_ERROR, "Failed to load audio data: %s", error.c_str());
    deferStatus("Audio analysis unreadable: " + error);
}

// ---- parameter changes ------------------------------------------------------------------

void AudioReactivity::beforeParameterChange(AudioHostControls& host) {
    if (!active()) return;
    std::string status;
    {
        std::lock_guard<std::mutex> lock(mutex);
        // The pending status is taken out under the lock and shown once.
        status.swap(deferredStatus);
    }
    setStatus(host, status);
    // A pending refresh wins over a pending rebuild and clears it, since the refresh already
    // rebuilds from the analysis in use or sets placeholders.
    if (stemRefreshPending.exchange(false)) {
        stemRebuildPending.store(false);  // the refresh rebuilds from the analysis in use
        refreshStemChoices(host);
        return;
    }
    if (!stemRebuildPending.load()) return;
    const std::shared_ptr<const AudioDataCache> analysis = holder.current();
    // The rebuild stays pending until a loaded analysis is held.
    if (!analysis || !analysis->loaded) return;
    stemRebuildPending.store(false);
    rebuildStemDropdowns(host, *analysis);
}

void AudioReactivity::browseAudioFile(AudioHostControls& host) {
    const FileDialogResult r = chooseAudioFile();
    switch (r.outcome) {
        case FileDialogOutcome::Cancelled:
            return;
        case FileDialogOutcome::Unavailable:
            log().logMessage(LOG_ERROR, "browse_audio_file: %s", r.message.c_str());
            setStatus(host, "File dialog unavailable: " + r.message);
            return;
        case FileDialogOutcome::Chosen:
            // The host reports the change, which loads the file.
            if (!host.writeText(AUDIO_FILE, r.path))
                log().logMessage(LOG_ERROR, "browse_audio_file: Failed to set path: %s", r.path.c_str());
            return;
    }
}

void AudioReactivity::audioFileChanged(AudioHostControls& host) {
    bool exists = false;
    const std::string value = readAudioFile(host, exists);
    // Unlike the render path, the value is not trimmed before the plan.
    if (!exists) return;
    const AudioFilePlan plan = planAudioFileChange(value);
    if (plan.action == AudioFileAction::Clear) {
        holder.clear();
        setLoadedPath("");
        log().logMessage(LOG_INFO, "Audio file cleared");
        return;
    }
    log().logMessage(LOG_INFO, "Audio file changed: '%s'", plan.audioPath.c_str());
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Under the same lock as startQueuedRun, so a queued path that has not yet been taken is
        // dropped for the new choice.
        queuedAudioPath.clear();  // a newer choice replaces a queued one
    }
    if (plan.action == AudioFileAction::Analyze) {
        setLoadedPath(plan.audioPath);  // the render leaves this file to the run
        const AudioLaunchResult r = session.launch(plan.audioPath, AudioToolRequest::AnalyzeFile, "");
        // The queued path starts only when a later render finds the session idle and the host
        // still holding this choice.
        if (r.kind == AudioLaunchKind::AlreadyRunning) {
            // Analysed as soon as the active run ends (the render that takes
            // that run over starts this one).
            std::lock_guard<std::mutex> lock(mutex);
            queuedAudioPath = plan.audioPath;
        }
        setStatus(host, r.kind == AudioLaunchKind::AlreadyRunning ? QUEUED_STATUS : r.statusText);
        // The write makes the host render, so the banner and progress appear.
        if (r.refreshHost) nudgeHost(host, SHOW_MONITOR);
        return;
    }
    if (isAudioFilePath(plan.audioPath))
        log().logMessage(LOG_INFO, "Found existing analysis: '%s'", plan.analysisPath.c_str());
    std::string error;
    if (!holder.loadAndReplace(plan.analysisPath, error)) {
        log().logMessage(LOG_ERROR, "Failed to load audio data: %s", error.c_str());
        // On failure the previous analysis is dropped as well, so no stale data keeps modulating.
        holder.clear();
        // Tried: the renders that follow do not load the same file again
        // (choosing it again does).
        setLoadedPath(plan.audioPath);
        setStatus(host, "Audio analysis unreadable: " + error);
        return;
    }
    setLoadedPath(plan.audioPath);
    const std::shared_ptr<const AudioDataCache> analysis = holder.current();
    // Outside rendering, stem choices are rebuilt at once and any pending rebuild is cleared.
    if (analysis) {
        stemRebuildPending.store(false);
        rebuildStemDropdowns(host, *analysis);
        setStatus(host, loadedStatusText(*analysis));
    }
}

void AudioReactivity::extractStems(AudioHostControls& host) {
    bool exists = false;
    const std::string value = readAudioFile(host, exists);
    if (!exists) return;
    if (value.empty()) {
        log().logMessage(LOG_INFO, "extract_stems: No audio file selected");
        return;
    }
    // The model comes from the Stem Model choice, index 0 when it is missing or unreadable.
    launchTool(host, value, AudioToolRequest::ExtractStems, stemModelName(readIndex(host, STEM_MODEL, 0)));
}

void AudioReactivity::analyzeAudio(AudioHostControls& host) {
    bool exists = false;
    const std::string value = readAudioFile(host, exists);
    if (!exists) return;
    if (value.empty()) {
        log().logMessage(LOG_INFO, "analyze_audio: No audio file selected");
        return;
    }
    launchTool(host, value, AudioToolRequest::AnalyzeStems, "");
}

void AudioReactivity::cancelAnalysis(AudioHostControls& host) {
    {
        // Clearing the queue first keeps a queued file from starting after the cancel.
        std::lock_guard<std::mutex> lock(mutex);
        queuedAudioPath.clear();
    }
    const bool stopped = session.cancel();
    log().logMessage(LOG_INFO, "cancel_analysis: %s", stopped ? "the running analysis was stopped" : "nothing running");
    setStatus(host, stopped ? CANCELLED_STATUS : NOTHING_TO_CANCEL_STATUS);
    if (stopped) nudgeHost(host, SHOW_MONITOR);  // the banner goes away
}

void AudioReactivity::launchTool(AudioHostControls& host, const std::string& audioPath, AudioToolRequest request,
                                 const std::string& model) {
    const AudioLaunchResult r = session.launch(audioPath, request, model);
    setStatus(host, r.statusText);
    if (r.refreshHost) nudgeHost(host, SHOW_MONITOR);
}

void AudioReactivity::refreshStemChoices(AudioHostControls& host) {
    if (!active()) return;
    const std::shared_ptr<const AudioDataCache> analysis = holder.current();
    if (analysis && analysis->loaded)
        rebuildStemDropdowns(host, *analysis);
    else
        applyDefaultStemPlaceholders(host);
}

void AudioReactivity::checkStemChoices(const AudioHostControls& host) {
    if (!active()) return;
    // firstCount stays -2 when slot 1's read throws and becomes -1 when slot 1 has no Stem
    // parameter.
    int firstCount = -2;  // never probed
    bool anyEmpty = false;
    for (int32_t j = 1; j <= section.slots && !anyEmpty; ++j) {
        int count = 0;
        bool exists = false;
        try {
            exists = host.readOptionCount(slotParameterName(SLOT_STEM, j), count);
        } catch (...) {
            continue;  // this slot cannot be asked; the others still are
        }
        if (j == 1) firstCount = exists ? count : -1;
        // The probe stops at the first slot whose Stem exists with zero options; only then is a
        // refresh left pending for the next parameter change.
        anyEmpty = exists && count == 0;
    }
    const std::shared_ptr<const AudioDataCache> analysis = holder.current();
    log().logMessage(LOG_DEBUG, "stem probe: slot1.nOpts=%d anyEmpty=%d audioLoaded=%d", firstCount, anyEmpty ? 1 : 0,
                     analysis && analysis->loaded ? 1 : 0);
    if (anyEmpty) stemRefreshPending.store(true);
}

void AudioReactivity::rebuildStemDropdowns(AudioHostControls& host, const AudioDataCache& analysis) {
    if (!active() || !analysis.loaded) return;
    std::vector<std::string> previous;
    {
        std::lock_guard<std::mutex> lock(mutex);
        // The earlier stem names are copied under the lock so that each slot's choice can be
        // carried over to the new list.
        previous = previousStemNames;
    }
    for (int32_t j = 1; j <= section.slots; ++j) {
        const std::string name = slotParameterName(SLOT_STEM, j);
        const int32_t index = readIndex(host, name, -1);
        // A stored value of -1 is skipped like a missing parameter.
        if (index == -1) continue;  // missing parameter
        host.setChoiceOptions(name, analysis.stemNames, remapStemChoice(previous, index, analysis.stemNames));
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Recorded after all slots are done, so the next rebuild remaps from this list.
        previousStemNames = analysis.stemNames;
    }
    log().logMessage(LOG_INFO, "Rebuilt stem dropdowns: %d stems", static_cast<int>(analysis.stemNames.size()));
}

void AudioReactivity::applyDefaultStemPlaceholders(AudioHostControls& host) {
    if (!active()) return;
    const std::vector<std::string> options = defaultStemOptions();
    for (int32_t j = 1; j <= section.slots; ++j) {
        const std::string name = slotParameterName(SLOT_STEM, j);
        const int32_t index = readIndex(host, name, -1);
        if (index == -1) continue;  // missing parameter
        // Each slot's current index is passed to placeholderStemChoice to pick the option shown
        // among the default names.
        host.setChoiceOptions(name, options, placeholderStemChoice(index));
    }
    log().logMessage(LOG_INFO, "Applied default stem placeholders (16 slots)");
}
