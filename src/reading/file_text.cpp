// Reading a whole file as the parse entry points read it, and finding the file an include line names.
#include <algorithm>
#include <cstdint>

#include "file_descriptor.h"
#include "include_texts.h"
#include "parse_driver.h"
#include "paths.h"
#include "read_descriptor.h"

namespace quarl_detail {

// Turns paths into file contents, and the path written on an include line into the path to open.
// Two ways of reading share the descriptor helpers: a plain read of whatever the path names, and a
// stricter one for includes that checks kind and size before opening, after opening and after
// reading. Failures to open or read come back as enum values, which file_text turns into
// exceptions, while input over the parser's own limit is thrown as an Error from the plain read.
// Each descriptor is closed before its outcome is reported.
FileRead read_file_text(const std::filesystem::path& path, std::string& text) {
    const int fd = open_for_reading(path);
    if (fd < 0) {
        return FileRead::cannot_open;
    }
    const DescriptorRead read = read_descriptor(fd, text);
    close_descriptor(fd);
    switch (read.outcome) {
        case DescriptorRead::Outcome::ok:
            return FileRead::ok;
        case DescriptorRead::Outcome::failed:
            return FileRead::cannot_read;
        // The size is clamped before the cast below because a 32-bit size_t would wrap 4294967306
        // to 10, which would look like a small file.
        case DescriptorRead::Outcome::too_large:
            break;
    }
    // A regular file is refused with its size; a stream, once it has passed the limit.
    check_input_size(static_cast<std::size_t>(std::min<std::uintmax_t>(read.regular_size, SIZE_MAX)));
    throw quarl::Error("input of more than " + std::to_string(kMaxInputSize) +
                       " bytes is too large to parse (at most " + std::to_string(kMaxInputSize) +
                       " bytes, just under 2 GiB)");
}

// The Error for oversized input passes through from read_file_text unchanged.
std::string file_text(const std::filesystem::path& path) {
    std::string text;
    switch (read_file_text(path, text)) {
        case FileRead::cannot_open:
            throw quarl::Error("cannot open file '" + path.u8string() + "'");
        case FileRead::cannot_read:
            throw quarl::Error("cannot read file '" + path.u8string() + "'");
        case FileRead::ok:
            break;
    }
    return text;
}

IncludeRead read_include_text(const std::filesystem::path& path, std::string& text, const quarl::IncludeLimits& limits) {
    // On this branch max_file_size is not consulted, and input over the parser's limit leaves as
    // an Error, not as too_large.
    if (!limits.regular_files_only) {
        switch (read_file_text(path, text)) {
            case FileRead::ok: return IncludeRead::ok;
            case FileRead::cannot_open: return IncludeRead::cannot_open;
            case FileRead::cannot_read: break;
        }
        return IncludeRead::cannot_read;
    }
    // Applied to the path and again to the open descriptor, so both follow one rule. The limit is
    // inclusive: with 100, a file of 100 bytes passes and one of 101 is too_large.
    auto refusal = [&limits](const FileStatus& status) {
        if (status.kind != FileStatus::Kind::regular) {
            return IncludeRead::not_regular;
        }
        return status.size > limits.max_file_size ? IncludeRead::too_large : IncludeRead::ok;
    };
    FileStatus status;
    if (!path_status(path, status)) {
        return IncludeRead::cannot_open;
    }
    if (IncludeRead refused = refusal(status); refused != IncludeRead::ok) {
        return refused;
    }
    const int fd = open_for_reading(path, true);
    if (fd < 0) {
        return IncludeRead::cannot_open;
    }
    // Overwrites the status taken from the path, so the decision rests on the file actually
    // opened.
    IncludeRead result = !descriptor_status(fd, status) ? IncludeRead::cannot_read : refusal(status);
    if (result == IncludeRead::ok) {
        const DescriptorRead read = read_descriptor(fd, text);
        if (read.outcome != DescriptorRead::Outcome::ok) {
            result = read.outcome == DescriptorRead::Outcome::too_large ? IncludeRead::too_large
                                                                        : IncludeRead::cannot_read;
        } else if (text.size() > limits.max_file_size) {
            result = IncludeRead::too_large;  // it grew while it was read
        }
    }
    close_descriptor(fd);
    // Drops partial or over-limit content; the earlier returns leave text untouched.
    if (result != IncludeRead::ok) {
        text.clear();
    }
    return result;
}

namespace {

std::filesystem::path working_directory(const std::string& needed_for) {
    std::error_code error;
    std::filesystem::path directory = std::filesystem::current_path(error);
    if (error) {
        throw quarl::Error("cannot resolve include path '" + needed_for + "': the working directory is not available");
    }
    return directory;
}

}  // namespace

std::filesystem::path resolve_include(const std::filesystem::path& including_file, const std::string& written) {
    std::filesystem::path path = include_file_path(written);
    if (path.has_root_directory()) {
        return path;
    }
    // For "a/b/main" and "x/y" this gives "a/b/x/y". The working directory is queried only when
    // there is no including file.
    return (including_file.empty() ? working_directory(written) : including_file.parent_path()) / path;
}

}  // namespace quarl_detail
