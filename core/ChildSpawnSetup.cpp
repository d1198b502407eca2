#include "core/ChildSpawnSetup.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

ChildSpawnSetup::ChildSpawnSetup(int outputFd) {
    posix_spawn_file_actions_init(&fileActions);
    posix_spawnattr_init(&attributesSet);
    posix_spawn_file_actions_addopen(&fileActions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (outputFd >= 0) {
        posix_spawn_file_actions_adddup2(&fileActions, outputFd, STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&fileActions, outputFd, STDERR_FILENO);
    } else {
        posix_spawn_file_actions_addopen(&fileActions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&fileActions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    }
    sigset_t defaults;
    sigemptyset(&defaults);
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
