/*
 * Starts, waits for and stops child processes with fork and execv. startChild builds argv in the
 * parent; the child moves the requested descriptors to 0..n-1, closes the rest, resets its signal
 * mask and SIGPIPE, and execs, exiting with 127 on any failure. waitChild polls waitpid until a
 * deadline, and stopChild escalates from the given signal to SIGKILL. makePipe makes close-on-exec
 * pipes, so only descriptors passed in fds reach a child.
 */
#include "host/serve/ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

namespace ofxhost::serve {

namespace {

// Closes every descriptor from first on, after fork (no allocation).
void closeFrom(int first) {
#ifdef SYS_close_range
    // close_range closes everything from first up in one call; when it is missing or fails, the
    // loop below is used.
    if (syscall(SYS_close_range, first, ~0U, 0) == 0) return;
#endif
    // The loop is capped at 65536 when the limit is unknown or larger.
    long top = sysconf(_SC_OPEN_MAX);
    if (top < 0 || top > 65536) top = 65536;
    for (int fd = first; fd < top; ++fd) close(fd);
}

// In the child between fork and exec: only async-signal-safe calls.
[[noreturn]] void becomeChild(const ChildLaunch& launch, char* const* argv, pid_t parent) {
    const int n = static_cast<int>(launch.fds.size());
    // Above the target range first, so that no move overwrites a source.
    int moved[16];
    // Copies go to numbers at or above n first: with fds {1, 0}, dup2 of 1 onto 0 would lose the
    // source of slot 1. A -1 entry gets /dev/null.
    for (int i = 0; i < n && i < 16; ++i) {
        const int src = launch.fds[i] >= 0 ? launch.fds[i] : open("/dev/null", O_RDWR);
        moved[i] = src >= 0 ? fcntl(src, F_DUPFD, n) : -1;
        if (moved[i] < 0) _exit(127);
    }
    for (int i = 0; i < n && i < 16; ++i)
        if (dup2(moved[i], i) < 0) _exit(127);
    // This also closes the temporary copies made above n.
    closeFrom(n);

    sigset_t none;
    sigemptyset(&none);
    // Signal mask and ignored dispositions survive exec, so both are reset for the new program.
    sigprocmask(SIG_SETMASK, &none, nullptr);
    signal(SIGPIPE, SIG_DFL);
    if (launch.ownProcessGroup) setpgid(0, 0);
    if (launch.dieWithParent) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The parent may have died before prctl took effect; getppid then differs and the child
        // quits.
        if (getppid() != parent) _exit(127);
    }
    // execv takes the path as given, with no PATH search.
    execv(argv[0], argv);
    _exit(127);
}

}  // namespace

pid_t startChild(const ChildLaunch& launch, std::string& error) {
    // The limit matches the 16 slots of moved in the child.
    if (launch.fds.size() > 16) return error = "too many descriptors for a child", -1;
    std::vector<std::string> text = {launch.program};
    text.insert(text.end(), launch.args.begin(), launch.args.end());
    std::vector<char*> argv;
    // argv points into text, which stays alive through fork.
    for (std::string& a : text) argv.push_back(a.data());
    argv.push_back(nullptr);
    // Checked in the parent so a missing program is reported as an error rather than as exit 127.
    if (access(launch.program.c_str(), X_OK) != 0)
        return error = "cannot run " + launch.program + ": " + std::strerror(errno), -1;

    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid < 0) return error = std::string("cannot start a process: ") + std::strerror(errno), -1;
    if (pid == 0) becomeChild(launch, argv.data(), parent);
    // Also from the parent, so that a signal sent right away reaches the group.
    if (launch.ownProcessGroup) setpgid(pid, pid);
    return pid;
}

std::string describeEnd(const ChildEnd& end) {
    // Gives text such as "exit code 3" or "signal 15 (...)" with the system's signal name.
    if (end.exited) return "exit code " + std::to_string(end.code);
    const char* name = strsignal(end.signal);
    return "signal " + std::to_string(end.signal) + " (" + (name ? name : "unknown") + ")";
}

// A timeout of 0 makes one non-blocking check; otherwise it polls every 5 ms.
bool waitChild(pid_t pid, int timeoutMs, ChildEnd& end) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        int status = 0;
        const pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) {
            end.exited = WIFEXITED(status);
            end.code = end.exited ? WEXITSTATUS(status) : 0;
            end.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
            return true;
        }
        // A waitpid result of 0 means still running; EINTR retries.
        if (r < 0 && errno != EINTR) {
            // Not our child (already reaped): treat it as gone.
            end = ChildEnd{true, 0, 0};
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

ChildEnd stopChild(pid_t pid, int sig, int graceMs, bool group) {
    ChildEnd end;
    // A child that already ended gets no signal.
    if (waitChild(pid, 0, end)) return end;
    kill(group ? -pid : pid, sig);
    if (waitChild(pid, graceMs, end)) return end;
    kill(group ? -pid : pid, SIGKILL);
    // After SIGKILL it waits up to 60 seconds for the child to be reaped.
    waitChild(pid, 60000, end);
    return end;
}

bool makePipe(int& readEnd, int& writeEnd, std::string& error) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return error = std::string("cannot make a pipe: ") + std::strerror(errno), false;
    readEnd = fds[0];
    writeEnd = fds[1];
    return true;
}

}  // namespace ofxhost::serve
