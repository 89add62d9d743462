// Reading a whole file as the parse entry points read it.
#include <fcntl.h>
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

}  // namespace quarl_detail
