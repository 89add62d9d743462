/*
 * Replaces a file by filling a temporary one beside it and renaming that over the target as the
 * last step. Until the rename the target is untouched, and each failure after the temporary exists
 * removes it before throwing.
 */
#include "atomic_write.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "quarl/error.h"

namespace quarl_detail {

namespace {

[[noreturn]] void fail(const std::filesystem::path& path, const char* what, int error) {
    throw quarl::Error("cannot write '" + path.string() + "': " + what + ": " + std::strerror(error));
}

}  // namespace

void write_file_atomically(const std::filesystem::path& path, std::string_view text) {
    std::filesystem::path directory = path.parent_path();
    // Same directory as the target, because rename cannot cross file systems: "out/a" gives
    // "out/.a.XXXXXX", and mkstemp fills in the X's.
    std::string temporary =
        (directory.empty() ? std::filesystem::path(".") : directory).string() + "/." + path.filename().string() + ".XXXXXX";
    int fd = ::mkstemp(temporary.data());
    if (fd < 0) {
        fail(path, "cannot create a temporary file", errno);
    }
    auto abandon = [&](const char* what) {
        // Saved first, since close and unlink may overwrite errno.
        int error = errno;
        ::close(fd);
        ::unlink(temporary.c_str());
        fail(path, what, error);
    };
    // A new file gets the permissions an ordinary create would give it.
    struct stat existing {};
    mode_t mode;
    if (::stat(path.c_str(), &existing) == 0) {
        mode = existing.st_mode & 07777;
    } else {
        // The mask can be read only by setting it, so it is put back at once; with 022 a new file
        // gets 0644.
        mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    const char* p = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        ssize_t written = ::write(fd, p, left);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            abandon("write failed");
        }
        // write may take only part of the text, so the rest is offered again.
        p += written;
        left -= static_cast<std::size_t>(written);
    }
    if (::fchmod(fd, mode) != 0) {
        abandon("cannot set permissions");
    }
    if (::fsync(fd) != 0) {
        abandon("cannot flush to disk");
    }
    // abandon is not used from here on, as it would close the descriptor a second time.
    if (::close(fd) != 0) {
        int error = errno;
        ::unlink(temporary.c_str());
        fail(path, "close failed", error);
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        int error = errno;
        ::unlink(temporary.c_str());
        fail(path, "cannot replace the file", error);
    }
}

}  // namespace quarl_detail
