// Reading a whole input from an open file descriptor, as the parse entry points and the tool both do.
#pragma once

#include <cstdint>
#include <string>

namespace quarl_detail {

struct DescriptorRead {
    enum class Outcome { ok, failed, too_large };
    Outcome outcome = Outcome::ok;
    // The size fstat gave a regular file; 0 for a pipe, a device or standard input.
    std::uintmax_t regular_size = 0;
};

// Every byte of the open descriptor `fd` up to its end, into `text`: a regular file into a buffer of
// its size, anything else chunk by chunk. A read that fails (a directory, an I/O error) is `failed`,
// told apart from an empty input; an input longer than quarl::kMaxTextSize is `too_large`, a regular
// file before any of it is read and an endless stream as soon as it passes the limit.
DescriptorRead read_descriptor(int fd, std::string& text);

}  // namespace quarl_detail
