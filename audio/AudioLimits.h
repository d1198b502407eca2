#pragma once
// Upper bounds on what an analysis file may declare. Analysis files come from
// an outside program and sit next to user files, so every size they claim is
// checked against these before memory is reserved for it.

#include <cstdint>

namespace AudioLimits {

// Largest sidecar file read from disk.
constexpr uint64_t MAX_SIDECAR_FILE_BYTES = 64ull * 1024 * 1024;
// Largest JSON text read (plain or inflated): the parsed document takes
// several times the text size in memory.
constexpr uint64_t MAX_JSON_BYTES = 64ull * 1024 * 1024;
// Largest number of values (rows x channels, summed over stems) kept in memory.
constexpr uint64_t MAX_ANALYSIS_VALUES = 32ull * 1024 * 1024;
// Largest number of channels per frame.
constexpr int32_t MAX_CHANNELS = 1024;
// Largest number of stems (the Stem choice shows at most this many).
constexpr int32_t MAX_STEMS = 16;
// Largest number of beat times kept.
constexpr uint64_t MAX_BEATS = 1000000;
// Accepted analysis rates, frames per second.
constexpr double MIN_ANALYSIS_RATE = 0.1;
constexpr double MAX_ANALYSIS_RATE = 1000.0;

}  // namespace AudioLimits
