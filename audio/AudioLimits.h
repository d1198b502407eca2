#pragma once
// Upper bounds on what an analysis file may declare. Analysis files come from
// an outside program and sit next to user files, so every size they claim is
// checked against these before memory is reserved for it.

#include <cstddef>
#include <cstdint>

namespace AudioLimits {

// Largest sidecar file read from disk.
constexpr uint64_t MAX_SIDECAR_FILE_BYTES = 64ull * 1024 * 1024;
// Largest JSON text read (plain or inflated): the parsed document takes
// several times the text size in memory.
constexpr uint64_t MAX_JSON_BYTES = 64ull * 1024 * 1024;
// Largest number of values (rows x channels, summed over stems) kept in memory.
constexpr uint64_t MAX_ANALYSIS_VALUES = 32ull * 1024 * 1024;
// Largest number of rows (summed over stems) kept in memory: an hour at 86
// rows per second in six stems fits. Rows are counted apart from values, so
// that a file of many empty rows cannot cost more than its values would.
constexpr uint64_t MAX_ANALYSIS_ROWS = 2ull * 1024 * 1024;
// Largest number of JSON elements (numbers, strings, arrays, objects) a
// document may hold before it is refused, whatever keys they are under:
// what the values, rows and beat and onset times above need, and some room.
constexpr uint64_t MAX_JSON_ELEMENTS = MAX_ANALYSIS_VALUES + MAX_ANALYSIS_ROWS + 2 * 1000000 + 1024 * 1024;
// Largest number of arrays in a document: one per row, and some room.
constexpr uint64_t MAX_JSON_ARRAYS = MAX_ANALYSIS_ROWS + 64 * 1024;
// Largest number of channels per frame.
constexpr int32_t MAX_CHANNELS = 1024;
// Largest number of stems (the Stem choice shows at most this many).
constexpr int32_t MAX_STEMS = 16;
// Longest stem name, in bytes (the names become choice options).
constexpr size_t MAX_STEM_NAME_BYTES = 64;
// Longest duration a file may declare, in seconds; a larger one is replaced
// by the duration the rows give.
constexpr double MAX_DURATION_SECONDS = 24.0 * 3600.0;
// Largest number of beat times kept.
constexpr uint64_t MAX_BEATS = 1000000;
// Accepted analysis rates, frames per second.
constexpr double MIN_ANALYSIS_RATE = 0.1;
constexpr double MAX_ANALYSIS_RATE = 1000.0;

}  // namespace AudioLimits
