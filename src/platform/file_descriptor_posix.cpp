// The POSIX side of reading files through descriptors.
#if !defined(_WIN32)

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "file_descriptor.h"

namespace quarl_detail {

namespace {

// Anything but a regular file or directory, such as a FIFO or device, keeps the default kind
// `other` and size 0.
FileStatus status_of(const struct stat& info) {
    FileStatus status;
    if (S_ISREG(info.st_mode)) {
        status.kind = FileStatus::Kind::regular;
        status.size = static_cast<std::uintmax_t>(info.st_size);
    } else if (S_ISDIR(info.st_mode)) {
        status.kind = FileStatus::Kind::directory;
    }
    return status;
}

}  // namespace

int open_for_reading(const std::filesystem::path& path, bool nonblocking) {
    // O_CLOEXEC keeps the descriptor from programs started by exec, and O_NOCTTY keeps a terminal
    // opened here from becoming the controlling one.
    return ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | (nonblocking ? O_NONBLOCK : 0));
}

void close_descriptor(int fd) {
    if (fd >= 0) {
        ::close(fd);
    }
}

// A read that a signal interrupts before any byte arrives is repeated; a short read is returned as
// it is, so callers must loop until 0.
long long read_some(int fd, char* into, std::size_t size) {
    ssize_t got;
    do {
        got = ::read(fd, into, size);
    } while (got < 0 && errno == EINTR);
    return got;
}

bool descriptor_status(int fd, FileStatus& status) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        return false;
    }
    // Assigned only on success: after a false return `status` still holds what the caller put
    // there.
    status = status_of(info);
    return true;
}

bool path_status(const std::filesystem::path& path, FileStatus& status) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return false;
    }
    status = status_of(info);
    return true;
}

bool is_terminal(int fd) { return ::isatty(fd) != 0; }

void use_binary_standard_streams() {}

}  // namespace quarl_detail

#endif
