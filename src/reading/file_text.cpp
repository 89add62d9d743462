// Reading a whole file as the parse entry points read it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

#include "include_texts.h"
#include "parse_driver.h"
#include "read_descriptor.h"

namespace quarl_detail {

FileRead read_file_text(const std::filesystem::path& path, std::string& text) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return FileRead::cannot_open;
    }
    const DescriptorRead read = read_descriptor(fd, text);
    ::close(fd);
    switch (read.outcome) {
        case DescriptorRead::Outcome::ok:
            return FileRead::ok;
        case DescriptorRead::Outcome::failed:
            return FileRead::cannot_read;
        case DescriptorRead::Outcome::too_large:
            break;
    }
    // A regular file is refused with its size; a stream, once it has passed the limit.
    check_input_size(static_cast<std::size_t>(std::min<std::uintmax_t>(read.regular_size, SIZE_MAX)));
    throw quarl::Error("input of more than " + std::to_string(kMaxInputSize) +
                       " bytes is too large to parse (at most " + std::to_string(kMaxInputSize) +
                       " bytes, just under 2 GiB)");
}

IncludeRead read_include_text(const std::filesystem::path& path, std::string& text, const quarl::IncludeLimits& limits) {
    if (!limits.regular_files_only) {
        switch (read_file_text(path, text)) {
            case FileRead::ok: return IncludeRead::ok;
            case FileRead::cannot_open: return IncludeRead::cannot_open;
            case FileRead::cannot_read: break;
        }
        return IncludeRead::cannot_read;
    }
    auto refusal = [&limits](const struct stat& info) {
        if (!S_ISREG(info.st_mode)) {
            return IncludeRead::not_regular;
        }
        return static_cast<std::uintmax_t>(info.st_size) > limits.max_file_size ? IncludeRead::too_large
                                                                                 : IncludeRead::ok;
    };
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return IncludeRead::cannot_open;
    }
    if (IncludeRead refused = refusal(info); refused != IncludeRead::ok) {
        return refused;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return IncludeRead::cannot_open;
    }
    IncludeRead result = ::fstat(fd, &info) != 0 ? IncludeRead::cannot_read : refusal(info);
    if (result == IncludeRead::ok) {
        const DescriptorRead read = read_descriptor(fd, text);
        if (read.outcome != DescriptorRead::Outcome::ok) {
            result = read.outcome == DescriptorRead::Outcome::too_large ? IncludeRead::too_large
                                                                        : IncludeRead::cannot_read;
        } else if (text.size() > limits.max_file_size) {
            result = IncludeRead::too_large;  // it grew while it was read
        }
    }
    ::close(fd);
    if (result != IncludeRead::ok) {
        text.clear();
    }
    return result;
}

}  // namespace quarl_detail
