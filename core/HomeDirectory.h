#pragma once
// The user's home directory, for per-user files. HOME wins when it is set
// and not empty; otherwise the password database's entry of the real user.
// There is deliberately no shared fallback such as /tmp: another user could
// create that folder first.

#include <string>

// The password database's home directory of getuid(); empty when none.
std::string passwordDatabaseHome();

// HOME, or passwordDatabaseHome() when HOME is unset or empty.
std::string currentHomeDirectory();
