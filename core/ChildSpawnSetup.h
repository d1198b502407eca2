#pragma once
// The posix_spawn settings of every child program the framework starts (the
// audio analysis tool, the file dialog, the browser opener): standard input
// from /dev/null, standard output and error into given descriptors or
// /dev/null, no other descriptor of the host (whatever the host left open
// without close-on-exec stays behind), default handling of the signals a
// host may have changed, an empty signal mask, and a process group of its
// own (group id = its pid), so that the child and whatever it starts can be
// stopped together.

#include <spawn.h>

class ChildSpawnSetup {
  public:
    // outputFd >= 0: the child's stdout and stderr; -1: /dev/null.
    explicit ChildSpawnSetup(int outputFd) : ChildSpawnSetup(outputFd, outputFd) {}
    // The same for stdout and stderr apart.
    ChildSpawnSetup(int outputFd, int errorFd);
    ~ChildSpawnSetup();

    ChildSpawnSetup(const ChildSpawnSetup&) = delete;
    ChildSpawnSetup& operator=(const ChildSpawnSetup&) = delete;

    const posix_spawn_file_actions_t* actions() const { return &fileActions; }
    const posix_spawnattr_t* attributes() const { return &attributesSet; }

  private:
    posix_spawn_file_actions_t fileActions;
    posix_spawnattr_t attributesSet;
};
