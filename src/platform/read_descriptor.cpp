#include "read_descriptor.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "quarl/parse.h"

namespace quarl_detail {

namespace {

// read(2) again after an interruption.
ssize_t read_some(int fd, char* into, std::size_t size) {
    ssize_t got;
    do {
        got = ::read(fd, into, size);
    } while (got < 0 && errno == EINTR);
    return got;
}

}  // namespace

DescriptorRead read_descriptor(int fd, std::string& text) {
    using Outcome = DescriptorRead::Outcome;
    text.clear();
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        return {Outcome::failed};
    }
    if (S_ISREG(info.st_mode)) {
        const auto size = static_cast<std::uintmax_t>(info.st_size);
        if (size > quarl::kMaxTextSize) {
            return {Outcome::too_large, size};
        }
        text.resize(static_cast<std::size_t>(size));
        std::size_t done = 0;
        while (done < text.size()) {
            const ssize_t got = read_some(fd, &text[done], text.size() - done);
            if (got < 0) {
                return {Outcome::failed, size};
            }
            if (got == 0) {
                text.resize(done);  // the file shrank while it was read
                return {Outcome::ok, size};
            }
            done += static_cast<std::size_t>(got);
        }
    }
    // A pipe or a device, or a regular file that grew while it was read: the rest, chunk by chunk.
    const std::uintmax_t regular_size = S_ISREG(info.st_mode) ? static_cast<std::uintmax_t>(info.st_size) : 0;
    char chunk[1 << 16];
    for (;;) {
        const ssize_t got = read_some(fd, chunk, sizeof chunk);
        if (got < 0) {
            return {Outcome::failed, regular_size};
        }
        if (got == 0) {
            return {Outcome::ok, regular_size};
        }
        if (text.size() + static_cast<std::size_t>(got) > quarl::kMaxTextSize) {
            return {Outcome::too_large, regular_size};
        }
        text.append(chunk, static_cast<std::size_t>(got));
    }
}

}  // namespace quarl_detail
