#pragma once
// Checking and repairing UTF-8 text that comes from outside (file names,
// documents), so that what reaches a host or a log is always valid UTF-8.

#include <cstddef>
#include <string>

// Length of the well-formed UTF-8 sequence at the start of the size bytes
// at text, or 0 when there is none (overlong forms, surrogates and values
// above U+10FFFF included).
size_t utf8SequenceLength(const unsigned char* text, size_t size);

bool isValidUtf8(const std::string& text);

// The text with every byte that is not part of a well-formed sequence read
// as Latin-1 (as names saved by older systems are), so the result is valid
// UTF-8 and valid text is returned unchanged.
std::string utf8WithLatin1Fallback(const std::string& text);
