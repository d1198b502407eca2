/*
 * Builds the posix_spawn file actions and attributes that a caller hands to posix_spawn through
 * actions() and attributes(). The object owns both: the constructor initialises and fills them,
 * the destructor releases them, so it must outlive the spawn call that uses them.
 */
#include "core/ChildSpawnSetup.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace {

// A descriptor of 0 or more is duplicated onto target; a negative one gives target /dev/null
// opened write-only.
void routeOutput(posix_spawn_file_actions_t& actions, int fd, int target) {
    if (fd >= 0)
        posix_spawn_file_actions_adddup2(&actions, fd, target);
    else
        posix_spawn_file_actions_addopen(&actions, target, "/dev/null", O_WRONLY, 0);
}

}  // namespace

ChildSpawnSetup::ChildSpawnSetup(int outputFd, int errorFd) {
    posix_spawn_file_actions_init(&fileActions);
    posix_spawnattr_init(&attributesSet);
    posix_spawn_file_actions_addopen(&fileActions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // File actions run in order, so these duplications happen before closefrom below, and the
    // given descriptors survive as 1 and 2 even when their own numbers are 3 or higher.
    routeOutput(fileActions, outputFd, STDOUT_FILENO);
    routeOutput(fileActions, errorFd, STDERR_FILENO);
    // The host's own descriptors (its files, sockets, pipes to other
    // programs) are none of the child's business.
    posix_spawn_file_actions_addclosefrom_np(&fileActions, STDERR_FILENO + 1);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGCHLD);  // a host that ignores it must not pass that on
    sigaddset(&defaults, SIGTERM);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGHUP);
    sigset_t noMask;
    sigemptyset(&noMask);
    posix_spawnattr_setsigdefault(&attributesSet, &defaults);
    posix_spawnattr_setsigmask(&attributesSet, &noMask);
    posix_spawnattr_setpgroup(&attributesSet, 0);
    posix_spawnattr_setflags(&attributesSet, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
}

ChildSpawnSetup::~ChildSpawnSetup() {
    posix_spawn_file_actions_destroy(&fileActions);
    posix_spawnattr_destroy(&attributesSet);
}
