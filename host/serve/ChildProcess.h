// Child processes the server starts (the plug-in worker, the build watcher):
// started with fork and exec, no shell, with only the descriptors they are
// handed; ended and reaped by their id.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace ofxhost::serve {

struct ChildLaunch {
    std::string program;            // a path, run as it is (no PATH search)
    std::vector<std::string> args;  // after the program's name
    // Descriptors the child gets at 0, 1, 2, 3, 4 … (-1: /dev/null). Every
    // other descriptor of the server is closed in the child.
    std::vector<int> fds;
    bool ownProcessGroup = false;  // so that the whole group can be ended
    bool dieWithParent = true;     // killed when the server goes away
};

// The child's id, or -1 with error.
pid_t startChild(const ChildLaunch& launch, std::string& error);

// How a child ended: its exit code, or the signal that killed it.
struct ChildEnd {
    bool exited = false;
    int code = 0;    // when exited
    int signal = 0;  // when killed by a signal
};
// "signal 11 (Segmentation fault)" or "exit code 3".
std::string describeEnd(const ChildEnd& end);

// Waits at most timeoutMs for the child to end (0: only looks); true with
// how it ended once it has, and then it is reaped.
bool waitChild(pid_t pid, int timeoutMs, ChildEnd& end);

// Sends sig (to the whole group when the child leads one), waits up to
// graceMs, then kills it outright; reaps it.
ChildEnd stopChild(pid_t pid, int sig, int graceMs, bool group);

// A pipe whose ends are closed on exec (the child gets its end through
// ChildLaunch::fds). False with error.
bool makePipe(int& readEnd, int& writeEnd, std::string& error);

}  // namespace ofxhost::serve
