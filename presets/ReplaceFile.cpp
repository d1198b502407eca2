#include "presets/ReplaceFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

std::string systemError(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

bool writeAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// The bytes in a new temporary file beside path, flushed to disk and
// closed; its name in temporary. False, with nothing left behind, on any
// failure.
bool writeTemporaryBeside(const std::string& path, const std::string& bytes, mode_t mode, std::string& temporary,
                          std::string& error) {
    // The temporary file sits beside the target (rename only replaces
    // atomically within one file system) and starts with a '.' so that
    // listings of ".xml" files never show it.
    const size_t slash = path.find_last_of('/');
    const std::string directory = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::string pattern = directory + "." + base + ".tmpXXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');

    int fd = mkstemp(name.data());
    if (fd < 0) {
        error = systemError("cannot create a temporary file");
        return false;
    }
    auto fail = [&](const char* what) {
        error = systemError(what);
        if (fd >= 0) close(fd);
        unlink(name.data());
        return false;
    };
    if (fchmod(fd, mode) != 0) return fail("cannot set the file mode");
    if (!writeAll(fd, bytes)) return fail("cannot write");
    if (fsync(fd) != 0) return fail("cannot flush to disk");
    const int closing = fd;
    fd = -1;
    if (close(closing) != 0) return fail("cannot close");
    temporary = name.data();
    return true;
}

// The file the bytes must replace: path itself, or the file a symlink at
// path leads to.
bool replacementTarget(const std::string& path, std::string& target, std::string& error) {
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
        target = path;
        return true;
    }
    char* resolved = realpath(path.c_str(), nullptr);
    if (resolved == nullptr) {
        error = systemError("it is a symbolic link to a file that cannot be reached");
        return false;
    }
    target = resolved;
    std::free(resolved);
    if (stat(target.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        error = "it is a symbolic link to " + target + ", which is not a regular file";
        return false;
    }
    return true;
}

}  // namespace

bool replaceFileContents(const std::string& path, const std::string& bytes, std::string& error) {
    std::string target;
    if (!replacementTarget(path, target, error)) return false;
    struct stat existing {};
    const mode_t mode = stat(target.c_str(), &existing) == 0 ? (existing.st_mode & 07777) : 0644;
    std::string temporary;
    if (!writeTemporaryBeside(target, bytes, mode, temporary, error)) return false;
    if (rename(temporary.c_str(), target.c_str()) != 0) {
        error = systemError("cannot replace the file");
        unlink(temporary.c_str());
        return false;
    }
    return true;
}

CreateOutcome createFileContents(const std::string& path, const std::string& bytes, std::string& error) {
    std::string temporary;
    if (!writeTemporaryBeside(path, bytes, 0644, temporary, error)) return CreateOutcome::Failed;
    // A second name for the complete file: link never replaces an entry. A
    // file system without hard links gets a rename that may not replace.
    int placed = link(temporary.c_str(), path.c_str());
    bool moved = false;
    if (placed != 0 && (errno == EPERM || errno == EOPNOTSUPP || errno == EMLINK)) {
        placed = renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE);
        moved = placed == 0;
    }
    const int placeError = errno;
    if (!moved) unlink(temporary.c_str());
    if (placed == 0) return CreateOutcome::Created;
    errno = placeError;
    if (placeError == EEXIST) return CreateOutcome::AlreadyThere;
    error = systemError("cannot create the file");
    return CreateOutcome::Failed;
}
