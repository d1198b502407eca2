/*
 * Reads a whole preset file into memory through openRegularFileForReading, turning an open
 * failure, a read error or an oversize file into false with a reason string.
 */
#include "presets/PresetFileBytes.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/RegularFileOpening.h"
#include "presets/PresetManager.h"

bool readPresetFileBytes(const std::string& path, std::string& bytes, std::string& reason) {
    const RegularFile file = openRegularFileForReading(path);
    if (file.failure == RegularFileOpenFailure::CannotOpen) {
        reason = std::string("cannot open: ") + std::strerror(file.error);
        return false;
    }
    if (file.failure == RegularFileOpenFailure::NotRegularFile) {
        reason = "not a regular file";
        return false;
    }
    const size_t limit = static_cast<size_t>(PresetManager::MAX_PRESET_FILE_BYTES);
    bytes.clear();
    char chunk[16384];
    while (true) {
        ssize_t n = read(file.fd, chunk, sizeof chunk);
        // A read interrupted by a signal is retried rather than reported.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            reason = std::string("cannot read: ") + std::strerror(errno);
            return false;
        }
        if (n == 0) break;
        bytes.append(chunk, static_cast<size_t>(n));
        // The check follows each chunk, so a file of exactly the limit passes. For example, with a
        // limit of 1048576, a 1048577-byte file fails once its last chunk is appended.
        if (bytes.size() > limit) {
            reason = "larger than the preset size limit of " + std::to_string(limit) + " bytes";
            return false;
        }
    }
    return true;
}
