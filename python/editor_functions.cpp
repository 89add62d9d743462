// What an editor asks beyond the document model: values written as text, semantic tokens, symbols,
// and where an effective value comes from.
#include <nanobind/stl/filesystem.h>
#include <nanobind/stl/optional.h>
#include <nanobind/stl/pair.h>
#include <nanobind/stl/string.h>
#include <nanobind/stl/tuple.h>
#include <nanobind/stl/vector.h>

#include "bindings.h"
#include "quarl/node.h"
#include "quarl/path_lookup.h"
#include "quarl/semantic_tokens.h"
#include "quarl/source.h"
#include "quarl/symbols.h"
#include "quarl/value_text.h"
#include "shared_document.h"

namespace quarl_python {

using namespace nb::literals;

namespace {

// Falls back to the first of the document's files, so the document must have at least one. The
// reference points into `document`: a caller must keep its hold for as long as it uses the result.
const quarl::SourceFile& file_in(const quarl::SourceDocument& document, const std::optional<std::filesystem::path>& file) {
    return file ? document.file(*file) : document.files().front();
}

using Bounds = std::pair<std::size_t, std::size_t>;

}  // namespace

void bind_editor_functions(nb::module_& m) {
    // to_value turns the Python object into the library's own value and to_qel_text writes that
    // out. The argument is a bare handle, which tells a reader nothing about the types taken, so
    // the signature is spelled out by hand.
    m.def(
        "value_text", [](nb::handle value) { return quarl::to_qel_text(to_value(value)); }, "value"_a,
        nb::sig("def value_text(value: bool | int | float | str | collections.abc.Sequence[bool | int | float | str] | "
                "collections.abc.Sequence[collections.abc.Sequence[bool | int | float | str]]) -> str"),
        "The value text that reads back as `value` (a string quoted where it must be). Raises Error for "
        "a value no text reads back as.");
    m.def(
        "semantic_tokens",
        [](SharedDocument& shared, std::size_t begin, std::size_t end, std::size_t line,
           std::size_t line_start, const std::optional<std::filesystem::path>& file) {
            SharedDocument::Held document = shared.hold();
            const quarl::SourceFile& source = file_in(*document, file);
            // The tokens are found first and then rewritten as differences from one to the next:
            // of two tokens on one line at columns 0 and 7, the second gets line delta 0 and start
            // delta 7. `line` and `line_start` must describe the same line, or the positions come
            // out shifted.
            return quarl::relative_token_form(source, quarl::semantic_tokens(source, begin, end), line, line_start);
        },
        "document"_a, "begin"_a, "end"_a, "line"_a = 0, "line_start"_a = 0, "file"_a = nb::none(),
        nb::sig("def semantic_tokens(document: SourceDocument, begin: int, end: int, line: int = 0, line_start: int = 0, "
                "file: str | os.PathLike[str] | None = None) -> list[int]"),
        "The semantic tokens of the bytes [begin, end) of the main file of `document` (or of `file`),\n"
        "lines counted from `line` (from 0), which starts at byte `line_start` at or before `begin`;\n"
        "five numbers a token in the relative form of the language server protocol: line delta, start\n"
        "delta and length in UTF-16 code units, kind, 0. Kinds count from 0 in this order: section,\n"
        "field, operator, number, string, keyword, reference mark, reference part, command, comment,\n"
        "include path.");
    m.def(
        "find_symbols",
        [](SharedDocument& shared, const std::string& query, std::size_t limit,
           const std::optional<std::filesystem::path>& file) {
            SharedDocument::Held document = shared.hold();
            std::vector<std::tuple<std::string, bool, Bounds, Bounds>> out;
            // The symbols live in a temporary that lasts as long as the loop, so each path can be
            // moved out. The spans become plain pairs, which leaves nothing in the result that
            // refers to the document after the hold ends.
            for (quarl::Symbol& symbol : quarl::find_symbols(file_in(*document, file), query, limit)) {
                out.emplace_back(std::move(symbol.path), symbol.section, Bounds{symbol.name.begin, symbol.name.end},
                                 Bounds{symbol.span.begin, symbol.span.end});
            }
            return out;
        },
        "document"_a, "query"_a, "limit"_a, "file"_a = nb::none(),
        nb::sig("def find_symbols(document: SourceDocument, query: str, limit: int, file: str | os.PathLike[str] | None = None) "
                "-> list[tuple[str, bool, tuple[int, int], tuple[int, int]]]"),
        "The sections and fields that the main file of `document` (or `file`) writes whose paths hold the\n"
        "characters of `query` in order, case aside: (path, is a section, name span, item span), at most\n"
        "`limit`, in text order.");
    m.def(
        "effective_field",
        [](SharedDocument& shared, const std::string& path)
            -> std::optional<std::tuple<std::optional<std::string>, std::filesystem::path, std::size_t, int, std::string>> {
            SharedDocument::Held held = shared.hold();
            const quarl::SourceDocument& document = *held;
            // The tree owns `node`, so the pointer may be used only while `held` is in scope. A
            // path that finds nothing and one that finds a section both end in None.
            const quarl::Node* node = quarl::node_at(document.tree(), path);
            if (node == nullptr || node->type() != quarl::NodeType::Field) {
                return std::nullopt;
            }
            // The origin leads from a node of the effective tree back to the file and item that
            // wrote it. A field without an origin also gives None.
            std::optional<quarl::SourceDocument::Origin> origin = document.origin(*node);
            if (!origin) {
                return std::nullopt;
            }
            std::optional<std::string> value;
            try {
                // Without a path, param reads this node itself. Only quarl::Error is caught, so a
                // failed expression still lets the caller learn where the field was written, while
                // other exceptions go on to Python.
                value = node->param<std::string>();
            } catch (const quarl::Error&) {
                // a value whose expression fails has no expansion to show; its diagnostic says why
            }
            const quarl::SyntaxItem& item = origin->file->items()[origin->item];
            // The operator is cut out of the file's text and copied into a string of its own,
            // because the tuple is converted after `held` has gone.
            return std::make_tuple(value, origin->file->path(), origin->item, item.line,
                                   std::string(origin->file->slice(origin->file->op(item))));
        },
        "document"_a, "path"_a,
        nb::sig("def effective_field(document: SourceDocument, path: str) "
                "-> tuple[str | None, pathlib.Path, int, int, str] | None"),
        "The field at `path` of the effective tree of `document`, without copying the tree: its value\n"
        "as read (${...} expanded; None when that fails), the file, item index and line (from 1) of the\n"
        "line that wrote it and that line's operator; None when `path` is not a field. Raises Error when\n"
        "the files do not parse.");
    m.def(
        "paths_below",
        [](SharedDocument& shared, const std::string& path, const std::string& start, std::size_t limit) {
            SharedDocument::Held document = shared.hold();
            std::vector<std::pair<std::string, bool>> found;
            const quarl::Node& tree = document->tree();
            // An empty path means the tree itself. The section found here is where the walk begins
            // and is never listed.
            const quarl::Node* top = path.empty() ? &tree : tree.find(path);
            if (top == nullptr || top->type() == quarl::NodeType::Field) {
                return found;
            }
            // Depth first in document order; a section is entered only where a path that starts with
            // `start` can lie below it.
            std::vector<const quarl::Node*> pending{top};
            // The limit is tested before each node is taken, so a limit of 0 gives an empty list
            // and a full list ends the walk at once.
            while (!pending.empty() && found.size() < limit) {
                const quarl::Node* node = pending.back();
                pending.pop_back();
                if (node != top) {
                    // The full path counts from the top of the tree, not from `path`, so `start`
                    // has to be written from the top as well.
                    std::string full = node->fullpath();
                    // Comparing only the first start.size() characters tests for a prefix; a
                    // shorter `full` is unequal, and an empty `start` matches everything.
                    if (full.compare(0, start.size(), start) == 0) {
                        found.emplace_back(full, node->type() == quarl::NodeType::Section);
                    }
                    // A field has nothing below it. A section is entered when it matches or when
                    // `start` leads through it: for `start` 'a/b', section 'a' is not listed, but
                    // 'a/' begins 'a/b', so it is entered. Section 'ab' is passed over, since
                    // 'ab/' does not begin 'a/b'; without the added slash, a section whose name is
                    // only part of a component would be entered too.
                    if (node->type() == quarl::NodeType::Field ||
                        (full.compare(0, start.size(), start) != 0 && start.compare(0, full.size() + 1, full + "/") != 0)) {
                        continue;
                    }
                }
                std::vector<const quarl::Node*> children = node->children();
                // The last entry of `pending` is taken first, so children go in from last to
                // first. The first child then comes out next, followed by all that lies below it,
                // before its siblings.
                for (auto child = children.rbegin(); child != children.rend(); ++child) {
                    if ((*child)->type() == quarl::NodeType::Field || (*child)->type() == quarl::NodeType::Section) {
                        pending.push_back(*child);
                    }
                }
            }
            return found;
        },
        "document"_a, "path"_a, "start"_a, "limit"_a,
        "The fields and sections below the section at `path` ('' for the top) of the effective tree of\n"
        "`document` whose full paths start with `start`, as (full path, is a section), in document order,\n"
        "at most `limit`; found without copying the tree and without entering the sections no such path\n"
        "lies in. Empty when `path` is no section. Raises Error when the files do not parse.");
}

}  // namespace quarl_python
