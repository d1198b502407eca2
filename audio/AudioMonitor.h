#pragma once
// The audio monitor's host side: the stem labels and colours, filling the
// record from the analysis, the per-render flags, and what a click on the
// monitor changes. All pure functions over the record; the effect owns the
// record and applies the returned edits to its parameters.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "audio/AudioDataCache.h"
#include "audio/AudioHostAccess.h"
#include "audio/AudioVisualizerData.h"

// At most maxChars upper-cased characters and a zero byte into out (which
// holds maxChars + 1): "drums" gives DRUMS, "vocals" VOCAL; a name of at
// least 6 characters starting "ORVX_" gives "O_" and the rest: ORVX_kick
// gives O_KIC.
void makeStemLabel(const std::string& name, char* out, size_t maxChars);

// The colour index of a stem: the known names (after an "ORVX_" prefix is
// removed) give 0-12; any other name a hashed index 13-16.
int32_t stemNameToColorIndex(const std::string& name);

// Steps of the fill that depend on the analysis alone: clears the record,
// sets numSlots, the unused slot entries, the stem meters at t (seconds).
void fillMonitorStems(AudioVisualizerData& record, const AudioDataCache& cache, double timeSeconds, int32_t numSlots);

// The selected slot's stem and channel, its stem label and the analysis
// channel values of that stem at t. Channels 11-23 are left to the caller.
void fillMonitorSelection(AudioVisualizerData& record, const AudioDataCache& cache, double timeSeconds,
                          int32_t selectedSlot, int32_t selectedStem, int32_t selectedChannel);

// The flags every render sets, analysis or not.
void setMonitorRenderFlags(AudioVisualizerData& record, bool showMonitor, bool showDimmed, bool toolRunning,
                           int32_t progressCurrent, int32_t progressTotal, bool stemsRun);

// Pen position to monitor coordinates over the Source clip's region of
// definition: u from its left edge, t from its top (0 top, 1 bottom). False
// when the region has no area or the numbers are not finite.
bool monitorCoordinates(double penX, double penY, double x1, double y1, double x2, double y2, double& u, double& t);

struct MonitorEdit {
    std::string name;  // a choice parameter
    int32_t value = 0;
};

struct MonitorClickResult {
    bool handled = false;            // false: the click goes on to the overlays
    int32_t selectSlot = -1;         // >= 0: the new selected slot
    std::vector<MonitorEdit> edits;  // parameter writes, in order
};

// A click at (u, t). Reads the selected slot's Source and the clicked slot's
// Stem through params; a read that fails counts as a missing parameter.
MonitorClickResult handleMonitorClick(double u, double t, const AudioVisualizerData& record, int32_t selectedSlot,
                                      const AudioParameterReader& params);
