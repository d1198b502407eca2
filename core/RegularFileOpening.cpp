/*
 * Opens a path read-only without blocking and keeps the descriptor, with its size, only when fstat
 * finds a regular file. Moving a record hands the descriptor over, so only one record closes it.
 */
#include "core/RegularFileOpening.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

RegularFile::RegularFile(RegularFile&& other) noexcept
    : fd(std::exchange(other.fd, -1)), size(other.size), failure(other.failure), error(other.error) {}

RegularFile::~RegularFile() {
    if (fd >= 0) close(fd);
}

RegularFile openRegularFileForReading(const std::string& path) {
    RegularFile file;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        file.failure = RegularFileOpenFailure::CannotOpen;
        file.error = errno;
        return file;
    }
    struct stat info {};
    // Checking the open descriptor tests the very file that was opened.
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        file.failure = RegularFileOpenFailure::NotRegularFile;
        return file;
    }
    file.fd = fd;
    file.size = info.st_size;
    return file;
}
