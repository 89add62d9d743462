// The Windows side of reading files through descriptors: files are opened by their wide names with
// every sharing mode, so that a writer may replace a file while it is being read, and handed to the C
// runtime as binary descriptors.
#if defined(_WIN32)

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <climits>

#include "file_descriptor.h"

namespace quarl_detail {

namespace {

bool status_of(HANDLE handle, FileStatus& status) {
    status = FileStatus{};
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        return true;
    }
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(handle, &info)) {
        return false;
    }
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        status.kind = FileStatus::Kind::directory;
    } else {
        status.kind = FileStatus::Kind::regular;
        status.size = (static_cast<std::uintmax_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    }
    return true;
}

// A handle of the file `path` names, links followed; a folder opens too, so that what it is can be
// told (reading it then fails, as elsewhere).
HANDLE open_handle(const std::filesystem::path& path, DWORD access) {
    return CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// Whether a writer's temporary file for `path` is beside it: FileReplacement stages a new text as
// ".NAME.XXXXXXXX.tmp" beside NAME (file_replacement.h).
bool being_replaced(const std::filesystem::path& path) {
    const std::filesystem::path pattern =
        std::filesystem::absolute(path).parent_path() / std::filesystem::u8path("." + path.filename().u8string() + ".*.tmp");
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        return false;
    }
    FindClose(search);
    return true;
}

// How many times in a row a name must be found missing, with no writer at work on it, to count as
// missing; and how long, in milliseconds, a reader waits for writers at most.
constexpr int kQuietMisses = 3;
constexpr int kLongestWait = 2000;

void set_errno_from_last_error() {
    switch (GetLastError()) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
            errno = ENOENT;
            break;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
            errno = EACCES;
            break;
        default:
            errno = EIO;
    }
}

}  // namespace

int open_for_reading(const std::filesystem::path& path, bool) {
    HANDLE handle = open_handle(path, GENERIC_READ);
    // ReplaceFileW moves the old file aside before it moves the new one in, so while a writer replaces
    // a file its name is missing for a moment: a missing name is looked up again while a writer's
    // temporary is beside it, and it counts as missing only when looked up in vain a few times in a
    // row with no writer at work.
    for (int quiet = 0, waited = 0; handle == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_NOT_FOUND &&
                                    quiet < kQuietMisses && waited < kLongestWait;) {
        if (being_replaced(path)) {
            Sleep(1);
            ++waited;
            quiet = 0;
        } else {
            ++quiet;
        }
        handle = open_handle(path, GENERIC_READ);
    }
    if (handle == INVALID_HANDLE_VALUE) {
        set_errno_from_last_error();
        return -1;
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
    if (fd < 0) {
        CloseHandle(handle);
    }
    return fd;
}

void close_descriptor(int fd) {
    if (fd >= 0) {
        _close(fd);
    }
}

long long read_some(int fd, char* into, std::size_t size) {
    return _read(fd, into, static_cast<unsigned>(size < INT_MAX ? size : INT_MAX));
}

bool descriptor_status(int fd, FileStatus& status) {
    const intptr_t handle = _get_osfhandle(fd);
    return handle != -1 && status_of(reinterpret_cast<HANDLE>(handle), status);
}

bool path_status(const std::filesystem::path& path, FileStatus& status) {
    HANDLE handle = open_handle(path, FILE_READ_ATTRIBUTES);
    if (handle == INVALID_HANDLE_VALUE) {
        return false;
    }
    const bool known = status_of(handle, status);
    CloseHandle(handle);
    return known;
}

bool is_terminal(int fd) { return _isatty(fd) != 0; }

void use_binary_standard_streams() {
    for (int fd = 0; fd <= 2; ++fd) {
        _setmode(fd, _O_BINARY);
    }
}

}  // namespace quarl_detail

#endif
