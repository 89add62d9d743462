/*
 * Collects the bytes of an open descriptor in one string, refusing more than kMaxTextSize. A
 * regular file first fills a buffer sized from its status; then the chunk loop runs for every kind
 * of input, since only a read of zero bytes proves the end.
 */
#include "read_descriptor.h"

#include "file_descriptor.h"
#include "quarl/detail/text_limit.h"

namespace quarl_detail {

DescriptorRead read_descriptor(int fd, std::string& text) {
    using Outcome = DescriptorRead::Outcome;
    text.clear();
    FileStatus status;
    if (!descriptor_status(fd, status)) {
        return {Outcome::failed};
    }
    const bool regular = status.kind == FileStatus::Kind::regular;
    if (regular) {
        if (status.size > quarl::kMaxTextSize) {
            return {Outcome::too_large, status.size};
        }
        text.resize(static_cast<std::size_t>(status.size));
        std::size_t done = 0;
        // read_some may give fewer bytes than asked for, so `done` marks where the next read
        // continues.
        while (done < text.size()) {
            const long long got = read_some(fd, &text[done], text.size() - done);
            if (got < 0) {
                return {Outcome::failed, status.size};
            }
            if (got == 0) {
                text.resize(done);  // the file shrank while it was read
                return {Outcome::ok, status.size};
            }
            done += static_cast<std::size_t>(got);
        }
    }
    // A pipe or a device, or a regular file that grew while it was read: the rest, chunk by chunk.
    const std::uintmax_t regular_size = regular ? status.size : 0;
    char chunk[1 << 16];
    for (;;) {
        const long long got = read_some(fd, chunk, sizeof chunk);
        if (got < 0) {
            return {Outcome::failed, regular_size};
        }
        if (got == 0) {
            return {Outcome::ok, regular_size};
        }
        // Checked before appending, so `text` never outgrows the limit; exactly kMaxTextSize bytes
        // still pass. On too_large, `text` keeps the chunks that came before.
        if (text.size() + static_cast<std::size_t>(got) > quarl::kMaxTextSize) {
            return {Outcome::too_large, regular_size};
        }
        text.append(chunk, static_cast<std::size_t>(got));
    }
}

}  // namespace quarl_detail
