// The POSIX side of replacing files: descriptors, flock(2) as the writers' lock, rename(2) as the
// atomic step.
#if !defined(_WIN32)

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "file_replacement.h"
#include "read_descriptor.h"
#include "quarl/error.h"

namespace quarl_detail {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void fail(const fs::path& path, const std::string& what, int error) {
    throw quarl::Error("cannot write '" + path.string() + "': " + what + ": " + std::strerror(error));
}

void close_quietly(int& fd) {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

// The longest file name the directory takes.
std::size_t name_limit(const fs::path& directory) {
    long limit = ::pathconf(directory.c_str(), _PC_NAME_MAX);
    return limit > 0 ? static_cast<std::size_t>(limit) : NAME_MAX;
}

}  // namespace

struct FileReplacement::Native {
    int lock_fd = -1;  // the target, open for its lock while the replacement lives
    bool existed = false;
    struct stat info {};
    std::string text;
    fs::path temporary;

    ~Native() {
        if (!temporary.empty()) {
            ::unlink(temporary.c_str());
        }
        close_quietly(lock_fd);
    }
};

FileReplacement::FileReplacement(const fs::path& path) : _path(path), _target(final_target(path)) {}
FileReplacement::FileReplacement(FileReplacement&&) noexcept = default;
FileReplacement& FileReplacement::operator=(FileReplacement&&) noexcept = default;
FileReplacement::~FileReplacement() = default;

void FileReplacement::lock() {
    _native = std::make_unique<Native>();
    Native& native = *_native;
    // The lock belongs to the file the path names when it is taken: a writer that waited while the one
    // before it replaced the file finds another file there, and locks that one instead.
    for (;;) {
        // Opening a device or a FIFO can act on it, so what is there is looked at first.
        require_regular_file(_target);
        native.lock_fd = ::open(_target.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (native.lock_fd < 0) {
            if (errno == ENOENT) {
                native.existed = false;
                break;
            }
            fail(_path, "cannot open it", errno);
        }
        if (::fstat(native.lock_fd, &native.info) != 0) {
            fail(_path, "cannot read its status", errno);
        }
        if (!S_ISREG(native.info.st_mode)) {
            throw quarl::Error("cannot write '" + _path.string() + "': it is not a regular file");
        }
        int locked;
        do {
            locked = ::flock(native.lock_fd, LOCK_EX);
        } while (locked != 0 && errno == EINTR);
        // A file system without locks (some network mounts) is written unlocked, as before locks were taken.
        if (locked != 0 && errno != ENOLCK && errno != EOPNOTSUPP) {
            fail(_path, "cannot lock it", errno);
        }
        struct stat now {};
        if (::stat(_target.c_str(), &now) == 0 && now.st_dev == native.info.st_dev && now.st_ino == native.info.st_ino) {
            native.existed = true;
            break;
        }
        close_quietly(native.lock_fd);
    }
    if (native.existed) {
        int flags = ::fcntl(native.lock_fd, F_GETFL);
        ::fcntl(native.lock_fd, F_SETFL, flags & ~O_NONBLOCK);
        ::fstat(native.lock_fd, &native.info);
        if (read_descriptor(native.lock_fd, native.text).outcome != DescriptorRead::Outcome::ok) {
            fail(_path, "cannot read it", errno);
        }
    }
}

bool FileReplacement::existed() const { return _native && _native->existed; }

const std::string& FileReplacement::current_text() const {
    static const std::string kNone;
    return _native ? _native->text : kNone;
}

void FileReplacement::stage(std::string_view text) {
    if (!_native) {
        lock();
    }
    Native& native = *_native;
    fs::path directory = _target.parent_path();
    if (directory.empty()) {
        directory = ".";
    }
    const std::size_t limit = name_limit(directory);
    int fd = -1;
    for (int attempt = 0; fd < 0; ++attempt) {
        native.temporary = directory / temporary_name(_target.filename().string(), random_suffix(), limit);
        // A new file is made as any other would be (the umask applies); a replacement takes the old
        // file's mode below, once its owner is set.
        fd = ::open(native.temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                    native.existed ? 0600 : 0666);
        if (fd < 0) {
            int error = errno;
            native.temporary.clear();
            if (error != EEXIST || attempt == 100) {
                fail(_path, "cannot create a temporary file", error);
            }
        }
    }
    auto abandon = [&](const char* what) {
        int error = errno;
        close_quietly(fd);
        ::unlink(native.temporary.c_str());
        native.temporary.clear();
        fail(_path, what, error);
    };
    if (native.existed) {
        mode_t mode = native.info.st_mode & 07777;
        if (native.info.st_uid != ::geteuid() || native.info.st_gid != ::getegid()) {
            // Owner and group as they were where the process may give them; a set-id bit goes with an
            // owner or group that could not be kept, so that no one gains rights by the edit.
            if (::fchown(fd, native.info.st_uid, native.info.st_gid) != 0) {
                mode &= ~static_cast<mode_t>(S_ISUID);
                if (::fchown(fd, static_cast<uid_t>(-1), native.info.st_gid) != 0) {
                    mode &= ~static_cast<mode_t>(S_ISGID);
                }
            }
        }
        if (::fchmod(fd, mode) != 0) {
            abandon("cannot set permissions");
        }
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
        p += written;
        left -= static_cast<std::size_t>(written);
    }
    if (::fsync(fd) != 0) {
        abandon("cannot flush to disk");
    }
    if (::close(fd) != 0) {
        fd = -1;
        abandon("close failed");
    }
}

void FileReplacement::commit() {
    Native& native = *_native;
    if (::rename(native.temporary.c_str(), _target.c_str()) != 0) {
        fail(_path, "cannot replace the file", errno);
    }
    native.temporary.clear();
    // The rename itself reaches the disk with its directory.
    fs::path directory = _target.parent_path().empty() ? fs::path(".") : _target.parent_path();
    int directory_fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory_fd >= 0) {
        ::fsync(directory_fd);
        ::close(directory_fd);
    }
}

}  // namespace quarl_detail

#endif
