// The parse entry points: joining pre and post lines with the main text, reading files, and handing
// the include walk the trees of the files that include lines name.
#include "quarl/parse.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <istream>
#include <limits>
#include <system_error>
#include <utility>

#include "include_texts.h"
#include "include_walk.h"
#include "lexical_rules.h"
#include "parse_driver.h"
#include "parsed_document.h"
#include "paths.h"

namespace quarl {

namespace {

namespace fs = std::filesystem;
using quarl_detail::ParseDriver;
using quarl_detail::Diagnostics;
using quarl_detail::FileTree;
using quarl_detail::IncludedFile;
using quarl_detail::IncludedFiles;
using quarl_detail::ParsedDocument;

// Whether a parse settles its text's top list, or leaves it to the list it joins (an included file's).
enum class TopList { settled, joins_includer };

// Parses `text`, which is only read: the caller keeps it until the parse returns. Without
// `simple_reader` the direct reader is not tried (it has already given up on this text).
IncludedFile parse_tree(const fs::path& filename, const std::string& text, bool simple_reader = true,
                        int first_post_line = std::numeric_limits<int>::max(), TopList top_list = TopList::settled) {
    quarl_detail::ParseOptions options;
    options.direct_reader = simple_reader;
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
    parsed.tree = {driver.take_root(), driver.include_count() > 0, driver.take_override_fields(),
                   driver.take_reported_duplicates()};
    return parsed;
}

// As parse_tree, with its diagnostics going to `diagnostics`: a tree that only has duplicate fields
// is still returned when the call keeps going.
FileTree parse_one(const fs::path& filename, const std::string& text, Diagnostics& diagnostics,
                   bool simple_reader = true, int first_post_line = std::numeric_limits<int>::max()) {
    IncludedFile parsed = parse_tree(filename, text, simple_reader, first_post_line);
    diagnostics.take(parsed.errors, parsed.usable);
    return std::move(parsed.tree);
}

// The included files read from disk within `limits` (or from `texts`, where it holds them) and parsed.
IncludedFiles parsed_files(const IncludeLimits& limits, const quarl_detail::IncludeTexts* texts = nullptr) {
    return [&limits, texts](const fs::path& resolved) {
        IncludedFile file;
        std::string text;
        file.read = texts != nullptr && (*texts)(resolved, text) ? quarl_detail::IncludeRead::ok
                                                                  : quarl_detail::read_include_text(resolved, text, limits);
        if (file.read == quarl_detail::IncludeRead::ok) {
            text.erase(0, quarl_detail::byte_order_mark_size(text));
            file = parse_tree(resolved, text, true, std::numeric_limits<int>::max(), TopList::joins_includer);
        }
        return file;
    };
}

}  // namespace

std::string join_lines(const std::vector<std::string>& pre, const std::string& main_text,
                       const std::vector<std::string>& post) {
    std::size_t size = main_text.size();
    for (const auto& line : pre) {
        size += line.size() + 1;
    }
    for (const auto& line : post) {
        size += line.size() + 1;
    }
    std::string joined;
    joined.reserve(size);
    for (const auto& line : pre) {
        joined += line;
        joined += '\n';
    }
    joined += main_text;
    for (const auto& line : post) {
        joined += '\n';
        joined += line;
    }
    return joined;
}

namespace {

// The pieces in which parse_file reads a file: large enough that the cost per piece does not show.
constexpr std::size_t kPieceSize = std::size_t(1) << 20;

// The text of `pre`, the file `in` and `post` joined as join_lines joins them, handed out in pieces.
class JoinedFileSource {
public:
    // Once the file's text is all handed out, `driver` learns the line the post lines start on.
    JoinedFileSource(const std::vector<std::string>& pre, std::istream& in, const std::vector<std::string>& post,
                     ParseDriver& driver)
        : _before(join_lines(pre, {}, {})), _in(in), _after(join_lines({}, {}, post)), _driver(driver),
          _lines_before_post(static_cast<std::size_t>(std::count(_before.begin(), _before.end(), '\n')) + 2) {}

    std::size_t operator()(std::string& held, std::size_t max) {
        std::size_t given = take(_before, _before_taken, held, max);
        if (given < max && !_file_done) {
            std::size_t old_size = held.size();
            held.resize(old_size + (max - given));
            _in.read(&held[old_size], static_cast<std::streamsize>(max - given));
            std::size_t read = static_cast<std::size_t>(_in.gcount());
            held.resize(old_size + read);
            given += read;
            _lines_before_post += static_cast<std::size_t>(std::count(held.end() - static_cast<std::ptrdiff_t>(read), held.end(), '\n'));
            _file_done = read == 0;
            if (_file_done && !_after.empty()) {
                _driver.set_first_post_line(
                    static_cast<int>(std::min<std::size_t>(_lines_before_post, std::numeric_limits<int>::max())));
            }
        }
        if (given < max && _file_done) {
            given += take(_after, _after_taken, held, max - given);
        }
        return given;
    }

private:
    // Appends up to `max` bytes of `text` from `taken` on.
    static std::size_t take(const std::string& text, std::size_t& taken, std::string& held, std::size_t max) {
        std::size_t count = std::min(max, text.size() - taken);
        held.append(text, taken, count);
        taken += count;
        return count;
    }

    std::string _before;
    std::size_t _before_taken = 0;
    std::istream& _in;
    bool _file_done = false;
    std::string _after;
    std::size_t _after_taken = 0;
    ParseDriver& _driver;
    std::size_t _lines_before_post;
};

// The document in the regular file `fname`, with `pre` and `post` around its text, when the direct
// reader takes it: read piece by piece, so that the file's whole text is never held beside its tree.
// Null, with `tried` telling whether the direct reader gave up, when the text must be read whole.
std::unique_ptr<Node> parse_file_in_pieces(const fs::path& fname, const std::vector<std::string>& pre,
                                           const std::vector<std::string>& post, bool& tried,
                                           Diagnostics& diagnostics) {
    tried = false;
    std::error_code error;
    // A file smaller than one piece is read whole, with a buffer of its size: pieces pay for their
    // buffers only where they spare holding a large text beside its tree.
    const std::uintmax_t size = fs::file_size(fname, error);
    if (error || size > quarl_detail::kMaxInputSize || size < kPieceSize) {
        return nullptr;
    }
    std::ifstream in(fname, std::ios::in | std::ios::binary);
    if (!in.is_open()) {
        return nullptr;
    }
    char mark[3] = {};
    in.read(mark, sizeof mark);
    if (quarl_detail::byte_order_mark_size(std::string_view(mark, static_cast<std::size_t>(in.gcount()))) == 0) {
        in.clear();
        in.seekg(0);
    }
    ParseDriver driver(fname, std::string());
    JoinedFileSource joined(pre, in, post, driver);
    quarl_detail::TextSource source = std::ref(joined);
    tried = true;
    bool read = driver.parse_in_pieces(source, kPieceSize);
    if (in.bad()) {
        throw Error("cannot read file '" + fname.u8string() + "'");
    }
    if (!read) {
        return nullptr;
    }
    std::vector<ErrorMessage> found = driver.take_errors();
    diagnostics.take(found, !driver.syntax_error());
    return driver.take_root();
}

// The document of the file `fname` whose text `content` has been read, with `pre` and `post` joined
// around it. Without `simple_reader` the direct reader is not tried.
ParsedDocument parse_content_into(const fs::path& fname, const std::string& content,
                                  const std::vector<std::string>& pre, const std::vector<std::string>& post,
                                  Diagnostics& diagnostics, bool simple_reader = true,
                                  const IncludeLimits& limits = {}) {
    if (std::size_t mark = quarl_detail::byte_order_mark_size(content)) {
        return parse_content_into(fname, content.substr(mark), pre, post, diagnostics, simple_reader, limits);
    }
    FileTree parsed = pre.empty() && post.empty()
                            ? parse_one(fname, content, diagnostics, simple_reader)
                            : parse_one(fname, join_lines(pre, content, post), diagnostics, simple_reader,
                                        quarl_detail::first_post_line(pre, content, post));
    if (parsed.has_includes) {
        expand_includes(parsed, fname.parent_path(), fname, diagnostics, parsed_files(limits), limits);
    }
    return {std::move(parsed.root), std::move(diagnostics.found)};
}

ParsedDocument parse_file_into(const fs::path& fname, const std::vector<std::string>& pre,
                          const std::vector<std::string>& post, Diagnostics& diagnostics) {
    bool tried_in_pieces = false;
    if (std::unique_ptr<Node> root = parse_file_in_pieces(fname, pre, post, tried_in_pieces, diagnostics)) {
        return {std::move(root), std::move(diagnostics.found)};
    }
    std::string content;
    switch (quarl_detail::read_file_text(fname, content)) {
        case quarl_detail::FileRead::cannot_open:
            throw Error("cannot open file '" + fname.u8string() + "'");
        case quarl_detail::FileRead::cannot_read:
            throw Error("cannot read file '" + fname.u8string() + "'");
        case quarl_detail::FileRead::ok:
            break;
    }
    return parse_content_into(fname, content, pre, post, diagnostics, !tried_in_pieces);
}

ParsedDocument parse_text_into(const std::string& input, const std::vector<std::string>& pre,
                          const std::vector<std::string>& post, Diagnostics& diagnostics,
                          const IncludeLimits& limits = {}) {
    if (std::size_t mark = quarl_detail::byte_order_mark_size(input)) {
        return parse_text_into(input.substr(mark), pre, post, diagnostics, limits);
    }
    FileTree parsed = pre.empty() && post.empty()
                            ? parse_one({}, input, diagnostics)
                            : parse_one({}, join_lines(pre, input, post), diagnostics, true,
                                        quarl_detail::first_post_line(pre, input, post));
    if (parsed.has_includes) {
        // A working directory that is gone leaves relative includes unresolvable (they then cannot be
        // opened), not the absolute ones.
        std::error_code no_directory;
        fs::path base = fs::current_path(no_directory);
        expand_includes(parsed, base, {}, diagnostics, parsed_files(limits), limits);
    }
    return {std::move(parsed.root), std::move(diagnostics.found)};
}

// The outcome of `parse` (one of the two above) for a caller that wants every diagnostic: never throws
// for a problem of the document.
template <typename Parse>
ParsedDocument parse_keeping_going(Parse parse) {
    Diagnostics diagnostics;
    diagnostics.keep_going = true;
    try {
        return parse(diagnostics);
    } catch (const Error& error) {
        ParsedDocument failed{nullptr, std::move(diagnostics.found)};
        failed.errors.insert(failed.errors.end(), error.messages().begin(), error.messages().end());
        return failed;
    }
}

}  // namespace

std::unique_ptr<Node> parse_file(const std::filesystem::path& fname, const std::vector<std::string>& pre,
                                 const std::vector<std::string>& post) {
    Diagnostics diagnostics;
    return parse_file_into(fname, pre, post, diagnostics).root;
}

std::unique_ptr<Node> parse_file_content(const std::filesystem::path& fname, const std::string& content,
                                         const std::vector<std::string>& pre, const std::vector<std::string>& post) {
    Diagnostics diagnostics;
    return parse_content_into(fname, content, pre, post, diagnostics).root;
}

std::unique_ptr<Node> parse_text(const std::string& input, const std::vector<std::string>& pre,
                                 const std::vector<std::string>& post) {
    Diagnostics diagnostics;
    return parse_text_into(input, pre, post, diagnostics).root;
}

}  // namespace quarl

namespace quarl_detail {

int first_post_line(const std::vector<std::string>& pre, const std::string& main_text,
                    const std::vector<std::string>& post) {
    if (post.empty()) {
        return std::numeric_limits<int>::max();
    }
    // Each pre line ends with a line feed of its own, and may hold more; the post lines start on the
    // line after the main text's last.
    std::size_t lines = static_cast<std::size_t>(std::count(main_text.begin(), main_text.end(), '\n')) + 2;
    for (const std::string& line : pre) {
        lines += static_cast<std::size_t>(std::count(line.begin(), line.end(), '\n')) + 1;
    }
    return static_cast<int>(std::min<std::size_t>(lines, std::numeric_limits<int>::max()));
}

ParsedDocument parse_file_keeping_going(const std::filesystem::path& fname, const std::vector<std::string>& pre,
                                        const std::vector<std::string>& post) {
    return quarl::parse_keeping_going(
        [&](Diagnostics& diagnostics) { return quarl::parse_file_into(fname, pre, post, diagnostics); });
}

ParsedDocument parse_file_content_keeping_going(const std::filesystem::path& fname, const std::string& content,
                                                const std::vector<std::string>& pre,
                                                const std::vector<std::string>& post,
                                                const quarl::IncludeLimits& limits) {
    return quarl::parse_keeping_going([&](Diagnostics& diagnostics) {
        return quarl::parse_content_into(fname, content, pre, post, diagnostics, true, limits);
    });
}

ParsedDocument parse_text_keeping_going(const std::string& input, const std::vector<std::string>& pre,
                                        const std::vector<std::string>& post, const quarl::IncludeLimits& limits) {
    return quarl::parse_keeping_going([&](Diagnostics& diagnostics) {
        return quarl::parse_text_into(input, pre, post, diagnostics, limits);
    });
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
    std::filesystem::path path = quarl_detail::include_file_path(written);
    if (path.has_root_directory()) {
        return path;
    }
    return (including_file.empty() ? working_directory(written) : including_file.parent_path()) / path;
}

std::unique_ptr<quarl::Node> parse_text_of_file(const std::filesystem::path& filename, const std::string& text,
                                                const IncludeTexts& texts, const quarl::IncludeLimits& limits) {
    Diagnostics diagnostics;
    FileTree parsed = quarl::parse_one(filename, text, diagnostics);
    if (parsed.has_includes) {
        std::filesystem::path base = filename.empty() ? working_directory(".") : filename.parent_path();
        expand_includes(parsed, base, filename, diagnostics, quarl::parsed_files(limits, &texts), limits);
    }
    return std::move(parsed.root);
}

}  // namespace quarl_detail
