// Files opened for reading as descriptors, the same on every platform: the parse entry points and the
// tool open, inspect and read files through here and read_descriptor.h, never through the operating
// system's own calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>

namespace quarl_detail {

// The descriptor of standard input.
constexpr int kStandardInput = 0;

// Opens the file `path` names for reading and returns its descriptor, or -1 when it cannot be opened
// (errno says why). Bytes are read as they are (no line-ending translation). While it is open, other
// processes may still rename, replace or delete the file (on Windows too). `nonblocking` opens a FIFO
// without waiting for a writer.
int open_for_reading(const std::filesystem::path& path, bool nonblocking = false);
// Closes a descriptor that open_for_reading gave (-1 is left alone).
void close_descriptor(int fd);

// Up to `size` bytes from `fd` into `into`: the number read, 0 at the end, -1 for an error.
long long read_some(int fd, char* into, std::size_t size);

// What a file is, as far as reading it goes.
struct FileStatus {
    enum class Kind { regular, directory, other };
    Kind kind = Kind::other;
    // The size of a regular file; 0 for anything else.
    std::uintmax_t size = 0;
};
// The status of the open descriptor `fd`, and of what `path` names (links followed); false when the
// operating system gives none.
bool descriptor_status(int fd, FileStatus& status);
bool path_status(const std::filesystem::path& path, FileStatus& status);

// Whether `fd` is a terminal (a console on Windows).
bool is_terminal(int fd);

// Makes standard input, output and error carry bytes as they are. On Windows they otherwise turn each
// line feed written into a carriage return and a line feed, and back when reading; elsewhere this does
// nothing.
void use_binary_standard_streams();

}  // namespace quarl_detail
