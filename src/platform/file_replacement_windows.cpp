// The Windows side of replacing files: wide names, LockFileEx on a byte beyond any file's end as the
// writers' lock (a lock on the text itself would stop readers), and ReplaceFileW as the atomic step,
// which keeps the replaced file's attributes and security. Every handle lets others delete and rename
// the file, so that one writer's replacement is not refused while another holds the file open.
#if defined(_WIN32)

#include <fcntl.h>
#include <io.h>
#include <windows.h>


#include "file_descriptor.h"
#include "file_replacement.h"
#include "read_descriptor.h"
#include "quarl/error.h"

namespace quarl_detail {

namespace fs = std::filesystem;

namespace {

// The byte range of the writers' lock: far beyond the end of any text file.
constexpr DWORD kLockOffsetHigh = 0x7FFFFFFF;
constexpr DWORD kLockLength = 1;

std::string system_message(DWORD code) {
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
        reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string message;
    if (length > 0) {
        const int size = WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
        message.resize(static_cast<std::size_t>(size));
        WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), &message[0], size, nullptr, nullptr);
    }
    LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == '.' ||
                                message.back() == ' ')) {
        message.pop_back();
    }
    return message.empty() ? "error " + std::to_string(code) : message;
}

[[noreturn]] void fail(const fs::path& path, const std::string& what, DWORD error) {
    throw quarl::Error("cannot write '" + path.u8string() + "': " + what + ": " + system_message(error));
}

// The volume and index that tell one file from another.
struct FileId {
    DWORD volume = 0, high = 0, low = 0;
    bool operator==(const FileId& other) const {
        return volume == other.volume && high == other.high && low == other.low;
    }
};

bool id_of(HANDLE handle, FileId& id) {
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(handle, &info)) {
        return false;
    }
    id = {info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
    return true;
}

bool id_of(const fs::path& path, FileId& id) {
    HANDLE handle = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return false;
    }
    const bool known = id_of(handle, id);
    CloseHandle(handle);
    return known;
}

}  // namespace

struct FileReplacement::Native {
    int lock_fd = -1;  // the target, open for its lock while the replacement lives
    bool existed = false;
    std::string text;
    fs::path temporary;

    ~Native() {
        if (!temporary.empty()) {
            DeleteFileW(temporary.c_str());
        }
        close_descriptor(lock_fd);
    }
};

FileReplacement::FileReplacement(const fs::path& path) : _path(path), _target(final_target(path)) {}
FileReplacement::FileReplacement(FileReplacement&&) noexcept = default;
FileReplacement& FileReplacement::operator=(FileReplacement&&) noexcept = default;
FileReplacement::~FileReplacement() = default;

void FileReplacement::lock() {
    _native = std::make_unique<Native>();
    Native& native = *_native;
    // As on POSIX, the lock belongs to the file the path names when it is taken: a writer that waited
    // while the one before it replaced the file locks the new one instead.
    for (;;) {
        require_regular_file(_target);
        native.lock_fd = open_for_reading(_target);
        if (native.lock_fd < 0) {
            const DWORD error = GetLastError();
            if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
                break;
            }
            fail(_path, "cannot open it", error);
        }
        FileStatus status;
        if (!descriptor_status(native.lock_fd, status) || status.kind != FileStatus::Kind::regular) {
            throw quarl::Error("cannot write '" + _path.u8string() + "': it is not a regular file");
        }
        HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(native.lock_fd));
        OVERLAPPED range{};
        range.OffsetHigh = kLockOffsetHigh;
        // A file system without byte-range locks is written unlocked, as on POSIX.
        if (!LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK, 0, kLockLength, 0, &range) &&
            GetLastError() != ERROR_NOT_SUPPORTED && GetLastError() != ERROR_INVALID_FUNCTION) {
            fail(_path, "cannot lock it", GetLastError());
        }
        FileId locked, now;
        if (id_of(handle, locked) && id_of(_target, now) && locked == now) {
            native.existed = true;
            break;
        }
        close_descriptor(native.lock_fd);
        native.lock_fd = -1;
    }
    if (native.existed && read_descriptor(native.lock_fd, native.text).outcome != DescriptorRead::Outcome::ok) {
        fail(_path, "cannot read it", GetLastError());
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
    const fs::path directory = fs::absolute(_target).parent_path();
    HANDLE handle = INVALID_HANDLE_VALUE;
    for (int attempt = 0; handle == INVALID_HANDLE_VALUE; ++attempt) {
        // Names of at most 255 UTF-16 units: as many UTF-8 bytes are never more of those.
        native.temporary = directory / fs::u8path(temporary_name(_target.filename().u8string(), random_suffix(), 255));
        handle = CreateFileW(native.temporary.c_str(), GENERIC_WRITE, FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            const DWORD error = GetLastError();
            native.temporary.clear();
            if (error != ERROR_FILE_EXISTS || attempt == 100) {
                fail(_path, "cannot create a temporary file", error);
            }
        }
    }
    auto abandon = [&](const char* what) {
        const DWORD error = GetLastError();
        CloseHandle(handle);
        DeleteFileW(native.temporary.c_str());
        native.temporary.clear();
        fail(_path, what, error);
    };
    const char* p = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        const DWORD chunk = left < (1u << 30) ? static_cast<DWORD>(left) : (1u << 30);
        DWORD written = 0;
        if (!WriteFile(handle, p, chunk, &written, nullptr)) {
            abandon("write failed");
        }
        p += written;
        left -= written;
    }
    if (!FlushFileBuffers(handle)) {
        abandon("cannot flush to disk");
    }
    if (!CloseHandle(handle)) {
        handle = INVALID_HANDLE_VALUE;
        abandon("close failed");
    }
}

void FileReplacement::commit() {
    Native& native = *_native;
    // ReplaceFileW keeps what the old file had (attributes, security, creation time); a new file, or
    // one ReplaceFileW refuses (some network shares), is moved into place instead.
    // Both named in full: a name without a drive is taken as relative by some of the system's steps.
    const fs::path target = fs::absolute(_target);
    bool replaced = native.existed && ReplaceFileW(target.c_str(), native.temporary.c_str(), nullptr,
                                                   REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr);
    if (!replaced && !MoveFileExW(native.temporary.c_str(), target.c_str(),
                                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        fail(_path, "cannot replace the file", GetLastError());
    }
    native.temporary.clear();
}

}  // namespace quarl_detail

#endif
