/*
 * Runs the watch script as a child in its own process group, with its stdout and stderr on a pipe
 * read line by line on a thread. Lines starting with "== " are build status: a failure posts the
 * collected log through the plug-in supervisor, a finished build reloads the plug-in only when the
 * binary's stamp changed, and other status lines start a fresh log. Those calls come from the
 * reader thread. stop, also run by the destructor, ends the process group so the reader sees end
 * of file and can be joined.
 */
#include "host/serve/BuildWatcher.h"

#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "host/Bundle.h"
#include "host/serve/ChildProcess.h"

namespace ofxhost::serve {

namespace {

namespace fs = std::filesystem;

// A failed build's messages shown on the page: its last lines.
constexpr size_t kMaxBuildLog = 4000;

// An empty path is refused before access is asked.
bool isExecutable(const std::string& path) { return !path.empty() && access(path.c_str(), X_OK) == 0; }

}  // namespace

std::string findWatchScript(const std::string& ofxhost) {
    // A set OFXHOST_WATCH wins even when it is not executable: the result is then empty, with no
    // fallback.
    if (const char* env = std::getenv("OFXHOST_WATCH")) return isExecutable(env) ? env : "";
    const std::string beside = (fs::path(ofxhost).parent_path() / "ofxhost-watch").string();
    if (isExecutable(beside)) return beside;
#ifdef OFXHOST_WATCH_SCRIPT
    if (isExecutable(OFXHOST_WATCH_SCRIPT)) return OFXHOST_WATCH_SCRIPT;
#endif
    return "";
}

std::string buildFolderOf(const std::string& path) {
    std::error_code ec;
    // Walks up from the absolute path, stopping at the root, where parent_path returns the same
    // path; error codes keep filesystem errors from throwing.
    for (fs::path p = fs::absolute(path, ec); !p.empty(); p = p.parent_path()) {
        if (fs::exists(p / "CMakeCache.txt", ec)) return p.string();
        if (p == p.parent_path()) break;
    }
    return "";
}

std::string BuildWatcher::binaryStamp() const {
    std::string error;
    const std::vector<std::string> binaries = findPluginBinaries(bundle_, error);
    struct stat st {};
    // Inode, size and modification time to the nanosecond, such as "12:3456:7.8"; empty when no
    // binary is found or stat fails.
    if (binaries.empty() || stat(binaries.front().c_str(), &st) != 0) return "";
    return std::to_string(st.st_ino) + ":" + std::to_string(st.st_size) + ":" + std::to_string(st.st_mtim.tv_sec) +
           "." + std::to_string(st.st_mtim.tv_nsec);
}

bool BuildWatcher::start(const ServeOptions& options, const std::string& ofxhost, std::string& error) {
    bundle_ = options.bundle;
    // Taken before the script runs, so the first build is compared with the binary as it was.
    stamp_ = binaryStamp();
    const std::string script = findWatchScript(ofxhost);
    if (script.empty()) return error = "--watch needs ofxhost-watch beside ofxhost (or set OFXHOST_WATCH)", false;
    const std::string build = options.buildDir.empty() ? buildFolderOf(options.bundle) : options.buildDir;
    if (build.empty())
        return error = "--watch: no configured build folder holds " + options.bundle + "; name it with --build", false;
    ChildLaunch launch;
    launch.program = script;
    // Each folder gets its own pair: watching src and include gives "--watch src --watch include
    // --build B --build-only".
    for (const std::string& dir : options.watch) launch.args.insert(launch.args.end(), {"--watch", dir});
    launch.args.insert(launch.args.end(), {"--build", build});
    if (!options.target.empty()) launch.args.insert(launch.args.end(), {"--target", options.target});
    launch.args.push_back("--build-only");
    int readEnd = -1, writeEnd = -1;
    if (!makePipe(readEnd, writeEnd, error)) return false;
    // Standard input becomes /dev/null; stdout and stderr share the pipe.
    launch.fds = {-1, writeEnd, writeEnd};
    launch.ownProcessGroup = true;
    pid_ = startChild(launch, error);
    // The parent's write end is closed whatever happened, so the reader sees end of file once the
    // child's copies close.
    close(writeEnd);
    if (pid_ <= 0) {
        close(readEnd);
        return false;
    }
    outputFd_ = readEnd;
    reader_ = std::thread([this] { readLines(); });
    return true;
}

void BuildWatcher::stop() {
    if (pid_ > 0) {
        // The whole group: the script and the build it may be running.
        stopChild(pid_, SIGTERM, 2000, true);
        pid_ = -1;
    }
    // Joined only after the group is stopped, since the reader returns only at end of file or on a
    // read error.
    if (reader_.joinable()) reader_.join();
    if (outputFd_ >= 0) close(outputFd_);
    outputFd_ = -1;
}

void BuildWatcher::readLines() {
    std::string pending;
    char chunk[4096];
    for (;;) {
        const ssize_t n = read(outputFd_, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        pending.append(chunk, static_cast<size_t>(n));
        // One chunk may hold several lines or part of one; the unfinished tail waits in pending
        // for the next read.
        for (size_t end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
            onLine(pending.substr(0, end));
            pending.erase(0, end + 1);
        }
    }
}

void BuildWatcher::onLine(const std::string& line) {
    std::cerr << "ofxhost serve: " << line << std::endl;
    if (line.rfind("== ", 0) != 0) {
        buildLog_ += line + "\n";
        // The log is trimmed to its last 4000 bytes only when it passes 8000, so trimming is rare.
        if (buildLog_.size() > 2 * kMaxBuildLog) buildLog_.erase(0, buildLog_.size() - kMaxBuildLog);
        return;
    }
    if (line.find("build failed") != std::string::npos) {
        const std::string log =
            buildLog_.size() > kMaxBuildLog ? "…" + buildLog_.substr(buildLog_.size() - kMaxBuildLog) : buildLog_;
        plugin_.post("error", "The build failed:\n" + log);
    } else if (line.rfind("== built in", 0) == 0) {
        const std::string stamp = binaryStamp();
        // A build that left the binary unchanged, or an unreadable binary, causes no reload.
        if (!stamp.empty() && stamp != stamp_) {
            stamp_ = stamp;
            plugin_.reload();
        }
    } else {
        // Any other status line is taken as the start of a build.
        buildLog_.clear();  // a new build starts
    }
}

}  // namespace ofxhost::serve
