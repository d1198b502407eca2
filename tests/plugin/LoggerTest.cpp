/*
 * Tests the Logger singleton through the files it writes. Each setEffectName call starts a session
 * file at /tmp/<name>_plugin_log.txt, shifts earlier sessions to .1 and .2, and writes a header.
 * The tests call logMessage, setDebugLevel, flush and shutdown, then read the files back. They
 * check level filtering, buffering, rotation on the hundredth written line, and refusal of
 * anything at the fixed path other than the user's own plain file, with fallback to a per-user
 * folder under HOME. They also check that lines stay whole under concurrency and at process exit.
 * The fixture gives each test its own name and HOME and shuts the logger down afterwards.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/Logger.h"

namespace fs = std::filesystem;

namespace {

// Reads the whole file as raw bytes; a file that cannot be opened yields an empty string.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Splits on newlines and drops them; a trailing newline adds no empty entry, which keeps the
// expected line counts exact.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) result.push_back(line);
    return result;
}

// Each test logs under its own effect name, so parallel runs never share
// files, and has its own HOME, where the per-user log folder is made.
class LoggerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The process id is part of the name, so two test processes running the same test never
        // share files in /tmp.
        name = std::string("ofxfw_logtest_") + info->name() + "_" + std::to_string(getpid());
        path = "/tmp/" + name + "_plugin_log.txt";
        home = "/tmp/" + name + "_home";
        // Clears leftovers from an earlier failed run before anything is created.
        removeFiles();
        fs::create_directories(home);
        // Absent variables are recorded as nullopt, so TearDown can unset them again instead of
        // setting them to empty text.
        for (const char* variable : {"HOME", "XDG_RUNTIME_DIR"}) {
            const char* value = std::getenv(variable);
            saved.emplace_back(variable, value ? std::optional<std::string>(value) : std::nullopt);
        }
        setenv("HOME", home.c_str(), 1);
        // With XDG_RUNTIME_DIR unset, the tests expect the private log under HOME, at the path
        // privateLog() builds.
        unsetenv("XDG_RUNTIME_DIR");
    }
    void TearDown() override {
        // The logger is shut down before its files are removed, so no open handle outlives the
        // test and the next test starts a fresh session.
        Logger::getInstance().shutdown();
        removeFiles();
        std::error_code ignored;
        fs::remove_all(home, ignored);
        for (const auto& [variable, value] : saved) {
            if (value)
                setenv(variable.c_str(), value->c_str(), 1);
            else
                unsetenv(variable.c_str());
        }
    }
    void removeFiles() {
        std::error_code ignored;
        // Covers the log, both backups, a .3 that must never appear, and the .target file that
        // some tests plant.
        for (const char* suffix : {"", ".1", ".2", ".3", ".target"}) {
            fs::remove_all(path + suffix, ignored);
        }
        fs::remove_all(home + "/.cache", ignored);
    }
    // The fallback location the tests expect when the fixed /tmp path is refused.
    std::string privateLog() const { return home + "/.cache/corvanestudio/logs/" + name + "_plugin_log.txt"; }
    // Returns -1 for a missing file, so sizes can still be compared before the log exists.
    static long fileSize(const std::string& file) {
        struct stat info;
        return stat(file.c_str(), &info) == 0 ? static_cast<long>(info.st_size) : -1;
    }

    // Every fixture instance binds to the same singleton, so state left by one test carries into
    // the next unless shutdown clears it.
    Logger& log = Logger::getInstance();
    std::string name;
    std::string path;
    std::string home;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
};

TEST_F(LoggerTest, SessionStartsWithHeaderAndPrivateFile) {
    log.setDebugLevel(LOG_INFO);
    log.setEffectName(name);
    // The %s argument is substituted, and the UTF-8 check mark must come through unchanged.
    log.logMessage(LOG_INFO, "hello %s ✓", "world");
    log.flush();

    auto text = lines(readFile(path));
    ASSERT_EQ(text.size(), 5u);
    EXPECT_EQ(text[0], "=== " + name + " Plugin Session Started ===");
    EXPECT_EQ(text[1].rfind("Session time: ", 0), 0u);
    // Only the length of the time stamp is checked, against a sample of the same shape, because
    // its value changes on every run.
    EXPECT_EQ(text[1].size(), std::string("Session time: 2026-01-01 00:00:00").size());
    EXPECT_EQ(text[2], "Log file: " + path);
    EXPECT_EQ(text[3], "Max log size: 2 MB, backups: 2");
    EXPECT_EQ(text[4], "[INFO] hello world ✓");

    struct stat info;
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    // The log file is created readable and writable by its owner only.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // No previous log: no empty backups appear.
    EXPECT_FALSE(fs::exists(path + ".1"));
    EXPECT_FALSE(fs::exists(path + ".2"));
}

TEST_F(LoggerTest, LevelsFilterMessagesAndOnlyErrorsFlushAtOnce) {
    struct Case {
        LogLevel level;
        const char* expected;
    };
    // Each case expects the messages at or above its level, in order; the overload without a level
    // is tagged DEBUG and shows only at LOG_DEBUG.
    const Case cases[] = {
        {LOG_ERROR, "[ERROR] e|"},
        {LOG_INFO, "[ERROR] e|[INFO] i|"},
        {LOG_DEBUG, "[ERROR] e|[INFO] i|[DEBUG] d|[DEBUG] plain 7|"},
    };
    for (const Case& c : cases) {
        // Calling setEffectName each round starts a fresh session file, so each case reads only
        // its own lines while older ones move to backups.
        log.setEffectName(name);
        log.setDebugLevel(c.level);
        log.logMessage(LOG_ERROR, "e");
        log.logMessage(LOG_INFO, "i");
        log.logMessage(LOG_DEBUG, "d");
        log.logMessage("plain %d", 7);
        log.flush();
        std::string got;
        for (const auto& line : lines(readFile(path))) {
            // Only message lines begin with '[', which leaves the header lines out of the
            // comparison.
            if (line[0] == '[') got += line + "|";
        }
        EXPECT_EQ(got, c.expected) << "level " << c.level;
    }

    // An ERROR line is on disk without an explicit flush; an INFO line is not.
    log.setEffectName(name);
    log.setDebugLevel(LOG_INFO);
    long before = fileSize(path);
    log.logMessage(LOG_INFO, "buffered");
    // The unchanged size shows that the INFO line is still held in memory.
    EXPECT_EQ(fileSize(path), before);
    log.logMessage(LOG_ERROR, "urgent");
    // Writing the ERROR line also pushes out the buffered INFO line ahead of it, keeping their
    // order.
    EXPECT_NE(readFile(path).find("[INFO] buffered\n[ERROR] urgent\n"), std::string::npos);
}

TEST_F(LoggerTest, DebugLevelLinesAndTextForm) {
    log.setEffectName(name);
    log.setDebugLevel(LOG_DEBUG);
    log.setDebugLevel(LOG_ERROR);
    // Each numeric setDebugLevel call writes a line naming the new level.
    EXPECT_NE(readFile(path).find("Debug level: DEBUG\nDebug level: ERROR\n"), std::string::npos);

    // Matching is case-insensitive for debug and info; any other text, empty text included, falls
    // back to LOG_ERROR.
    const std::pair<const char*, LogLevel> cases[] = {
        {"debug", LOG_DEBUG}, {"Debug", LOG_DEBUG},   {"DEBUG", LOG_DEBUG},   {"info", LOG_INFO}, {"INFO", LOG_INFO},
        {"error", LOG_ERROR}, {"verbose", LOG_ERROR}, {"warning", LOG_ERROR}, {"", LOG_ERROR},    {"none", LOG_ERROR},
    };
    for (const auto& [text, level] : cases) {
        // Resetting to INFO and flushing first keeps the numeric call's own line out of the size
        // measured before the text call.
        log.setDebugLevel(LOG_INFO);
        log.flush();
        const long before = fileSize(path);
        log.setDebugLevel(std::string(text));
        EXPECT_EQ(log.getDebugLevel(), level) << text;
        // The text form writes no line of its own.
        log.flush();
        EXPECT_EQ(fileSize(path), before) << text;
    }
}

TEST_F(LoggerTest, EachSessionShiftsTheBackups) {
    log.setDebugLevel(LOG_INFO);
    // Four sessions under one name: each session after the first moves the current file to .1 and
    // the old .1 to .2.
    for (int session = 1; session <= 4; ++session) {
        log.setEffectName(name);
        log.logMessage(LOG_INFO, "session %d", session);
    }
    log.flush();
    EXPECT_NE(readFile(path).find("[INFO] session 4"), std::string::npos);
    std::string newest = readFile(path + ".1");
    // The closing session ends with a switching line written just before its file is moved aside.
    EXPECT_NE(newest.find("[INFO] session 3\n[INFO] === Switching to new effect: " + name + " ===\n"),
              std::string::npos);
    EXPECT_NE(readFile(path + ".2").find("[INFO] session 2"), std::string::npos);
    // Only two backups are kept, so session 1 is discarded and no .3 is ever created.
    EXPECT_FALSE(fs::exists(path + ".3"));
}

TEST_F(LoggerTest, TwoEffectNamesKeepTheirOwnFiles) {
    const std::string otherName = name + "_b";
    const std::string otherPath = "/tmp/" + otherName + "_plugin_log.txt";
    log.setDebugLevel(LOG_INFO);
    log.setEffectName(name);
    log.logMessage(LOG_INFO, "to a");
    log.setEffectName(otherName);
    log.logMessage(LOG_INFO, "to b");
    // Returning to the first name starts a new session for it, so "to a" now sits in that name's
    // .1.
    log.setEffectName(name);
    log.flush();

    EXPECT_NE(readFile(path + ".1").find("to a"), std::string::npos);
    EXPECT_EQ(readFile(path).find("to b"), std::string::npos);
    EXPECT_NE(readFile(otherPath).find("to b"), std::string::npos);
    // The second name had only one session, so it has no backup.
    EXPECT_FALSE(fs::exists(otherPath + ".1"));
    std::error_code ignored;
    fs::remove(otherPath, ignored);
}

// Fills the current file so that the position is exactly `target` bytes after
// the 99th written line of the session; the 100th line runs the size check.
void fillToExactly(Logger& log, const std::string& path, long target) {
    // The 98 chunk lines plus one padding line make 99 written lines; with the session header also
    // in the file, the padding brings the size to exactly target.
    const std::string chunk(20000, 'x');
    for (int i = 0; i < 98; ++i) log.logMessage(LOG_INFO, "%s", chunk.c_str());
    log.flush();
    struct stat info;
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    const long tagAndNewline = 8;  // "[INFO] " and '\n'
    // Worked example: with 1960800 bytes on disk and a target of 2097152, the padding line carries
    // 2097152 - 1960800 - 8 = 136344 'y' characters.
    const long padding = target - static_cast<long>(info.st_size) - tagAndNewline;
    // A negative padding would mean the file had already passed the target, and the fill cannot
    // shrink it.
    ASSERT_GE(padding, 0);
    log.logMessage(LOG_INFO, "%s", std::string(static_cast<size_t>(padding), 'y').c_str());
    log.flush();
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    // Confirms the exact size on disk before the hundredth line runs the size check.
    ASSERT_EQ(static_cast<long>(info.st_size), target);
}

TEST_F(LoggerTest, RotatesAtExactlyTwoMebibytesOnTheHundredthLine) {
    struct Case {
        long sizeAtCheck;
        bool rotates;
    };
    // One byte below 2097152 (2 MiB) must not rotate; exactly 2097152 must.
    for (const Case c : {Case{2097151, false}, Case{2097152, true}}) {
        removeFiles();
        log.setDebugLevel(LOG_INFO);
        // These files stand in for earlier sessions, so the tests can see how a session start and
        // a rotation shift the backups.
        std::ofstream(path) << "previous session\n";
        std::ofstream(path + ".1") << "older session\n";
        log.setEffectName(name);  // older -> .2, previous -> .1
        fillToExactly(log, path, c.sizeAtCheck);
        log.logMessage(LOG_INFO, "hundredth");
        log.flush();

        const std::string current = readFile(path);
        if (!c.rotates) {
            EXPECT_NE(current.find("[INFO] hundredth\n"), std::string::npos);
            EXPECT_EQ(readFile(path + ".1"), "previous session\n");
            EXPECT_EQ(readFile(path + ".2"), "older session\n");
            continue;
        }
        auto currentLines = lines(current);
        // After rotation the new file holds a three-line continuation header and then the line
        // that triggered the rotation.
        ASSERT_EQ(currentLines.size(), 4u);
        EXPECT_EQ(currentLines[0], "=== " + name + " Plugin Log Continued (rotation) ===");
        EXPECT_EQ(currentLines[1].rfind("Rotation time: ", 0), 0u);
        EXPECT_EQ(currentLines[2], "Previous log backed up to: " + path + ".1");
        EXPECT_EQ(currentLines[3], "[INFO] hundredth");

        const std::string rotated = readFile(path + ".1");
        // The old file ends with a line giving the size that triggered rotation.
        const std::string rotationLine = "[INFO] === Log rotation triggered (size: 2097152 bytes) ===\n";
        ASSERT_GE(rotated.size(), rotationLine.size());
        EXPECT_TRUE(rotated.compare(rotated.size() - rotationLine.size(), rotationLine.size(), rotationLine) == 0);
        // The rotated file was this session's first file, so it still begins with the session
        // header.
        EXPECT_TRUE(rotated.rfind("=== " + name + " Plugin Session Started ===", 0) == 0);
        // The previous .1 became .2; the old .2 is gone.
        EXPECT_EQ(readFile(path + ".2"), "previous session\n");
    }
}

TEST_F(LoggerTest, FilteredMessagesDoNotAdvanceTheSizeCheck) {
    log.setDebugLevel(LOG_INFO);
    log.setEffectName(name);
    fillToExactly(log, path, 2097152);
    // At LOG_ERROR, INFO messages are dropped before they count toward the hundred-line check.
    log.setDebugLevel(LOG_ERROR);
    // Even 500 dropped messages past the size limit never run the check.
    for (int i = 0; i < 500; ++i) log.logMessage(LOG_INFO, "dropped %d", i);
    EXPECT_FALSE(fs::exists(path + ".1"));
    // This is the hundredth line actually written, and the file already holds 2 MiB, so rotation
    // happens now.
    log.logMessage(LOG_ERROR, "hundredth written line");
    EXPECT_TRUE(fs::exists(path + ".1"));
}

TEST_F(LoggerTest, PlantedSymlinkIsNeverFollowedAndFailedReopenIsSafe) {
    const std::string target = path + ".target";
    std::ofstream(target) << "precious\n";

    log.setDebugLevel(LOG_INFO);
    // A symlink waiting at the log path is moved aside, never written through.
    fs::create_symlink(target, path);
    log.setEffectName(name);
    log.logMessage(LOG_ERROR, "first session");
    // The link was moved aside and a regular file was created in its place.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path)));
    EXPECT_EQ(readFile(target), "precious\n");

    // Now make the rotation unable to move anything out of the way: backups
    // are non-empty folders, and the log path is a symlink again.
    fs::remove(path);
    fs::create_symlink(target, path);
    fs::remove(path + ".1");
    for (const char* backup : {".1", ".2"}) {
        fs::create_directory(path + backup);
        std::ofstream(path + backup + "/keep") << "x";
    }
    const std::string chunk(22000, 'z');
    // 300 lines of 22000 bytes, about 6.6 MB, alternating INFO and ERROR so that errors force
    // writes, push the log past the size limit several times.
    for (int i = 0; i < 300; ++i) log.logMessage(i % 2 ? LOG_ERROR : LOG_INFO, "%s", chunk.c_str());
    log.flush();
    EXPECT_EQ(readFile(target), "precious\n");
    // The planted link still stands, because rotation could not move it aside.
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(path)));
    // The rotation could not reopen the fixed path, so the log carries on
    // in the user's own folder (where it has rotated since).
    EXPECT_EQ(log.getLogFilePath(), privateLog());
    // The private log has rotated since the fallback, so the refusal notice sits in one of its
    // backups.
    const std::string privateLogs = readFile(privateLog() + ".2") + readFile(privateLog() + ".1");
    EXPECT_NE(privateLogs.find("Log file " + path + " is not used (it is a symbolic link)"), std::string::npos);
    EXPECT_NE(readFile(privateLog()).find("Plugin Log Continued (rotation)"), std::string::npos);

    // A new session recovers once the path is usable again.
    fs::remove(path);
    // A new session tries the fixed path again and uses it once nothing blocks it.
    log.setEffectName(name);
    log.logMessage(LOG_ERROR, "back");
    EXPECT_NE(readFile(path).find("[ERROR] back"), std::string::npos);
}

// Whatever waits at the fixed path (left by another user, or by mistake) is
// neither written nor waited on: the session goes to the user's own folder
// and its header says where and why. The backups are non-empty folders, so
// nothing can be moved out of the way first.
TEST_F(LoggerTest, AnythingButOwnPlainFileAtTheFixedPathSendsTheLogToThePrivateFolder) {
    const std::string target = path + ".target";
    struct Case {
        const char* what;
        // Creates the obstacle at the fixed path and reports whether that worked.
        std::function<bool()> plant;
        std::string reason;
        bool needsRoot = false;  // to give a file to another user
    };
    const Case cases[] = {
        {"FIFO", [&] { return mkfifo(path.c_str(), 0666) == 0; }, "it is a FIFO or a device"},
        {"symlink to a FIFO",
         [&] { return mkfifo(target.c_str(), 0666) == 0 && symlink(target.c_str(), path.c_str()) == 0; },
         "it is a symbolic link"},
        {"second name of another file",
         [&] {
             std::ofstream(target) << "precious\n";
             // A hard link gives the same file a second name, so writing through path would change
             // target.
             return link(target.c_str(), path.c_str()) == 0;
         },
         "it has 2 names (hard links)"},
        {"folder", [&] { return fs::create_directory(path); }, "Is a directory"},
        {"another user's file",
         [&] {
             std::ofstream(path) << "theirs\n";
             // The file is made writable by everyone, so only its owner makes it unusable; giving
             // it to another uid needs root.
             return chmod(path.c_str(), 0666) == 0 && chown(path.c_str(), 65534, 65534) == 0;
         },
         "it belongs to another user (uid 65534)", true},
    };
    log.setDebugLevel(LOG_INFO);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Cases that need root are skipped for ordinary users.
        if (c.needsRoot && geteuid() != 0) continue;
        removeFiles();
        for (const char* backup : {".1", ".2"}) {
            fs::create_directories(path + backup);
            std::ofstream(path + backup + "/keep") << "x";
        }
        ASSERT_TRUE(c.plant());
        // Keeps the planted file's content so the test can later prove it was not written to.
        const std::string before = fs::is_regular_file(path) ? readFile(path) : std::string();

        // The session runs on another thread, so a logger blocked opening a FIFO fails the test
        // instead of hanging it.
        auto session = std::async(std::launch::async, [&] {
            log.setEffectName(name);
            log.logMessage(LOG_INFO, "after the planted %s", c.what);
            log.flush();
        });
        if (session.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            // Release a writer stuck on the FIFO before failing.
            const int reader = open((fs::is_fifo(target) ? target : path).c_str(), O_RDONLY | O_NONBLOCK);
            // Opening the FIFO for reading lets the blocked writer's open return, so the thread
            // can finish before the failure is recorded.
            session.wait();
            if (reader >= 0) close(reader);
            ADD_FAILURE() << "starting the session blocked";
            continue;
        }

        EXPECT_EQ(log.getLogFilePath(), privateLog());
        const std::string text = readFile(privateLog());
        EXPECT_NE(text.find("Log file: " + privateLog() + "\n"), std::string::npos) << text;
        // The notice names the refused path, the reason, and the path used instead.
        EXPECT_NE(text.find("Log file " + path + " is not used (" + c.reason + "); this log is written to " +
                            privateLog() + "\n"),
                  std::string::npos)
            << text;
        EXPECT_NE(text.find("[INFO] after the planted"), std::string::npos);
        // Only this user may reach the folder and the file.
        struct stat info;
        ASSERT_EQ(stat(privateLog().c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u);
        ASSERT_EQ(stat(fs::path(privateLog()).parent_path().c_str(), &info), 0);
        // The fallback folder is reachable by its owner only.
        EXPECT_EQ(info.st_mode & 0777, 0700u);
        // What was planted is as it was.
        if (fs::is_regular_file(path)) {
            EXPECT_EQ(readFile(path), before);
        }
        if (fs::is_regular_file(target)) {
            EXPECT_EQ(readFile(target), "precious\n");
        }
        // Shutting down before the next case makes it start a new session.
        log.shutdown();
    }
}

TEST_F(LoggerTest, ConcurrentWritersNeverInterleaveLines) {
    log.setDebugLevel(LOG_DEBUG);
    log.setEffectName(name);
    std::atomic<bool> stop{false};
    // Level changes through the text form race with the writers for the whole run.
    std::thread levelChanger([&] {
        while (!stop) {
            log.setDebugLevel(std::string("debug"));
            log.setDebugLevel(std::string("INFO"));
        }
    });
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t) {
        writers.emplace_back([&, t] {
            // The " end" at the tail of every message shows up a line that was cut short or mixed
            // with another.
            for (int i = 0; i < 3000; ++i) log.logMessage(LOG_INFO, "writer %d line %d end", t, i);
        });
    }
    for (auto& writer : writers) writer.join();
    stop = true;
    levelChanger.join();
    log.flush();

    int written = 0;
    for (const auto& line : lines(readFile(path))) {
        if (line.rfind("[INFO] writer", 0) != 0) continue;
        EXPECT_EQ(line.substr(line.size() - 4), " end") << line;
        ++written;
    }
    // The level only switches between DEBUG and INFO, both of which pass INFO, so all 12000 lines
    // must appear.
    EXPECT_EQ(written, 4 * 3000);
}

TEST(LoggerExit, ThreadsMayLogWhileTheProcessExits) {
    // The fast style forks the child at EXPECT_EXIT, so the logger setup in the block runs only in
    // the child.
    GTEST_FLAG_SET(death_test_style, "fast");
    const std::string name = "ofxfw_logtest_exit_" + std::to_string(getpid());
    // Detached threads keep logging errors while exit runs static destructors; the child must
    // still end with code 0.
    EXPECT_EXIT(
        {
            Logger::getInstance().setDebugLevel(LOG_DEBUG);
            Logger::getInstance().setEffectName(name);
            for (int t = 0; t < 4; ++t) {
                std::thread([] {
                    for (;;) Logger::getInstance().logMessage(LOG_ERROR, "late %d", 1);
                }).detach();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    const std::string path = "/tmp/" + name + "_plugin_log.txt";
    // The destruction line shows the logger's destructor reached the file despite the threads
    // still logging.
    EXPECT_NE(readFile(path).find("=== Logger Destroyed ==="), std::string::npos);
    std::error_code ignored;
    fs::remove(path, ignored);
}

}  // namespace
