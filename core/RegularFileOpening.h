#pragma once
// Opening a file to read when anything may stand at its path: a FIFO or a
// device there (or a symlink to one) must never stall the host, so the open
// does not block and only a regular file is kept.

#include <sys/types.h>

#include <string>

enum class RegularFileOpenFailure { None, CannotOpen, NotRegularFile };

// An open regular file, closed when the record goes. When failure is not
// None, fd is -1 and error holds the open's errno (CannotOpen).
struct RegularFile {
    int fd = -1;
    off_t size = 0;
    RegularFileOpenFailure failure = RegularFileOpenFailure::None;
    int error = 0;

    RegularFile() = default;
    RegularFile(RegularFile&& other) noexcept;
    RegularFile& operator=(RegularFile&&) = delete;
    ~RegularFile();
};

// Opens path read-only, without blocking and without becoming the
// process's controlling terminal, and keeps it only when fstat says it is a
// regular file (a symlink to one is followed).
RegularFile openRegularFileForReading(const std::string& path);
