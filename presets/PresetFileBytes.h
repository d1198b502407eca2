#pragma once
// Reading a preset file's bytes without trusting what is at the path.

#include <string>

// The whole file, when it is a regular file of at most the preset size
// limit; otherwise false with the reason. Opened without blocking, so a
// FIFO or device in place of a preset never stalls the host.
bool readPresetFileBytes(const std::string& path, std::string& bytes, std::string& reason);
