// The parse entry points, each one request to read_document: reading the file (in pieces where the
// direct reader takes a large one), joining pre and post lines, and handing the include walk the
// trees of the files that include lines name.
#include "quarl/parse.h"

#include <cstdint>
#include <fstream>
#include <limits>
#include <system_error>
#include <utility>

#include "include_texts.h"
#include "include_walk.h"
#include "joined_text.h"
#include "lexical_rules.h"
#include "parse_driver.h"
#include "parse_request.h"

namespace quarl_detail {

namespace {

namespace fs = std::filesystem;
using quarl::Error;
using quarl::ErrorMessage;
using quarl::IncludeLimits;

// Whether a parse settles its text's top list, or leaves it to the list it joins (an included file's).
enum class TopList { settled, joins_includer };

// The tree and the settling marks that a finished parse leaves in `driver`.
FileTree tree_of(ParseDriver& driver) {
    return {driver.take_root(), driver.include_count() > 0, driver.take_override_fields(),
            driver.take_reported_duplicates()};
}

// Parses `text`, which is only read: the caller keeps it until the parse returns. Without
// `direct_reader` the direct reader is not tried (it has already given up on this text).
IncludedFile parse_tree(const fs::path& filename, const std::string& text, bool direct_reader = true,
                        int first_post_line = std::numeric_limits<int>::max(), TopList top_list = TopList::settled) {
    ParseOptions options;
    options.direct_reader = direct_reader;
    options.settles_top_list = top_list == TopList::settled;
    options.first_post_line = first_post_line;
    ParseDriver driver(filename, text, options);
    const bool accepted = driver.parse();
    IncludedFile parsed;
    parsed.usable = driver.root() != nullptr && !driver.syntax_error();
    parsed.errors = driver.take_errors();
    if (!accepted && parsed.errors.empty()) {
        parsed.errors.push_back(ErrorMessage{{}, 0, 0, "parse failed (unknown error)"});
    }
    parsed.tree = tree_of(driver);
    return parsed;
}

// The included files read from disk within `limits` (or from `texts`, where it holds them) and parsed.
IncludedFiles parsed_files(const IncludeLimits& limits, const IncludeTexts* texts) {
    return [&limits, texts](const fs::path& resolved) {
        IncludedFile file;
        std::string text;
        file.read = texts != nullptr && (*texts)(resolved, text) ? IncludeRead::ok
                                                                  : read_include_text(resolved, text, limits);
        if (file.read == IncludeRead::ok) {
            text.erase(0, byte_order_mark_size(text));
            file = parse_tree(resolved, text, true, std::numeric_limits<int>::max(), TopList::joins_includer);
        }
        return file;
    };
}

// The pieces in which parse_file reads a file: large enough that the cost per piece does not show.
constexpr std::size_t kPieceSize = std::size_t(1) << 20;

// The tree of the regular file `fname`, with `pre` and `post` around its text, when the direct reader
// takes it: read piece by piece, so that the file's whole text is never held beside its tree. A null
// root, with `tried` telling whether the direct reader gave up, when the text must be read whole.
FileTree parse_file_in_pieces(const fs::path& fname, const std::vector<std::string>& pre,
                              const std::vector<std::string>& post, bool& tried, Diagnostics& diagnostics) {
    tried = false;
    std::error_code error;
    // A file smaller than one piece is read whole, with a buffer of its size: pieces pay for their
    // buffers only where they spare holding a large text beside its tree.
    const std::uintmax_t size = fs::file_size(fname, error);
    if (error || size > kMaxInputSize || size < kPieceSize) {
        return {};
    }
    std::ifstream in(fname, std::ios::in | std::ios::binary);
    if (!in.is_open()) {
        return {};
    }
    char mark[3] = {};
    in.read(mark, sizeof mark);
    if (byte_order_mark_size(std::string_view(mark, static_cast<std::size_t>(in.gcount()))) == 0) {
        in.clear();
        in.seekg(0);
    }
    ParseDriver driver(fname, std::string());
    JoinedFileSource joined(pre, in, post, driver);
    TextSource source = std::ref(joined);
    tried = true;
    bool read = driver.parse_in_pieces(source, kPieceSize);
    if (in.bad()) {
        throw Error("cannot read file '" + fname.u8string() + "'");
    }
    if (!read) {
        return {};
    }
    std::vector<ErrorMessage> found = driver.take_errors();
    diagnostics.take(found, !driver.syntax_error());
    return tree_of(driver);
}

// The tree of the request's text (read from its file where it names one), its includes not read yet.
FileTree parse_main_text(const ParseRequest& request, const std::vector<std::string>& pre,
                         const std::vector<std::string>& post, Diagnostics& diagnostics) {
    bool direct_reader = true;
    std::string held;
    const std::string* text = request.text;
    if (request.source == ParseRequest::Source::file) {
        bool tried_in_pieces = false;
        FileTree in_pieces = parse_file_in_pieces(request.filename, pre, post, tried_in_pieces, diagnostics);
        if (in_pieces.root != nullptr) {
            return in_pieces;
        }
        direct_reader = !tried_in_pieces;
        held = file_text(request.filename);
        text = &held;
    }
    if (std::size_t mark = byte_order_mark_size(*text)) {
        held = text->substr(mark);
        text = &held;
    }
    IncludedFile parsed =
        pre.empty() && post.empty()
            ? parse_tree(request.filename, *text, direct_reader)
            : parse_tree(request.filename, quarl::join_lines(pre, *text, post), direct_reader,
                         first_post_line(pre, *text, post));
    diagnostics.take(parsed.errors, parsed.usable);
    return std::move(parsed.tree);
}

}  // namespace

std::unique_ptr<quarl::Node> read_document(const ParseRequest& request) {
    static const std::vector<std::string> kNoLines;
    Diagnostics diagnostics;
    FileTree parsed = parse_main_text(request, request.pre != nullptr ? *request.pre : kNoLines,
                                      request.post != nullptr ? *request.post : kNoLines, diagnostics);
    if (parsed.has_includes) {
        fs::path base;
        if (request.source == ParseRequest::Source::text) {
            // A working directory that is gone leaves relative includes unresolvable (they then cannot
            // be opened), not the absolute ones.
            std::error_code no_directory;
            base = fs::current_path(no_directory);
        } else {
            base = request.filename.parent_path();
        }
        expand_includes(parsed, base, request.filename, diagnostics,
                        parsed_files(request.limits, request.include_texts), request.limits);
    }
    return std::move(parsed.root);
}

}  // namespace quarl_detail

namespace quarl {

using quarl_detail::ParseRequest;
using quarl_detail::read_document;
using quarl_detail::request_for;

std::unique_ptr<Node> parse_file(const std::filesystem::path& fname, const std::vector<std::string>& pre,
                                 const std::vector<std::string>& post) {
    return read_document(request_for(ParseRequest::Source::file, fname, nullptr, pre, post));
}

std::unique_ptr<Node> parse_file_content(const std::filesystem::path& fname, const std::string& content,
                                         const std::vector<std::string>& pre, const std::vector<std::string>& post) {
    return read_document(request_for(ParseRequest::Source::content_of_file, fname, &content, pre, post));
}

std::unique_ptr<Node> parse_text(const std::string& input, const std::vector<std::string>& pre,
                                 const std::vector<std::string>& post) {
    return read_document(request_for(ParseRequest::Source::text, {}, &input, pre, post));
}

}  // namespace quarl
