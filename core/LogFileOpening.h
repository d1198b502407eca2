#pragma once
// Opening the log file safely. The log's name under /tmp/ is fixed, so any
// local user can create something there first: a FIFO (an open for writing
// would block the host at load), a symlink, a hard link to another file, or
// a file of their own that they can read. The log is only ever written to a
// regular file that this user owns and that has no other name; otherwise it
// goes to a folder only this user can reach.

#include <cstdio>
#include <string>

// Opens path for a new session, truncated, mode 0600. Never follows a
// symlink and never blocks. Null, with the reason in reason, unless the file
// is a regular file owned by the effective user with exactly one link.
std::FILE* openOwnLogFile(const std::string& path, std::string& reason);

// A folder for this user's log files, created (mode 0700) when missing:
// $XDG_RUNTIME_DIR/corvanestudio/logs when that runtime folder is set and
// private to the user, else <home>/.cache/corvanestudio/logs. Empty when
// neither can be made or one of them is not the user's own.
std::string privateLogDirectory();
