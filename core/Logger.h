#pragma once
// The plug-in's diagnostic channel: one process-wide log file per effect
// under /tmp/, filtered by level, rotated at 2 MiB with two backups.
//
//   Logger::getInstance().logMessage(LOG_INFO, "Loaded %zu parameters", n);
//   Logger::getInstance().logMessage("only written at DEBUG: %d", x);
//
// Every operation is thread-safe and never throws. Before setEffectName has
// opened a file, and after the file is closed at process exit, messages are
// dropped silently.

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>

enum LogLevel { LOG_ERROR = 0, LOG_INFO = 1, LOG_DEBUG = 2 };

#if defined(__GNUC__) || defined(__clang__)
#define OFXFW_PRINTF_FORMAT(fmtIndex, firstArg) __attribute__((format(printf, fmtIndex, firstArg)))
#else
#define OFXFW_PRINTF_FORMAT(fmtIndex, firstArg)
#endif

class Logger {
  public:
    // Rotation threshold: the file is rotated once its position reaches this.
    static constexpr long MAX_LOG_SIZE = 2L * 1024 * 1024;
    // Number of backups kept beside the current file (".1" newest, ".2" oldest).
    static constexpr int MAX_BACKUPS = 2;
    // The file size is looked at on every this-many written line.
    static constexpr int32_t SIZE_CHECK_INTERVAL = 100;

    // The single process-wide logger. It is never destroyed, so threads that
    // log while the process exits still reach a valid object.
    static Logger& getInstance();

    // Starts a new log session: closes the current file (with a switching
    // line), shifts the backups of /tmp/<name>_plugin_log.txt and opens a fresh
    // file with the session header. When that path holds something this
    // user must not write to (another user's file, a FIFO, a link), the
    // session goes to the same name in privateLogDirectory() instead, and
    // the header says so.
    void setEffectName(const std::string& name);

    // Sets the threshold and, when a file is open, records it in the log.
    void setDebugLevel(LogLevel level);
    // "debug" and "info" (any case) select those levels; every other text
    // selects LOG_ERROR. Writes nothing.
    void setDebugLevel(const std::string& level);

    // Writes "[TAG] message\n" when level is not above the threshold. ERROR
    // lines are flushed at once.
    void logMessage(LogLevel level, const char* format, ...) OFXFW_PRINTF_FORMAT(3, 4);
    // A DEBUG message.
    void logMessage(const char* format, ...) OFXFW_PRINTF_FORMAT(2, 3);

    void flush();

    // Closes the file as at process exit, logging "=== Logger Destroyed ==="
    // at INFO first. Later messages are dropped until the next setEffectName.
    void shutdown();

    // Read-only views, for diagnostics and tests.
    LogLevel getDebugLevel() const;
    std::string getEffectName() const;
    std::string getLogFilePath() const;

    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;

  private:
    Logger() = default;
    ~Logger();

    // Runs before a line is written, with mutex held: every
    // SIZE_CHECK_INTERVAL-th line, rotates the file once it is MAX_LOG_SIZE
    // bytes or more.
    void checkAndRotate();
    void writeLine(LogLevel level, const char* format, va_list args);
    void closeFileLocked();
    // Rotates the backups of preferred and opens it, or the same name in the
    // user's private folder when preferred may not be used.
    bool openFileLocked(const std::string& preferred);
    void writeFallbackNoteLocked();
    std::string fixedLogFilePath() const;

    std::FILE* file = nullptr;
    std::string effectName = "UnknownEffect";
    std::string logFilePath;
    std::string fallbackNote;  // why the fixed path is not used; empty when it is
    LogLevel debugLevel = LOG_ERROR;
    mutable std::mutex mutex;
    int32_t messageCount = 0;
};
