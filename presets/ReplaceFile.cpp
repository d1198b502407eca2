#include "presets/ReplaceFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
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

}  // namespace

bool replaceFileContents(const std::string& path, const std::string& bytes, std::string& error) {
    // The temporary file sits beside the target (rename only replaces
    // atomically within one file system) and starts with a '.' so that
    // listings of ".xml" files never show it.
    const size_t slash = path.find_last_of('/');
    const std::string directory = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string pattern = directory + "." + base + ".tmpXXXXXX";
    std::vector<char> temporary(pattern.begin(), pattern.end());
    temporary.push_back('\0');

    int fd = mkstemp(temporary.data());
    if (fd < 0) {
        error = systemError("cannot create a temporary file");
        return false;
    }
    auto fail = [&](const char* what) {
        error = systemError(what);
        if (fd >= 0) close(fd);
        unlink(temporary.data());
        return false;
    };
    if (fchmod(fd, 0644) != 0) return fail("cannot set the file mode");
    if (!writeAll(fd, bytes)) return fail("cannot write");
    if (fsync(fd) != 0) return fail("cannot flush to disk");
    int closing = fd;
    fd = -1;
    if (close(closing) != 0) return fail("cannot close");
    if (rename(temporary.data(), path.c_str()) != 0) return fail("cannot replace the file");
    return true;
}
