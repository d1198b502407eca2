/*
 * Keeps one process-wide log. The object is placement-constructed in static storage on the first
 * getInstance call and never destroyed, while a static closer's destructor calls shutdown at exit,
 * so the file is closed but late callers still reach a live object. setEffectName opens a session
 * through openFileLocked, which shifts the backups, moves the current file to ".1" and opens with
 * openOwnLogFile, falling back to the same name under privateLogDirectory. logMessage goes through
 * writeLine, which filters by level under the mutex and lets checkAndRotate reopen the path once
 * it has grown to MAX_LOG_SIZE. The methods ending in Locked are only called with the mutex held.
 */
#include "core/Logger.h"

#include "core/LogFileOpening.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <ctime>
#include <new>

namespace {

const char* levelTag(LogLevel level) {
    switch (level) {
        case LOG_ERROR:
            return "[ERROR] ";
        case LOG_INFO:
            return "[INFO] ";
        case LOG_DEBUG:
            return "[DEBUG] ";
    }
    // A value outside the three enumerators falls past the switch and is tagged as DEBUG.
    return "[DEBUG] ";
}

const char* levelName(LogLevel level) {
    switch (level) {
        case LOG_ERROR:
            return "ERROR";
        case LOG_INFO:
            return "INFO";
        case LOG_DEBUG:
            return "DEBUG";
    }
    return "DEBUG";
}

std::string localTimeText() {
    std::time_t now = std::time(nullptr);
    std::tm parts{};
    char text[64] = "";
    if (localtime_r(&now, &parts) != nullptr) {
        // When localtime_r fails, text keeps its empty initial value and the result is empty.
        std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
    }
    return text;
}

// Drops the oldest backup and moves ".1" to ".2", then the current file to
// ".1". Failures only mean fewer files survive.
void shiftBackups(const std::string& path) {
    // With MAX_BACKUPS = 2: ".2" is removed, then ".1" is renamed to ".2". Counting down keeps
    // each rename from overwriting a backup that has not been moved yet.
    for (int i = Logger::MAX_BACKUPS; i >= 1; --i) {
        std::string backup = path + "." + std::to_string(i);
        if (i == Logger::MAX_BACKUPS) {
            std::remove(backup.c_str());
        } else {
            std::rename(backup.c_str(), (path + "." + std::to_string(i + 1)).c_str());
        }
    }
}

void moveCurrentToFirstBackup(const std::string& path) {
    struct stat info;
    // lstat does not follow links, so a symlink or FIFO at the name is renamed aside too, not only
    // a regular file.
    if (lstat(path.c_str(), &info) == 0) {
        std::rename(path.c_str(), (path + ".1").c_str());
    }
}

// Closes the file when the process exits (or the plug-in is unloaded). The
// logger object itself stays, so late messages are dropped, not crashes.
struct LoggerCloser {
    ~LoggerCloser() { Logger::getInstance().shutdown(); }
};

// Room for the single logger, built in place on first use and never
// destroyed.
alignas(Logger) unsigned char g_loggerInstance[sizeof(Logger)];

// Its destructor runs with the other static destructors at exit; the logger lives in a raw buffer,
// so no Logger destructor runs after it.
LoggerCloser g_loggerCloser;

}  // namespace

Logger& Logger::getInstance() {
    // A function-local static is initialised once even when several threads call at the same time,
    // so the placement new never runs twice.
    static Logger* const instance = new (g_loggerInstance) Logger();
    return *instance;
}

Logger::~Logger() { shutdown(); }

void Logger::closeFileLocked() {
    if (file != nullptr) {
        std::fclose(file);
        file = nullptr;
    }
}

std::string Logger::fixedLogFilePath() const { return "/tmp/" + effectName + "_plugin_log.txt"; }

bool Logger::openFileLocked(const std::string& preferred) {
    // Cleared first, so a note from an earlier session is not repeated when the fixed path works
    // this time.
    fallbackNote.clear();
    std::string reason;
    shiftBackups(preferred);
    moveCurrentToFirstBackup(preferred);
    file = openOwnLogFile(preferred, reason);
    // Recorded even when the open fails; if the fallback fails too, logFilePath names this path
    // while file stays null.
    logFilePath = preferred;
    if (file != nullptr) return true;

    // Someone else's file, a FIFO or a link is in the way: the log goes to
    // this user's own folder, and its header says why.
    const std::string folder = privateLogDirectory();
    if (folder.empty()) return false;
    const std::string fallback = folder + "/" + effectName + "_plugin_log.txt";
    // When preferred is already the private path, as on a rotation of a fallback log, trying it a
    // second time is pointless.
    if (fallback == preferred) return false;
    std::string fallbackReason;
    shiftBackups(fallback);
    moveCurrentToFirstBackup(fallback);
    file = openOwnLogFile(fallback, fallbackReason);
    if (file == nullptr) return false;
    logFilePath = fallback;
    fallbackNote = "Log file " + preferred + " is not used (" + reason + "); this log is written to " + fallback;
    return true;
}

void Logger::writeFallbackNoteLocked() {
    if (!fallbackNote.empty()) std::fprintf(file, "%s\n", fallbackNote.c_str());
}

void Logger::setEffectName(const std::string& name) {
    std::lock_guard<std::mutex> lock(mutex);
    effectName = name;
    // Restarts the count, so the first size check of the new session comes after
    // SIZE_CHECK_INTERVAL of its own lines.
    messageCount = 0;
    if (file != nullptr) {
        std::fprintf(file, "[INFO] === Switching to new effect: %s ===\n", name.c_str());
        std::fflush(file);
        closeFileLocked();
    }
    // On failure file stays null and every message is dropped until a later setEffectName
    // succeeds.
    if (!openFileLocked(fixedLogFilePath())) return;

    std::fprintf(file, "=== %s Plugin Session Started ===\n", effectName.c_str());
    std::fprintf(file, "Session time: %s\n", localTimeText().c_str());
    std::fprintf(file, "Log file: %s\n", logFilePath.c_str());
    writeFallbackNoteLocked();
    std::fprintf(file, "Max log size: %zu MB, backups: %d\n", static_cast<size_t>(MAX_LOG_SIZE / (1024 * 1024)),
                 MAX_BACKUPS);
    std::fflush(file);
}

void Logger::setDebugLevel(LogLevel level) {
    std::lock_guard<std::mutex> lock(mutex);
    debugLevel = level;
    if (file != nullptr) {
        std::fprintf(file, "Debug level: %s\n", levelName(level));
        std::fflush(file);
    }
}

void Logger::setDebugLevel(const std::string& level) {
    std::string lowered;
    lowered.reserve(level.size());
    // Cast through unsigned char because tolower on a negative char value is undefined.
    for (char c : level) {
        lowered += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    LogLevel parsed = LOG_ERROR;
    if (lowered == "debug") {
        parsed = LOG_DEBUG;
    } else if (lowered == "info") {
        parsed = LOG_INFO;
    }
    // Parsing happens before the lock; only the store is guarded.
    std::lock_guard<std::mutex> lock(mutex);
    debugLevel = parsed;
}

void Logger::checkAndRotate() {
    // Only lines that passed the level filter reach here; e.g. at threshold ERROR the size is
    // checked on every 100th error line.
    if (++messageCount < SIZE_CHECK_INTERVAL) return;
    messageCount = 0;
    if (file == nullptr || logFilePath.empty()) return;

    long position = std::ftell(file);
    // ftell returns -1 on failure, which skips rotation; otherwise a position of 2097152 bytes or
    // more rotates.
    if (position < 0 || position < MAX_LOG_SIZE) return;

    std::fprintf(file, "[INFO] === Log rotation triggered (size: %ld bytes) ===\n", position);
    std::fflush(file);
    closeFileLocked();
    // A copy, because openFileLocked takes its path by reference and assigns logFilePath itself.
    const std::string rotated = logFilePath;
    if (!openFileLocked(rotated)) return;

    std::fprintf(file, "=== %s Plugin Log Continued (rotation) ===\n", effectName.c_str());
    std::fprintf(file, "Rotation time: %s\n", localTimeText().c_str());
    std::fprintf(file, "Previous log backed up to: %s.1\n", rotated.c_str());
    writeFallbackNoteLocked();
    std::fflush(file);
}

void Logger::writeLine(LogLevel level, const char* format, va_list args) {
    std::lock_guard<std::mutex> lock(mutex);
    // LOG_DEBUG (2) is above LOG_INFO (1), so at threshold INFO debug lines return here without
    // counting toward the size check.
    if (level > debugLevel || file == nullptr) return;
    checkAndRotate();
    // Rotation may have failed to reopen the file.
    if (file == nullptr) return;
    std::fputs(levelTag(level), file);
    std::vfprintf(file, format, args);
    std::fputc('\n', file);
    // Other levels stay in the stdio buffer until flush, a rotation, a new session or shutdown.
    if (level == LOG_ERROR) std::fflush(file);
}

void Logger::logMessage(LogLevel level, const char* format, ...) {
    // A null format is ignored rather than handed to vfprintf.
    if (format == nullptr) return;
    va_list args;
    va_start(args, format);
    writeLine(level, format, args);
    va_end(args);
}

void Logger::logMessage(const char* format, ...) {
    if (format == nullptr) return;
    va_list args;
    va_start(args, format);
    writeLine(LOG_DEBUG, format, args);
    va_end(args);
}

void Logger::flush() {
    std::lock_guard<std::mutex> lock(mutex);
    if (file != nullptr) std::fflush(file);
}

void Logger::shutdown() {
    std::lock_guard<std::mutex> lock(mutex);
    if (file == nullptr) return;
    // The closing line is written only at threshold INFO or DEBUG.
    if (LOG_INFO <= debugLevel) {
        std::fprintf(file, "[INFO] === Logger Destroyed ===\n");
    }
    closeFileLocked();
}

LogLevel Logger::getDebugLevel() const {
    std::lock_guard<std::mutex> lock(mutex);
    return debugLevel;
}

std::string Logger::getEffectName() const {
    std::lock_guard<std::mutex> lock(mutex);
    return effectName;
}

std::string Logger::getLogFilePath() const {
    std::lock_guard<std::mutex> lock(mutex);
    return logFilePath;
}
