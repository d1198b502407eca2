#pragma once
// Running an outside program without a shell: the argument vector goes to
// posix_spawn unchanged, so every argument (a file name with blanks, quotes
// or "$(...)" included) reaches the program as one literal string. Standard
// output and standard error arrive on one pipe, or on two when the caller
// must tell them apart; standard input is /dev/null; no other descriptor of
// the host is passed on. The child leads a process group of its own, so
// stopping it also stops whatever it started.
//
//   ChildProcess child;
//   if (!spawnChild({"/usr/bin/tool", "--input", path}, child, error)) ...
//   ChildOutputLimits limits;
//   ChildRun run = readChildOutput(child, limits, [&](const std::string& line) {...}, cancelFlag);
//
// Nothing here throws.

#include <sys/types.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct ChildProcess {
    pid_t pid = -1;     // also the process group id
    int outputFd = -1;  // read end of the output pipe
    int errorFd = -1;   // read end of the error pipe when apart, else -1
};

enum class ChildErrors {
    Merged,  // standard error goes into the output pipe
    Apart,   // standard error has a pipe of its own
};

struct ChildOutputLimits {
    // The run is stopped once the program has written more than this.
    size_t maxTotalBytes = 4u * 1024 * 1024;
    // A longer line is cut here; the rest of it is dropped.
    size_t maxLineBytes = 4096;
    // After SIGTERM to the group, how long to wait before SIGKILL.
    int32_t terminateGraceMs = 2000;
    // How long the program may run before it is stopped; 0: no limit.
    int64_t deadlineMs = 0;
};

enum class ChildEnd {
    Exited,          // the program ended by itself; exitStatus is its status
    Signalled,       // killed by a signal it did not get from us
    Cancelled,       // the cancel flag was raised and the program was stopped
    OutputTooLarge,  // it wrote more than maxTotalBytes and was stopped
    TimedOut,        // it ran past deadlineMs and was stopped
    StatusUnknown,   // it ended, but its status was lost (a host that ignores
                     // SIGCHLD has ended children reaped at once): no success
};

struct ChildRun {
    ChildEnd end = ChildEnd::Exited;
    int exitStatus = 0;  // exit code when end is Exited
    int waitStatus = 0;  // the raw status from waitpid
    size_t bytesRead = 0;
};

// Starts argv[0] (a path; PATH is not searched) with argv. False with a
// message when the argument vector is empty or the spawn fails.
bool spawnChild(const std::vector<std::string>& argv, ChildProcess& child, std::string& errorOut,
                ChildErrors errors = ChildErrors::Merged);

using ChildLineHandler = std::function<void(const std::string&)>;

// Reads the child's output line by line until it ends, calling onLine for
// every line of the output pipe and onErrorLine (when given) for every line
// of the error pipe (without its line end; a cut line arrives once, cut),
// then waits for the child to end. Stops the child's group when cancel
// becomes true, the output (both pipes together) grows beyond the limit or
// the deadline passes. Closes the pipes; the child is reaped in every case,
// and what it left running in its group is stopped.
ChildRun readChildOutput(ChildProcess& child, const ChildOutputLimits& limits, const ChildLineHandler& onLine,
                         const std::atomic<bool>& cancel, const ChildLineHandler& onErrorLine = {});

// SIGTERM to the child's group, SIGKILL after the grace period when it is
// still there, then reaps it. Returns the raw wait status, or -1 when it
// was lost.
int stopChildGroup(pid_t pid, int32_t graceMs);

// The first executable file called name in the folders of the PATH value;
// empty when there is none. Names with a slash are not looked up.
std::string findOnPath(const std::string& name, const char* pathValue);
