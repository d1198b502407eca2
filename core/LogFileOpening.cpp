#include "core/LogFileOpening.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "core/HomeDirectory.h"

namespace {

std::string openFailure(int error) {
    switch (error) {
        case ELOOP:
            return "it is a symbolic link";
        case ENXIO:
            return "it is a FIFO or a device";
        default:
            return std::strerror(error);
    }
}

// Why the open file may not carry the log, or empty when it may.
std::string unusableBecause(int fd) {
    struct stat info {};
    if (fstat(fd, &info) != 0) return std::strerror(errno);
    if (!S_ISREG(info.st_mode)) return "it is not a regular file";
    if (info.st_uid != geteuid()) return "it belongs to another user (uid " + std::to_string(info.st_uid) + ")";
    if (info.st_nlink != 1) return "it has " + std::to_string(info.st_nlink) + " names (hard links)";
    return {};
}

// A folder that exists afterwards, is no symlink, belongs to this user and
// only this user can enter.
bool ownPrivateFolder(const std::string& path) {
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != geteuid()) return false;
    return (info.st_mode & 077) == 0 || chmod(path.c_str(), 0700) == 0;
}

// A folder owned by this user (or root) that not everyone may write: a safe
// place to create ours in.
bool trustedParent(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
    if (info.st_uid != geteuid() && info.st_uid != 0) return false;
    return (info.st_mode & S_IWOTH) == 0;
}

std::string logsUnder(const std::string& base) {
    if (base.empty() || base[0] != '/' || !trustedParent(base)) return {};
    const std::string vendor = base + "/corvanestudio";
    const std::string logs = vendor + "/logs";
    if (!ownPrivateFolder(vendor) || !ownPrivateFolder(logs)) return {};
    return logs;
}

}  // namespace

std::FILE* openOwnLogFile(const std::string& path, std::string& reason) {
    // Non-blocking: a FIFO without a reader fails at once instead of
    // waiting for one. No O_TRUNC: nothing is cut before the checks pass.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
    if (fd < 0) {
        reason = openFailure(errno);
        return nullptr;
    }
    reason = unusableBecause(fd);
    if (reason.empty() && (ftruncate(fd, 0) != 0 || fchmod(fd, 0600) != 0)) reason = std::strerror(errno);
    const int flags = reason.empty() ? fcntl(fd, F_GETFL) : -1;
    if (reason.empty() && (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)) reason = std::strerror(errno);
    std::FILE* stream = reason.empty() ? ::fdopen(fd, "w") : nullptr;
    if (stream == nullptr) {
        if (reason.empty()) reason = std::strerror(errno);
        ::close(fd);
    }
    return stream;
}

std::string privateLogDirectory() {
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR")) {
        struct stat info {};
        // The runtime folder is the user's own and private by definition;
        // one that is not is not used.
        if (runtime[0] == '/' && stat(runtime, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == geteuid() &&
            (info.st_mode & 077) == 0) {
            const std::string logs = logsUnder(runtime);
            if (!logs.empty()) return logs;
        }
    }
    const std::string home = currentHomeDirectory();
    if (home.empty()) return {};
    const std::string cache = home + "/.cache";
    if (mkdir(cache.c_str(), 0700) != 0 && errno != EEXIST) return {};
    return logsUnder(cache);
}
