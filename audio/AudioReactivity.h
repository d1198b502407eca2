#pragma once
// The audio reactivity of one effect instance: the analysis in use, the runs
// of the analysis tool, the modulation engine and the Stem choices. The
// effect owns one and calls it from two places, each with its host access:
//
//   render, right after the parameter values are read:
//     audio.applyToRender(values, time, host, selectedSlot, monitorRecord);
//   parameter changes:
//     audio.beforeParameterChange(host);            // any parameter
//     audio.audioFileChanged(host);                 // "audio_file", and so on
//
// A render takes the analysis in use once and keeps it to the end, whatever
// a parameter change loads meanwhile. Nothing here throws.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "audio/AudioAnalysisSession.h"
#include "audio/AudioDataCache.h"
#include "audio/AudioHostAccess.h"
#include "audio/AudioModulation.h"
#include "audio/AudioVisualizerData.h"
#include "core/ParameterValue.h"
#include "definition/XMLEffectDefinition.h"

class AudioReactivity {
  public:
    // toolPath empty: the installed tool at each launch.
    explicit AudioReactivity(std::string toolPath = {});

    // The definition's section; without slots every call does nothing.
    void configure(const XMLEffectDefinition::AudioReactiveDef& section);
    bool active() const { return section.slots > 0; }

    // ---- render ---------------------------------------------------------------
    // Takes a finished tool run over, starts a queued one, loads the chosen
    // file's analysis when none is held (or starts the tool for it),
    // modulates the targets in values and fills the monitor record with the
    // slots, meters and flags. It writes no parameter: many hosts refuse
    // writes from the render action, so what it has to tell waits for the
    // next parameter change (beforeParameterChange).
    void applyToRender(std::map<std::string, ParameterValue>& values, double renderTime, AudioHostControls& host,
                       int32_t selectedSlot, AudioVisualizerData& record);

    // ---- parameter changes ---------------------------------------------------------
    // Before any dispatch: the status a render had to tell is shown, and the
    // Stem choices follow an analysis a render loaded.
    void beforeParameterChange(AudioHostControls& host);
    // "Browse...": the file dialog; a chosen file becomes "audio_file".
    void browseAudioFile(AudioHostControls& host);
    // "audio_file": clear, load its analysis, or run the tool on it.
    void audioFileChanged(AudioHostControls& host);
    // "Extract Stems" and "Analyze": the tool on the chosen file.
    void extractStems(AudioHostControls& host);
    void analyzeAudio(AudioHostControls& host);
    // "Cancel analysis": stops the running tool (and forgets a queued file).
    void cancelAnalysis(AudioHostControls& host);
    // The Stem choices after presets were applied or the lists refreshed:
    // the analysis' stem names, or the placeholders without one.
    void refreshStemChoices(AudioHostControls& host);
    // At the start of a render: a Stem choice the host left without options
    // (some hosts drop options added at run time) is refilled by
    // refreshStemChoices at the next parameter change, never inside the
    // render, which only reads.
    void checkStemChoices(const AudioHostControls& host);

    // ---- viewer ----------------------------------------------------------------------
    void recordTapLivePress(int32_t track, double time) { engine.recordTapLivePress(track, time); }

    // The analysis in use, or null.
    std::shared_ptr<const AudioDataCache> analysis() const { return holder.current(); }
    std::string loadedPath() const;
    AudioToolProgress toolProgress() const { return session.progress(); }

  private:
    // Render only: they read the host and write nothing; what they have to
    // tell goes to deferStatus, for the next parameter change.
    void takeOverFinishedRun(const AudioHostControls& host);
    void startQueuedRun(const AudioHostControls& host);
    void loadForRender(const AudioHostControls& host);
    void deferStatus(const std::string& text);
    void launchTool(AudioHostControls& host, const std::string& audioPath, AudioToolRequest request,
                    const std::string& model);
    void rebuildStemDropdowns(AudioHostControls& host, const AudioDataCache& analysis);
    void applyDefaultStemPlaceholders(AudioHostControls& host);
    void setLoadedPath(const std::string& path);

    XMLEffectDefinition::AudioReactiveDef section;
    AudioAnalysisHolder holder;
    AudioModulationEngine engine;  // render thread only (taps behind its own lock)

    mutable std::mutex mutex;  // the fields below
    std::string loadedAudioPath;
    std::vector<std::string> previousStemNames;
    std::string deferredStatus;   // what a render had to tell, for the next parameter change
    std::string queuedAudioPath;  // a file chosen while a run was active

    std::atomic<bool> stemRebuildPending{false};
    std::atomic<bool> stemRefreshPending{false};  // a Stem choice was found empty
    // Declared last: its worker is stopped before the rest goes away.
    AudioAnalysisSession session;
};

// Flips a boolean parameter and back, so that the host sees a change and
// renders again; false when it cannot be read.
bool nudgeHost(AudioHostControls& host, const std::string& booleanName);
