#include "audio/ChildProcess.h"

#include "core/ChildSpawnSetup.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

extern char** environ;

namespace {

constexpr int POLL_INTERVAL_MS = 50;
// After the program has ended, how long its output pipe may stay open (held
// by something it started) before the group is stopped.
constexpr int EXITED_DRAIN_MS = 1000;

using Clock = std::chrono::steady_clock;

int64_t msSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// True once the child has ended. It is left a zombie (not reaped), so its
// pid, and with it the group id, cannot be given to another process while
// the group is still being signalled.
bool hasEnded(pid_t pid) {
    siginfo_t info{};
    for (;;) {
        if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0) return info.si_pid == pid;
        if (errno == EINTR) continue;
        // ECHILD: a host that ignores SIGCHLD has children reaped at once;
        // then only the process's existence tells (and its status is lost).
        return kill(pid, 0) != 0;
    }
}

// Raw status of a child whose status was lost (never a real wait status:
// neither exited nor signalled).
constexpr int LOST_STATUS = -1;

// Stops what is left of the group, then reaps the leader; the raw status, or
// LOST_STATUS when someone else (a host that ignores SIGCHLD) reaped it.
int reap(pid_t pid) {
    kill(-pid, SIGKILL);
    int status = 0;
    for (;;) {
        if (waitpid(pid, &status, 0) == pid) return status;
        if (errno != EINTR) return LOST_STATUS;
    }
}

// Splits incoming bytes into lines, cutting long ones.
class LineSplitter {
  public:
    LineSplitter(size_t maxLine, const std::function<void(const std::string&)>& onLine)
        : maxLine(maxLine), onLine(onLine) {}

    void feed(const char* data, size_t n) {
        for (size_t i = 0; i < n; ++i) {
            const char c = data[i];
            if (c == '\n') {
                emit();
                continue;
            }
            if (line.size() < maxLine)
                line.push_back(c);
            else
                cut = true;
        }
    }
    void finish() {
        if (!line.empty() || cut) emit();
    }

  private:
    void emit() {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (onLine) onLine(line);
        line.clear();
        cut = false;
    }

    size_t maxLine;
    const std::function<void(const std::string&)>& onLine;
    std::string line;
    bool cut = false;
};

}  // namespace

bool spawnChild(const std::vector<std::string>& argv, ChildProcess& child, std::string& errorOut, ChildErrors errors) {
    child = ChildProcess{};
    if (argv.empty() || argv[0].empty()) {
        errorOut = "no program to run";
        return false;
    }
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) {
        errorOut = std::string("pipe failed: ") + std::strerror(errno);
        return false;
    }
    int err[2] = {-1, -1};
    if (errors == ChildErrors::Apart && pipe2(err, O_CLOEXEC) != 0) {
        errorOut = std::string("pipe failed: ") + std::strerror(errno);
        close(out[0]);
        close(out[1]);
        return false;
    }
    ChildSpawnSetup setup(out[1], errors == ChildErrors::Apart ? err[1] : out[1]);

    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    pid_t pid = -1;
    const int rc = posix_spawn(&pid, argv[0].c_str(), setup.actions(), setup.attributes(), args.data(), environ);
    close(out[1]);
    if (err[1] >= 0) close(err[1]);
    if (rc != 0) {
        close(out[0]);
        if (err[0] >= 0) close(err[0]);
        errorOut = "cannot start " + argv[0] + ": " + std::strerror(rc);
        return false;
    }
    child.pid = pid;
    child.outputFd = out[0];
    child.errorFd = err[0];
    return true;
}

int stopChildGroup(pid_t pid, int32_t graceMs) {
    if (pid <= 0) return 0;
    kill(-pid, SIGTERM);
    const auto start = Clock::now();
    while (!hasEnded(pid) && msSince(start) < graceMs) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return reap(pid);
}

ChildRun readChildOutput(ChildProcess& child, const ChildOutputLimits& limits, const ChildLineHandler& onLine,
                         const std::atomic<bool>& cancel, const ChildLineHandler& onErrorLine) {
    ChildRun run;
    LineSplitter outLines(limits.maxLineBytes, onLine);
    LineSplitter errLines(limits.maxLineBytes, onErrorLine);
    bool ended = false;
    const Clock::time_point started = Clock::now();
    Clock::time_point endedAt{};
    const auto pastDeadline = [&] { return limits.deadlineMs > 0 && msSince(started) > limits.deadlineMs; };
    char buffer[4096];
    // The pipes still open: output first, then errors when apart.
    int fds[2] = {child.outputFd, child.errorFd};
    LineSplitter* splitters[2] = {&outLines, &errLines};

    for (;;) {
        if (cancel.load()) {
            run.end = ChildEnd::Cancelled;
            break;
        }
        if (pastDeadline()) {
            run.end = ChildEnd::TimedOut;
            break;
        }
        if (!ended && hasEnded(child.pid)) {
            ended = true;
            endedAt = Clock::now();
        }
        if (ended && msSince(endedAt) > EXITED_DRAIN_MS) break;  // pipe held open by a leftover process
        if (fds[0] < 0 && fds[1] < 0) break;                     // end of output

        pollfd pfds[2];
        nfds_t count = 0;
        int which[2];
        for (int k = 0; k < 2; ++k)
            if (fds[k] >= 0) {
                pfds[count] = pollfd{fds[k], POLLIN, 0};
                which[count++] = k;
            }
        const int pr = poll(pfds, count, POLL_INTERVAL_MS);
        if (pr < 0 && errno == EINTR) continue;
        if (pr < 0) break;
        bool tooLarge = false;
        for (nfds_t i = 0; i < count && pr > 0 && !tooLarge; ++i) {
            if (pfds[i].revents == 0) continue;
            const int k = which[i];
            const ssize_t n = read(fds[k], buffer, sizeof(buffer));
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            if (n <= 0) {  // this pipe has ended
                if (k == 1) close(fds[k]);
                fds[k] = -1;
                continue;
            }
            run.bytesRead += static_cast<size_t>(n);
            if (run.bytesRead > limits.maxTotalBytes) {
                tooLarge = true;
                break;
            }
            splitters[k]->feed(buffer, static_cast<size_t>(n));
        }
        if (tooLarge) {
            run.end = ChildEnd::OutputTooLarge;
            break;
        }
    }
    outLines.finish();
    errLines.finish();
    close(child.outputFd);
    child.outputFd = -1;
    if (fds[1] >= 0) close(fds[1]);
    child.errorFd = -1;

    if (run.end == ChildEnd::Exited && !ended) {
        // Output closed, but the program may still be working: wait for it
        // to end, for a cancel or for the deadline.
        while (!(ended = hasEnded(child.pid)) && !cancel.load() && !pastDeadline())
            std::this_thread::sleep_for(std::chrono::milliseconds(POLL_INTERVAL_MS));
        if (!ended) run.end = cancel.load() ? ChildEnd::Cancelled : ChildEnd::TimedOut;
    }
    run.waitStatus = ended ? reap(child.pid) : stopChildGroup(child.pid, limits.terminateGraceMs);
    if (run.end == ChildEnd::Exited) {
        if (run.waitStatus == LOST_STATUS) {
            run.end = ChildEnd::StatusUnknown;
            run.exitStatus = -1;
        } else if (WIFEXITED(run.waitStatus)) {
            run.exitStatus = WEXITSTATUS(run.waitStatus);
        } else {
            run.end = ChildEnd::Signalled;
            run.exitStatus = -1;
        }
    }
    child.pid = -1;
    return run;
}

std::string findOnPath(const std::string& name, const char* pathValue) {
    if (name.empty() || name.find('/') != std::string::npos || pathValue == nullptr) return {};
    const std::string path(pathValue);
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find(':', start);
        if (end == std::string::npos) end = path.size();
        const std::string folder = path.substr(start, end - start);
        if (!folder.empty()) {
            const std::string candidate = folder + "/" + name;
            struct stat st {};
            if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(candidate.c_str(), X_OK) == 0)
                return candidate;
        }
        start = end + 1;
    }
    return {};
}
