#pragma once
// The audio monitor record: everything the final-processing kernel needs to
// draw the monitor and the analysis progress banner. The instance refreshes
// it on every render and passes it to the kernel by value, so it crosses from
// host to device unchanged: little-endian, naturally aligned, no padding,
// 636 bytes. Host and device code must agree on every offset below.

#include <cstddef>
#include <cstdint>

struct AudioVisualizerData {
    float stemLevels[16];        // level of each shown stem (its RMS channel)
    int32_t numStems;            // shown stems: min(16, stem count)
    int32_t selectedStem;        // stem whose channels fill channelValues
    int32_t stemColorIndex[16];  // colour index of each shown stem
    char stemLabels[16][6];      // display labels, at most 5 characters + NUL
    float channelValues[24];     // channels 0-23: analysis, beats, taps
    int32_t numChannels;         // always 24 once filled
    int32_t selectedChannel;     // channel of the selected slot, -1 for none
    char selectedStemLabel[8];   // selected stem's name, at most 7 characters + NUL
    float slotValues[16];        // shaped value of each routing slot
    int32_t slotChannel[16];     // source channel of each slot, -1 when unused
    int32_t slotMuted[16];       // 1 when the slot is muted
    int32_t slotStem[16];        // stem choice of each slot, -1 when unused
    int32_t numActiveSlots;      // index + 1 of the last slot that wrote an entry
    int32_t numSlots;            // slot count of the definition
    int32_t selectedSlot;        // slot selected in the monitor (0-based)
    int32_t showMonitor;         // draw the monitor
    int32_t showDimmed;          // dimmed effect behind the monitor
    int32_t analysisRunning;     // 1 while the external analysis tool runs
    int32_t progressCurrent;     // last progress step reported by the tool
    int32_t progressTotal;       // last progress total reported by the tool
    int32_t stemsRun;            // 1 when the running tool call separates stems
};

static_assert(sizeof(AudioVisualizerData) == 636, "AudioVisualizerData must be 636 bytes");
static_assert(alignof(AudioVisualizerData) == 4, "AudioVisualizerData must be 4-byte aligned");
static_assert(offsetof(AudioVisualizerData, stemLevels) == 0, "stemLevels offset");
static_assert(offsetof(AudioVisualizerData, numStems) == 64, "numStems offset");
static_assert(offsetof(AudioVisualizerData, selectedStem) == 68, "selectedStem offset");
static_assert(offsetof(AudioVisualizerData, stemColorIndex) == 72, "stemColorIndex offset");
static_assert(offsetof(AudioVisualizerData, stemLabels) == 136, "stemLabels offset");
static_assert(offsetof(AudioVisualizerData, channelValues) == 232, "channelValues offset");
static_assert(offsetof(AudioVisualizerData, numChannels) == 328, "numChannels offset");
static_assert(offsetof(AudioVisualizerData, selectedChannel) == 332, "selectedChannel offset");
static_assert(offsetof(AudioVisualizerData, selectedStemLabel) == 336, "selectedStemLabel offset");
static_assert(offsetof(AudioVisualizerData, slotValues) == 344, "slotValues offset");
static_assert(offsetof(AudioVisualizerData, slotChannel) == 408, "slotChannel offset");
static_assert(offsetof(AudioVisualizerData, slotMuted) == 472, "slotMuted offset");
static_assert(offsetof(AudioVisualizerData, slotStem) == 536, "slotStem offset");
static_assert(offsetof(AudioVisualizerData, numActiveSlots) == 600, "numActiveSlots offset");
static_assert(offsetof(AudioVisualizerData, numSlots) == 604, "numSlots offset");
static_assert(offsetof(AudioVisualizerData, selectedSlot) == 608, "selectedSlot offset");
static_assert(offsetof(AudioVisualizerData, showMonitor) == 612, "showMonitor offset");
static_assert(offsetof(AudioVisualizerData, showDimmed) == 616, "showDimmed offset");
static_assert(offsetof(AudioVisualizerData, analysisRunning) == 620, "analysisRunning offset");
static_assert(offsetof(AudioVisualizerData, progressCurrent) == 624, "progressCurrent offset");
static_assert(offsetof(AudioVisualizerData, progressTotal) == 628, "progressTotal offset");
static_assert(offsetof(AudioVisualizerData, stemsRun) == 632, "stemsRun offset");
