// The parse entry points: joining pre and post lines with the main text, reading files, and replacing
// include placeholders by the content of the files they name.
#include "quarl/parse.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <istream>
#include <limits>
#include <system_error>
#include <unordered_set>
#include <utility>

#include "include_node.h"
#include "include_texts.h"
#include "lexical_rules.h"
#include "parse_driver.h"
#include "parsed_document.h"
#include "node_access.h"

namespace quarl {

using quarl_detail::NodeAccess;

namespace {

namespace fs = std::filesystem;
using quarl_detail::IncludeNode;
using quarl_detail::NodeList;
using quarl_detail::ParseDriver;
using quarl_detail::ParsedDocument;

// The diagnostics of one call of an entry point. A call that keeps going goes on past duplicate
// fields, so that every problem of the tree it could build is reported; otherwise the first
// diagnostics end the call.
struct Diagnostics {
    bool keep_going = false;
    std::vector<ErrorMessage> found;

    // Ends the call with `error`, after what was found before it.
    [[noreturn]] void fail(const Error& error) {
        found.insert(found.end(), error.messages().begin(), error.messages().end());
        Error all(found);
        found.clear();
        throw all;
    }
    // Takes the diagnostics of one parse; ends the call unless it keeps going over a usable tree.
    void take(std::vector<ErrorMessage>& messages, bool tree_usable) {
        found.insert(found.end(), messages.begin(), messages.end());
        if (!found.empty() && (!keep_going || !tree_usable)) {
            fail(Error(std::vector<ErrorMessage>{}));
        }
    }
};

struct ParsedText {
    std::unique_ptr<Root> root;
    bool has_includes = false;
    // The fields written with ":=" that are still in the tree, and the duplicates reported already,
    // for settling included content.
    std::unordered_set<const Node*> override_fields;
    std::unordered_set<const Node*> reported_duplicates;
};

// Parses `text`, which is only read: the caller keeps it until the parse returns. Without
// `simple_reader` the direct reader is not tried (it has already given up on this text). The
// diagnostics go to `diagnostics`; a tree that only has duplicate fields is still returned when
// the call keeps going.
// Whether a parse settles its text's top list, or leaves it to the list it joins (an included file's).
enum class TopList { settled, joins_includer };

ParsedText parse_one(const fs::path& filename, const std::string& text, Diagnostics& diagnostics,
                     bool simple_reader = true, int first_post_line = std::numeric_limits<int>::max(),
                     TopList top_list = TopList::settled) {
    ParseDriver driver(filename, text);
    driver.use_simple_reader = simple_reader;
    driver.settles_top_list = top_list == TopList::settled;
    driver.first_post_line = first_post_line;
    if (!driver.parse() && driver.errors.empty()) {
        driver.errors.push_back(ErrorMessage{{}, 0, 0, "parse failed (unknown error)"});
    }
    bool usable = driver.root != nullptr && !driver.syntax_error;
    diagnostics.take(driver.errors, usable);
    return {std::move(driver.root), driver.include_count > 0, std::move(driver.override_fields),
            std::move(driver.reported_duplicates)};
}

// The line of the joined text on which the first of `post` stands, after `pre` and `main_text`.
int first_post_line(const std::vector<std::string>& pre, const std::string& main_text,
                    const std::vector<std::string>& post) {
    if (post.empty()) {
        return std::numeric_limits<int>::max();
    }
    std::size_t lines = pre.size() + static_cast<std::size_t>(std::count(main_text.begin(), main_text.end(), '\n')) + 2;
    return static_cast<int>(std::min<std::size_t>(lines, std::numeric_limits<int>::max()));
}

// A node that holds include placeholders among its children, with those placeholders in order.
struct IncludeHolder {
    Node* node;
    std::vector<const IncludeNode*> includes;
};

// The nodes of `top` that hold placeholders, in the order in which they are expanded: the sections
// below a node (in child order) before the node itself.
std::vector<IncludeHolder> find_include_holders(Node& top) {
    std::vector<IncludeHolder> holders;
    std::vector<Node*> pending{&top};
    while (!pending.empty()) {
        Node* node = pending.back();
        pending.pop_back();
        IncludeHolder holder{node, {}};
        for (Node* child : node->children()) {
            NodeType kind = child->type();
            if (kind == NodeType::Section || kind == NodeType::Root) {
                pending.push_back(child);
            } else if (kind == NodeType::Blank) {
                if (auto* include = dynamic_cast<const IncludeNode*>(child)) {
                    holder.includes.push_back(include);
                }
            }
        }
        if (!holder.includes.empty()) {
            holders.push_back(std::move(holder));
        }
    }
    // Children were taken last-first, so the reversed visiting order is the expansion order.
    std::reverse(holders.begin(), holders.end());
    return holders;
}

// The expanded content of placeholders whose includer's top list is not spliced yet: an included
// file's top list joins the list of its own includer, so its placeholders are replaced only when that
// list is spliced, in one pass however long a chain of files including files is.
using PendingContent = std::unordered_map<const Node*, std::unique_ptr<Node>>;

// Keeps the content of the placeholders of an included file's top list for the splice of the list
// it joins.
void defer_includes(IncludeHolder& holder, NodeList& included, PendingContent& pending) {
    for (std::size_t i = 0; i < included.size(); ++i) {
        pending[holder.includes[i]] = std::move(included[i]);
    }
}

// Replaces each placeholder of `holder` by the children of the matching root in `included`, and each
// placeholder those children hold that has pending content by that content, and so on down.
void splice_includes(IncludeHolder& holder, NodeList& included, PendingContent& pending) {
    defer_includes(holder, included, pending);
    NodeList spliced;
    struct Open {
        NodeList list;
        std::size_t next;
    };
    std::vector<Open> stack;
    stack.push_back({NodeAccess::take_children(*holder.node), 0});
    while (!stack.empty()) {
        Open& top = stack.back();
        if (top.next == top.list.size()) {
            stack.pop_back();
            continue;
        }
        std::unique_ptr<Node>& child = top.list[top.next++];
        auto content = child->type() == NodeType::Blank ? pending.find(child.get()) : pending.end();
        if (content == pending.end()) {
            spliced.push_back(std::move(child));
            continue;
        }
        NodeList children = NodeAccess::take_children(*content->second);
        pending.erase(content);
        stack.push_back({std::move(children), 0});
    }
    NodeAccess::adopt_children(*holder.node, std::move(spliced));
}

// The identity of a file for cycle detection.
fs::path file_identity(const fs::path& path) {
    std::error_code error;
    fs::path identity = fs::weakly_canonical(path, error);
    if (error) {
        identity = fs::absolute(path, error).lexically_normal();
    }
    if (error) {
        // Without a working directory a relative path stands for itself.
        identity = path.lexically_normal();
    }
    return identity;
}

Error include_error(const IncludeNode& include, const std::string& message) {
    return Error(std::vector<ErrorMessage>{{include.filename(), include.line(), include.column(), message, "include-error"}});
}

// Settles the lists that included content joins, with the ":=" fields of every text read.
class SplicedSettler {
public:
    // Takes what settling needs of a text spliced in: its ":=" fields and the duplicates it reported.
    void add_text(const ParsedText& parsed) {
        _settler.override_fields.insert(parsed.override_fields.begin(), parsed.override_fields.end());
        _settler.reported_duplicates.insert(parsed.reported_duplicates.begin(), parsed.reported_duplicates.end());
    }
    void settle(Node& holder) { _settler.settle_spliced(holder); }
    // The duplicate fields found across files.
    std::vector<ErrorMessage>& errors() { return _settler.errors; }

private:
    ParseDriver _settler{fs::path(), std::string()};
};

// One file whose placeholders are being replaced; the files being expanded form a stack, each one
// included by the one below it.
struct Expansion {
    Expansion(std::unique_ptr<Node> owned, fs::path base_dir, fs::path file_name, fs::path file_identity)
        : owned_root(std::move(owned)), base(std::move(base_dir)), name(std::move(file_name)),
          identity(std::move(file_identity)) {}

    std::unique_ptr<Node> owned_root;  // null for the caller's root
    fs::path base;                     // directory for relative include paths
    fs::path name;                     // the file's name, for cycle messages
    fs::path identity;                 // empty for a text that is not a file
    std::vector<IncludeHolder> holders;
    std::size_t holder = 0;    // the holder whose placeholders are being replaced
    NodeList included;         // expanded content for the current holder's placeholders so far
};

// Replaces every placeholder below `top`, depth first and in order, by the expanded content of the
// file it names, and settles each list that content joins. Runs from an explicit stack: neither deep
// trees nor long include chains recurse.
void expand_includes(Node& top, const fs::path& base, const fs::path& name, SplicedSettler& settler,
                     Diagnostics& diagnostics, const IncludeLimits& limits, const quarl_detail::IncludeTexts* texts) {
    std::vector<Expansion> stack;
    PendingContent pending;
    // The identities of the files on the stack, so that a cycle is found without a scan of the stack.
    std::unordered_set<std::string> open_files;
    stack.emplace_back(nullptr, base, name, name.empty() ? fs::path() : file_identity(name));
    stack.back().holders = find_include_holders(top);
    if (!name.empty()) {
        open_files.insert(stack.back().identity.native());
    }
    while (!stack.empty()) {
        Expansion& current = stack.back();
        if (current.holder == current.holders.size()) {
            std::unique_ptr<Node> finished = std::move(current.owned_root);
            open_files.erase(current.identity.native());
            stack.pop_back();
            if (!stack.empty()) {
                stack.back().included.push_back(std::move(finished));
            }
            continue;
        }
        IncludeHolder& holder = current.holders[current.holder];
        if (current.included.size() == holder.includes.size()) {
            // The top list of an included file is spliced and settled as part of the list it joins:
            // done at every level, a chain of files each including the next would move and settle its
            // growing list once per level.
            if (holder.node == current.owned_root.get()) {
                defer_includes(holder, current.included, pending);
            } else {
                splice_includes(holder, current.included, pending);
                settler.settle(*holder.node);
            }
            current.included.clear();
            ++current.holder;
            continue;
        }

        const IncludeNode& include = *holder.includes[current.included.size()];
        fs::path written = include.include_path();
        fs::path resolved = written.has_root_directory() ? written : current.base / written;
        std::string text;
        quarl_detail::IncludeRead result = texts != nullptr && (*texts)(resolved, text)
                                               ? quarl_detail::IncludeRead::ok
                                               : quarl_detail::read_include_text(resolved, text, limits);
        switch (result) {
            case quarl_detail::IncludeRead::cannot_open:
                throw include_error(include, "cannot open include file '" + include.include_path() + "'");
            case quarl_detail::IncludeRead::cannot_read:
                throw include_error(include, "cannot read include file '" + include.include_path() + "'");
            case quarl_detail::IncludeRead::not_regular:
                throw include_error(include, "include file '" + include.include_path() + "' is not a regular file");
            case quarl_detail::IncludeRead::too_large:
                throw include_error(include, "include file '" + include.include_path() + "' is larger than " +
                                                 std::to_string(limits.max_file_size) + " bytes");
            case quarl_detail::IncludeRead::ok:
                break;
        }
        fs::path identity = file_identity(resolved);
        if (open_files.count(identity.native()) != 0) {
            auto repeated = std::find_if(stack.begin(), stack.end(),
                                         [&](const Expansion& open) { return open.identity == identity; });
            std::string cycle;
            for (auto it = repeated; it != stack.end(); ++it) {
                cycle += it->name.lexically_normal().string() + " -> ";
            }
            throw include_error(include, "include cycle: " + cycle + resolved.lexically_normal().string());
        }
        open_files.insert(identity.native());

        text.erase(0, quarl_detail::byte_order_mark_size(text));
        ParsedText parsed =
            parse_one(resolved, text, diagnostics, true, std::numeric_limits<int>::max(), TopList::joins_includer);
        settler.add_text(parsed);
        std::vector<IncludeHolder> holders;
        if (parsed.has_includes) {
            holders = find_include_holders(*parsed.root);
        }
        // `current` and `holder` are not used past this point: the push may move them.
        stack.emplace_back(std::move(parsed.root), resolved.parent_path(), resolved, std::move(identity));
        stack.back().holders = std::move(holders);
    }
}

// Expands the includes of `parsed`, the parse of the main text, into `diagnostics`. Included files'
// texts come from `texts` where it holds them, else from disk within `limits`.
void expand_includes(const ParsedText& parsed, const fs::path& base, const fs::path& name, Diagnostics& diagnostics,
                     const IncludeLimits& limits = {}, const quarl_detail::IncludeTexts* texts = nullptr) {
    SplicedSettler settler;
    settler.add_text(parsed);
    try {
        expand_includes(*parsed.root, base, name, settler, diagnostics, limits, texts);
    } catch (const Error& error) {
        diagnostics.found.insert(diagnostics.found.end(), settler.errors().begin(), settler.errors().end());
        diagnostics.fail(error);
    }
    diagnostics.take(settler.errors(), true);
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
    // Once the file's text is all handed out, `first_post_line` is set to the line the post lines start on.
    JoinedFileSource(const std::vector<std::string>& pre, std::istream& in, const std::vector<std::string>& post,
                     int& first_post_line)
        : _before(join_lines(pre, {}, {})), _in(in), _after(join_lines({}, {}, post)),
          _first_post_line(first_post_line), _lines_before_post(pre.size() + 2) {}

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
                _first_post_line = static_cast<int>(std::min<std::size_t>(_lines_before_post, std::numeric_limits<int>::max()));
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
    int& _first_post_line;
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
    JoinedFileSource joined(pre, in, post, driver.first_post_line);
    quarl_detail::TextSource source = std::ref(joined);
    tried = true;
    bool read = driver.parse_in_pieces(source, kPieceSize);
    if (in.bad()) {
        throw Error("cannot read file '" + fname.string() + "'");
    }
    if (!read) {
        return nullptr;
    }
    diagnostics.take(driver.errors, !driver.syntax_error);
    return std::move(driver.root);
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
    ParsedText parsed = pre.empty() && post.empty()
                            ? parse_one(fname, content, diagnostics, simple_reader)
                            : parse_one(fname, join_lines(pre, content, post), diagnostics, simple_reader,
                                        first_post_line(pre, content, post));
    if (parsed.has_includes) {
        expand_includes(parsed, fname.parent_path(), fname, diagnostics, limits);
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
            throw Error("cannot open file '" + fname.string() + "'");
        case quarl_detail::FileRead::cannot_read:
            throw Error("cannot read file '" + fname.string() + "'");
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
    ParsedText parsed = pre.empty() && post.empty()
                            ? parse_one({}, input, diagnostics)
                            : parse_one({}, join_lines(pre, input, post), diagnostics, true,
                                        first_post_line(pre, input, post));
    if (parsed.has_includes) {
        // A working directory that is gone leaves relative includes unresolvable (they then cannot be
        // opened), not the absolute ones.
        std::error_code no_directory;
        fs::path base = fs::current_path(no_directory);
        expand_includes(parsed, base, {}, diagnostics, limits);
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

ParsedDocument parse_file_keeping_going(const std::filesystem::path& fname, const std::vector<std::string>& pre,
                                        const std::vector<std::string>& post) {
    return quarl::parse_keeping_going(
        [&](quarl::Diagnostics& diagnostics) { return quarl::parse_file_into(fname, pre, post, diagnostics); });
}

ParsedDocument parse_file_content_keeping_going(const std::filesystem::path& fname, const std::string& content,
                                                const std::vector<std::string>& pre,
                                                const std::vector<std::string>& post,
                                                const quarl::IncludeLimits& limits) {
    return quarl::parse_keeping_going([&](quarl::Diagnostics& diagnostics) {
        return quarl::parse_content_into(fname, content, pre, post, diagnostics, true, limits);
    });
}

ParsedDocument parse_text_keeping_going(const std::string& input, const std::vector<std::string>& pre,
                                        const std::vector<std::string>& post, const quarl::IncludeLimits& limits) {
    return quarl::parse_keeping_going([&](quarl::Diagnostics& diagnostics) {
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
    std::filesystem::path path = written;
    if (path.has_root_directory()) {
        return path;
    }
    return (including_file.empty() ? working_directory(written) : including_file.parent_path()) / path;
}

namespace {

quarl_detail::ParsedDocument parse_text_of_file_into(const std::filesystem::path& filename, const std::string& text,
                                                     const IncludeTexts& texts, const quarl::IncludeLimits& limits,
                                                     quarl::Diagnostics& diagnostics) {
    quarl::ParsedText parsed = quarl::parse_one(filename, text, diagnostics);
    if (parsed.has_includes) {
        std::filesystem::path base = filename.empty() ? working_directory(".") : filename.parent_path();
        quarl::expand_includes(parsed, base, filename, diagnostics, limits, &texts);
    }
    return {std::move(parsed.root), std::move(diagnostics.found)};
}

}  // namespace

std::unique_ptr<quarl::Node> parse_text_of_file(const std::filesystem::path& filename, const std::string& text,
                                                const IncludeTexts& texts, const quarl::IncludeLimits& limits) {
    quarl::Diagnostics diagnostics;
    return parse_text_of_file_into(filename, text, texts, limits, diagnostics).root;
}

ParsedDocument parse_text_of_file_keeping_going(const std::filesystem::path& filename, const std::string& text,
                                                const IncludeTexts& texts, const quarl::IncludeLimits& limits) {
    return quarl::parse_keeping_going([&](quarl::Diagnostics& diagnostics) {
        return parse_text_of_file_into(filename, text, texts, limits, diagnostics);
    });
}

}  // namespace quarl_detail
