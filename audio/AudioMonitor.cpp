/*
 * Fills the monitor record from the analysis and turns clicks on the monitor into parameter
 * writes. fillMonitorStems clears the whole record, so it has to run before fillMonitorSelection
 * and setMonitorRenderFlags, which write only their own fields. A click goes through
 * monitorCoordinates to get u and t, then through handleMonitorClick, which tests t against three
 * horizontal bands (stem row, channel area, slot row) and finds the cell under u in that band. The
 * click handler changes nothing itself: it returns the edits and the slot selection for the caller
 * to apply.
 */
#include "audio/AudioMonitor.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

#include "audio/AudioChannels.h"
#include "audio/AudioControlNames.h"
#include "audio/AudioSlotSettings.h"

namespace {

constexpr const char* STEM_PREFIX = "ORVX_";
constexpr int32_t MAX_SHOWN_STEMS = 16;

// Layout of the monitor (fractions of the image; t from the top).
constexpr double MONITOR_LEFT = 0.1;
constexpr double MONITOR_RIGHT = 0.9;
// Equals MONITOR_RIGHT minus MONITOR_LEFT; the stem and slot rows divide this width into equal
// cells.
constexpr double MONITOR_WIDTH = 0.8;
constexpr double STEM_ROW_TOP = 0.05, STEM_ROW_BOTTOM = 0.22;
constexpr double CHANNEL_AREA_TOP = 0.28, CHANNEL_AREA_BOTTOM = 0.63;
constexpr double SLOT_ROW_TOP = 0.69, SLOT_ROW_BOTTOM = 0.95;
// Each channel cell is about 0.0315 wide; the channel groups are laid out from MONITOR_LEFT with a
// GROUP_GAP between them.
constexpr double CHANNEL_WIDTH = 0.755 / 24.0;
constexpr double GROUP_GAP = 0.015;
// The analysis group shows its four cells in this order, so cell 0 is data channel 1 and cell 3 is
// data channel 0.
constexpr int32_t ANALYSIS_DATA_IDX[4] = {1, 2, 10, 0};
constexpr int32_t FREQ_DATA_IDX[7] = {3, 4, 5, 6, 7, 8, 9};
constexpr int32_t SOURCE_RMS_ENERGY = 2;

// A name needs at least 6 characters, so a name that is exactly "ORVX_" counts as unprefixed and
// is kept whole.
bool hasStemPrefix(const std::string& name) {
    return name.size() >= 6 && name.compare(0, std::strlen(STEM_PREFIX), STEM_PREFIX) == 0;
}

std::string withoutStemPrefix(const std::string& name) {
    return hasStemPrefix(name) ? name.substr(std::strlen(STEM_PREFIX)) : name;
}

char upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

// The parameter's value as an index, or fallback when it is missing,
// unreadable or not a number.
int32_t readIndex(const AudioParameterReader& params, const std::string& name, int32_t fallback) {
    try {
        double v = 0.0;
        if (params.readValue(name, v) && v > -1e9 && v < 1e9) return static_cast<int32_t>(v);
    } catch (...) {}
    return fallback;
}

// Index of u in a run of count cells of the given width from start; the end
// is included when endInclusive. -1 when u is outside.
int32_t cellIndex(double u, double start, int32_t count, bool endInclusive) {
    // Example: with start 0.1 and count 4 the run ends near 0.2258; u = 0.15 gives (0.05 / 0.0315)
    // = 1. The min keeps an included end point in the last cell instead of one past it.
    const double end = start + count * CHANNEL_WIDTH;
    if (u < start || u > end || (!endInclusive && u == end)) return -1;
    return std::min(count - 1, static_cast<int32_t>((u - start) / CHANNEL_WIDTH));
}

// Each group starts after the previous group's cells plus a gap, so u inside a gap falls outside
// every run and gives -1. Example: u = 0.25 lies past the analysis run (ends near 0.2258) and the
// gap, in the frequency run starting near 0.2408, cell 0, so it returns FREQ_DATA_IDX[0] = 3.
int32_t channelAt(double u) {
    const double analysisStart = MONITOR_LEFT;
    int32_t i = cellIndex(u, analysisStart, 4, false);
    if (i >= 0) return ANALYSIS_DATA_IDX[i];
    const double freqStart = analysisStart + 4 * CHANNEL_WIDTH + GROUP_GAP;
    i = cellIndex(u, freqStart, 7, false);
    if (i >= 0) return FREQ_DATA_IDX[i];
    const double beatStart = freqStart + 7 * CHANNEL_WIDTH + GROUP_GAP;
    i = cellIndex(u, beatStart, AudioChannels::NUM_BEAT_CHANNELS, true);
    if (i >= 0) return AudioChannels::GLOBAL_CHANNEL_START + i;
    const double tapStart = beatStart + AudioChannels::NUM_BEAT_CHANNELS * CHANNEL_WIDTH + GROUP_GAP;
    i = cellIndex(u, tapStart, AudioChannels::NUM_TAP_CHANNELS, true);
    if (i >= 0) return AudioChannels::TAP_CHANNEL_START + i;
    return -1;
}

}  // namespace

// out must hold maxChars + 1 bytes, since the zero byte follows the last copied character.
void makeStemLabel(const std::string& name, char* out, size_t maxChars) {
    std::string label = hasStemPrefix(name) ? "O_" + name.substr(std::strlen(STEM_PREFIX)) : name;
    if (label.size() > maxChars) label.resize(maxChars);
    for (size_t i = 0; i < label.size(); ++i) out[i] = upper(label[i]);
    out[label.size()] = '\0';
}

int32_t stemNameToColorIndex(const std::string& name) {
    static const char* const KNOWN[] = {"mix",    "drums", "bass",    "vocals", "guitar",     "piano",
                                        "other",  "synth", "strings", "wind",   "percussion", "background_vocals",
                                        "effects"};
    const std::string bare = withoutStemPrefix(name);
    for (int32_t i = 0; i < static_cast<int32_t>(sizeof(KNOWN) / sizeof(KNOWN[0])); ++i)
        if (bare == KNOWN[i]) return i;
    // Characters are sign-extended before mixing and h * 31 wraps modulo 2^32; the low two bits
    // then pick 13, 14, 15 or 16, so the same unknown name always gets the same colour.
    uint32_t h = 0;
    for (char c : bare) h = h * 31u + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(c)));
    return 13 + static_cast<int32_t>(h & 3u);
}

void fillMonitorStems(AudioVisualizerData& record, const AudioDataCache& cache, double timeSeconds, int32_t numSlots) {
    // Everything not set below, including the selection, channel values and flags, starts at zero.
    std::memset(&record, 0, sizeof(record));
    record.numSlots = numSlots;
    for (int32_t i = 0; i < 16; ++i) {
        record.slotChannel[i] = -1;
        record.slotStem[i] = -1;
    }
    const int32_t shown = std::min<int32_t>(MAX_SHOWN_STEMS, static_cast<int32_t>(cache.stemNames.size()));
    record.numStems = shown;
    // When the analysis has no channel named rms_energy, channel 1 is used for the stem meters.
    int32_t rms = cache.getChannelIndex("rms_energy");
    if (rms < 0) rms = 1;
    for (int32_t j = 0; j < shown; ++j) {
        const std::string& name = cache.stemNames[static_cast<size_t>(j)];
        record.stemLevels[j] = cache.getStemValueAtTime(j, timeSeconds, rms);
        record.stemColorIndex[j] = stemNameToColorIndex(name);
        makeStemLabel(name, record.stemLabels[j], sizeof(record.stemLabels[j]) - 1);
    }
}

void fillMonitorSelection(AudioVisualizerData& record, const AudioDataCache& cache, double timeSeconds,
                          int32_t selectedSlot, int32_t selectedStem, int32_t selectedChannel) {
    // An out-of-range stem, including any stem when numStems is 0, falls back to stem 0.
    if (selectedStem < 0 || selectedStem >= record.numStems) selectedStem = 0;
    record.selectedStem = selectedStem;
    record.selectedChannel = selectedChannel;
    record.selectedSlot = selectedSlot;
    record.numChannels = AudioChannels::GLOBAL_CHANNEL_END;
    // Only channels present both in the analysis and below NUM_ANALYSIS_CHANNELS are copied; the
    // rest stay as the earlier clear left them.
    const int32_t analysed = std::min(cache.numChannels, AudioChannels::NUM_ANALYSIS_CHANNELS);
    for (int32_t k = 0; k < analysed; ++k)
        record.channelValues[k] = cache.getStemValueAtTime(selectedStem, timeSeconds, k);
    std::memset(record.selectedStemLabel, 0, sizeof(record.selectedStemLabel));
    // With no stem names the label stays empty after the clear above.
    if (selectedStem < static_cast<int32_t>(cache.stemNames.size())) {
        const std::string bare = withoutStemPrefix(cache.stemNames[static_cast<size_t>(selectedStem)]);
        const size_t n = std::min(bare.size(), sizeof(record.selectedStemLabel) - 1);
        for (size_t i = 0; i < n; ++i) record.selectedStemLabel[i] = upper(bare[i]);
    }
}

void setMonitorRenderFlags(AudioVisualizerData& record, bool showMonitor, bool showDimmed, bool toolRunning,
                           int32_t progressCurrent, int32_t progressTotal, bool stemsRun) {
    record.showMonitor = showMonitor ? 1 : 0;
    record.showDimmed = showDimmed ? 1 : 0;
    record.analysisRunning = toolRunning ? 1 : 0;
    record.progressCurrent = progressCurrent;
    record.progressTotal = progressTotal;
    record.stemsRun = stemsRun ? 1 : 0;
}

bool monitorCoordinates(double penX, double penY, double x1, double y1, double x2, double y2, double& u, double& t) {
    const double w = x2 - x1, h = y2 - y1;
    // Written as !(w > 0.0) so that a NaN width or height is rejected too.
    if (!(w > 0.0) || !(h > 0.0) || !std::isfinite(w) || !std::isfinite(h)) return false;
    u = (penX - x1) / w;
    // t is 1 at y1 and 0 at y2; with y1 = 0, y2 = 100 and penY = 25, t = 0.75.
    t = 1.0 - (penY - y1) / h;
    return std::isfinite(u) && std::isfinite(t);
}

MonitorClickResult handleMonitorClick(double u, double t, const AudioVisualizerData& record, int32_t selectedSlot,
                                      const AudioParameterReader& params) {
    using namespace AudioControlNames;
    MonitorClickResult result;
    // Only a hidden monitor lets the click through; a click outside the u range or the three bands
    // is still handled and yields no edits.
    if (record.showMonitor == 0) return result;
    result.handled = true;
    if (!(u >= MONITOR_LEFT && u <= MONITOR_RIGHT) || !std::isfinite(t)) return result;
    // Slot parameter names are numbered from 1, the selected slot from 0.
    const int32_t slot = selectedSlot + 1;

    if (t >= STEM_ROW_TOP && t <= STEM_ROW_BOTTOM) {
        // Cells are never narrower than a sixth of the width: with 3 stems, u = 0.35 gives 0.25 /
        // 0.1333 = 1, and u beyond 0.5 hits no stem.
        const int32_t n = std::clamp(record.numStems, 1, MAX_SHOWN_STEMS);
        const int32_t i = static_cast<int32_t>((u - MONITOR_LEFT) / (MONITOR_WIDTH / std::max(n, 6)));
        if (i >= 0 && i < n) {
            result.edits.push_back({slotParameterName(SLOT_STEM, slot), i});
            // A slot whose Source reads as 0 is switched to SOURCE_RMS_ENERGY when a stem is
            // picked; a missing Source reads as -1 and is left alone.
            if (readIndex(params, slotParameterName(SLOT_SOURCE, slot), -1) == 0)
                result.edits.push_back({slotParameterName(SLOT_SOURCE, slot), SOURCE_RMS_ENERGY});
        }
    } else if (t >= CHANNEL_AREA_TOP && t <= CHANNEL_AREA_BOTTOM) {
        const int32_t channel = channelAt(u);
        // The Source value written is the channel plus one.
        if (channel >= 0) result.edits.push_back({slotParameterName(SLOT_SOURCE, slot), channel + 1});
    } else if (t >= SLOT_ROW_TOP && t <= SLOT_ROW_BOTTOM) {
        // numSlots is used when set, numActiveSlots otherwise; with k = 4, u = 0.55 gives 0.45 /
        // 0.2 = 2, selecting slot 2 and rewriting the Stem of slot 3.
        const int32_t k = record.numSlots >= 1 ? record.numSlots : record.numActiveSlots;
        if (k > 0 && k <= 16) {
            const int32_t i = static_cast<int32_t>((u - MONITOR_LEFT) / (MONITOR_WIDTH / k));
            if (i >= 0 && i < k) {
                result.selectSlot = i;
                // Writing the value it already has makes the host render the new selection.
                const std::string stem = slotParameterName(SLOT_STEM, i + 1);
                const int32_t current = readIndex(params, stem, -1);
                if (current >= 0) result.edits.push_back({stem, current});
            }
        }
    }
    return result;
}
