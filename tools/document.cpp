#include "document.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <iostream>

#include "diagnostics.h"
#include "quarl/parse.h"

namespace quarl_tool {

namespace {

enum class ReadOutcome { ok, failed, too_large };

// Every byte of the open descriptor `fd` up to its end, into `text`, with read(2): a stream that
// fails (a closed descriptor, a directory, an I/O error) is told apart from an empty one, and an
// endless one stops past the longest text the parser takes.
ReadOutcome read_all(int fd, std::string& text) {
    struct stat status;
    if (fstat(fd, &status) != 0) {
        return ReadOutcome::failed;
    }
    if (S_ISREG(status.st_mode) && status.st_size > 0) {
        if (static_cast<std::uintmax_t>(status.st_size) > quarl::kMaxTextSize) {
            return ReadOutcome::too_large;
        }
        text.reserve(static_cast<std::size_t>(status.st_size));
    }
    char chunk[1 << 16];
    for (;;) {
        ssize_t count = ::read(fd, chunk, sizeof chunk);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            return ReadOutcome::failed;
        }
        if (count == 0) {
            return ReadOutcome::ok;
        }
        if (text.size() + static_cast<std::size_t>(count) > quarl::kMaxTextSize) {
            return ReadOutcome::too_large;
        }
        text.append(chunk, static_cast<std::size_t>(count));
    }
}

// Closes a descriptor when it goes out of scope.
struct OpenFile {
    explicit OpenFile(const std::string& path) : fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    ~OpenFile() {
        if (fd >= 0) {
            ::close(fd);
        }
    }
    int fd;
};

std::string too_large(const std::string& what) {
    return what + " is too large to parse (more than " + std::to_string(quarl::kMaxTextSize) + " bytes)";
}

}  // namespace

Document read_document(const std::string& file, const std::vector<std::string>& pre,
                       const std::vector<std::string>& post) {
    Document document;
    std::string text;
    if (file == "-") {
        document.display_name = kStdinName;
        switch (read_all(STDIN_FILENO, text)) {
            case ReadOutcome::failed:
                throw CannotOpen("cannot read standard input");
            case ReadOutcome::too_large:
                throw CannotOpen(too_large("standard input"));
            case ReadOutcome::ok:
                break;
        }
    } else {
        document.display_name = file;
        OpenFile in(file);
        struct stat status;
        if (in.fd < 0 || fstat(in.fd, &status) != 0 || S_ISDIR(status.st_mode)) {
            throw CannotOpen("cannot open file '" + file + "'");
        }
        switch (read_all(in.fd, text)) {
            case ReadOutcome::failed:
                throw CannotOpen("cannot read file '" + file + "'");
            case ReadOutcome::too_large:
                throw CannotOpen(too_large("file '" + file + "'"));
            case ReadOutcome::ok:
                break;
        }
    }
    document.joined_text = quarl::join_lines(pre, text, post);
    document.main_text = std::move(text);
    return document;
}

void parse_document(Document& document, const std::vector<std::string>& pre, const std::vector<std::string>& post) {
    // The text read is the text parsed: no input is read a second time.
    if (document.display_name == kStdinName) {
        document.root = quarl::parse_text(document.main_text, pre, post);
    } else {
        document.root = quarl::parse_file_content(document.display_name, document.main_text, pre, post);
    }
}

int load_document(Document& document, const std::string& file, const std::vector<std::string>& pre,
                  const std::vector<std::string>& post) {
    try {
        document = read_document(file, pre, post);
    } catch (const CannotOpen& error) {
        std::cerr << "quarl: " << error.what() << '\n';
        return 2;
    }
    try {
        parse_document(document, pre, post);
    } catch (const quarl::Error& error) {
        print_diagnostics(std::cerr, error.messages(), document, false);
        return 1;
    }
    return 0;
}

std::optional<std::string> read_regular_file(const std::string& path) {
    OpenFile in(path);
    struct stat status;
    if (in.fd < 0 || fstat(in.fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        return std::nullopt;
    }
    std::string text;
    if (read_all(in.fd, text) != ReadOutcome::ok) {
        return std::nullopt;
    }
    return text;
}

std::string display_file(const std::string& filename) { return filename.empty() ? kStdinName : filename; }

}  // namespace quarl_tool
