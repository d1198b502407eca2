#pragma once
// The text shown in the "audio_status" parameter. It is built from paths the
// user typed, messages of the analysis tool and reasons a file was refused,
// any of which may hold bytes that are not UTF-8; a host handed such a text
// may reject it or show garbage.

#include <cstddef>
#include <string>

// Longest status text, in bytes.
constexpr size_t MAX_STATUS_BYTES = 512;

// text as valid UTF-8: every byte that does not start a well-formed sequence
// becomes U+FFFD, control characters become '?', and a text longer than
// MAX_STATUS_BYTES is cut at a character boundary and ends in "...".
std::string statusText(const std::string& text);
