/*
 * Reads a document's text once, from a file or standard input, and passes that same text to the
 * parser and to the diagnostics. read_document does the reading and document_of_text joins the
 * extra lines; load_document and with_loaded_document both go through read_and_use, which turns
 * exceptions into exit statuses and differ only in what they do with the text. The path helpers at
 * the end give names one encoding and one identity, which SourceTexts relies on to find included
 * texts.
 */
#include "document.h"

#include <iostream>

#include "file_descriptor.h"
#include "read_descriptor.h"
#include "arguments.h"
#include "diagnostics.h"
#include "quarl/parse.h"

namespace quarl_tool {

namespace {

// Closes a descriptor when it goes out of scope.
struct OpenFile {
    explicit OpenFile(const std::string& path) : fd(quarl_detail::open_for_reading(file_path(path))) {}
    // The destructor closes fd, so a copy would close the same descriptor twice.
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    ~OpenFile() { quarl_detail::close_descriptor(fd); }
    int fd;
};

using Outcome = quarl_detail::DescriptorRead::Outcome;

std::string too_large(const std::string& what) {
    return what + " is too large to parse (more than " + std::to_string(quarl::kMaxTextSize) + " bytes)";
}

}  // namespace

Document read_document(const std::string& file, const std::vector<std::string>& pre,
                       const std::vector<std::string>& post) {
    std::string display_name;
    std::string text;
    if (file == "-") {
        display_name = kStdinName;
        // The text arrives through the second argument, and the outcome says whether it may be
        // used; both failing outcomes leave by exception, so the code after the switch runs only
        // with a complete text.
        switch (quarl_detail::read_descriptor(quarl_detail::kStandardInput, text).outcome) {
            case Outcome::failed:
                throw CannotOpen("cannot read standard input");
            case Outcome::too_large:
                throw CannotOpen(too_large("standard input"));
            case Outcome::ok:
                break;
        }
    } else {
        display_name = file;
        OpenFile in(file);
        quarl_detail::FileStatus status;
        // The status is asked of the open descriptor, not of the path, so it describes the very
        // file that is read next. Directories are refused here because some platforms let them be
        // opened like files.
        if (in.fd < 0 || !quarl_detail::descriptor_status(in.fd, status) ||
            status.kind == quarl_detail::FileStatus::Kind::directory) {
            throw CannotOpen("cannot open file '" + file + "'");
        }
        switch (quarl_detail::read_descriptor(in.fd, text).outcome) {
            case Outcome::failed:
                throw CannotOpen("cannot read file '" + file + "'");
            case Outcome::too_large:
                throw CannotOpen(too_large("file '" + file + "'"));
            case Outcome::ok:
                break;
        }
    }
    return document_of_text(display_name, std::move(text), pre, post);
}

Document document_of_text(const std::string& file, std::string text, const std::vector<std::string>& pre,
                          const std::vector<std::string>& post) {
    Document document;
    document.display_name = file;
    // The join has to come before the move below, which leaves text without its content.
    document.joined_text = quarl::join_lines(pre, text, post);
    document.main_text = std::move(text);
    return document;
}

void parse_document(Document& document, const std::vector<std::string>& pre, const std::vector<std::string>& post) {
    // The text read is the text parsed: no input is read a second time.
    if (document.display_name == kStdinName) {
        // The parser gets the main text and the extra lines separately, not joined_text. Pass the
        // same pre and post as to read_document, or the line numbers in diagnostics will not match
        // joined_text.
        document.root = quarl::parse_text(document.main_text, pre, post);
    } else {
        document.root = quarl::parse_file_content(file_path(document.display_name), document.main_text, pre, post);
    }
}

std::optional<Document> read_conversion_input(const std::vector<std::string>& args, const std::string& command) {
    Arguments parsed = parse_arguments(args, {});
    // This stands outside the try block, so a usage error reaches the caller, while an unreadable
    // file becomes an empty result.
    if (parsed.positional.size() != 1) {
        throw UsageError(command + " needs one FILE");
    }
    try {
        return read_document(parsed.positional[0], {}, {});
    } catch (const CannotOpen& error) {
        std::cerr << error.what() << '\n';
        return std::nullopt;
    }
}

namespace {

// Reads `file` into `document` and hands it to `use`, reporting on standard error what fails: 2 when
// the file cannot be read, 1 for a quarl::Error.
int read_and_use(Document& document, const std::string& file, const std::vector<std::string>& pre,
                 const std::vector<std::string>& post, const std::function<void(Document&)>& use) {
    try {
        // The assignment happens only after a successful reading, so on status 2 the caller's
        // document keeps its earlier content.
        document = read_document(file, pre, post);
    } catch (const CannotOpen& error) {
        std::cerr << "quarl: " << visible(error.what()) << '\n';
        return 2;
    }
    try {
        // A separate try block, because from here on document holds the text that the messages
        // refer to. Exceptions other than quarl::Error pass through to the caller.
        use(document);
    } catch (const quarl::Error& error) {
        print_diagnostics(std::cerr, error.messages(), document, false);
        return 1;
    }
    return 0;
}

}  // namespace

int load_document(Document& document, const std::string& file, const std::vector<std::string>& pre,
                  const std::vector<std::string>& post) {
    return read_and_use(document, file, pre, post, [&](Document& read) { parse_document(read, pre, post); });
}

int with_loaded_document(const std::string& file, const std::vector<std::string>& pre,
                         const std::vector<std::string>& post,
                         const std::function<void(const quarl::LoadedDocument&)>& use) {
    Document document;
    // The model is a temporary that lives only while use runs, so use must not keep a reference to
    // it. Errors from building it and from use both end in status 1, and the root of this local
    // document stays null.
    return read_and_use(document, file, pre, post, [&](Document& read) {
        use(quarl::LoadedDocument::from_content(file_path(read.display_name), read.main_text, pre, post));
    });
}

std::optional<std::string> read_regular_file(const std::string& path) {
    OpenFile in(path);
    quarl_detail::FileStatus status;
    // Anything but a regular file is refused before reading, since a pipe could block or lose its
    // content to this reading.
    if (in.fd < 0 || !quarl_detail::descriptor_status(in.fd, status) ||
        status.kind != quarl_detail::FileStatus::Kind::regular) {
        return std::nullopt;
    }
    std::string text;
    if (quarl_detail::read_descriptor(in.fd, text).outcome != Outcome::ok) {
        return std::nullopt;
    }
    return text;
}

std::filesystem::path file_path(const std::string& name) { return std::filesystem::u8path(name); }

std::string display_file(const std::string& filename) { return filename.empty() ? kStdinName : filename; }

std::filesystem::path file_identity(const std::filesystem::path& file) {
    std::error_code error;
    // weakly_canonical resolves links in the part of the path that exists and keeps the rest, so a
    // missing file gets a name too.
    std::filesystem::path canonical = std::filesystem::weakly_canonical(file, error);
    if (error) {
        // This call sets error anew: success clears it and the absolute path is used, while a
        // second failure falls back to the name as written, only normalised.
        canonical = std::filesystem::absolute(file, error);
    }
    return error ? file.lexically_normal() : canonical.lexically_normal();
}

}  // namespace quarl_tool
