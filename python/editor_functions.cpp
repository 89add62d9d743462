// What an editor asks beyond the document model: values written as text, semantic tokens, symbols.
#include <nanobind/stl/filesystem.h>
#include <nanobind/stl/optional.h>
#include <nanobind/stl/pair.h>
#include <nanobind/stl/string.h>
#include <nanobind/stl/tuple.h>
#include <nanobind/stl/vector.h>

#include "bindings.h"
#include "quarl/semantic_tokens.h"
#include "quarl/source.h"
#include "quarl/symbols.h"
#include "quarl/value_text.h"

namespace quarl_python {

using namespace nb::literals;

namespace {

const quarl::SourceFile& file_in(const quarl::SourceDocument& document, const std::optional<std::filesystem::path>& file) {
    return file ? document.file(*file) : document.files().front();
}

using Bounds = std::pair<std::size_t, std::size_t>;

}  // namespace

void bind_editor_functions(nb::module_& m) {
    m.def(
        "value_text", [](nb::handle value) { return quarl::to_qel_text(to_value(value)); }, "value"_a,
        nb::sig("def value_text(value: bool | int | float | str | collections.abc.Sequence[bool | int | float | str] | "
                "collections.abc.Sequence[collections.abc.Sequence[bool | int | float | str]]) -> str"),
        "The value text that reads back as `value` (a string quoted where it must be). Raises Error for "
        "a value no text reads back as.");
    m.def(
        "semantic_tokens",
        [](const quarl::SourceDocument& document, std::size_t begin, std::size_t end,
           const std::optional<std::filesystem::path>& file) {
            const quarl::SourceFile& source = file_in(document, file);
            return quarl::relative_token_form(source, quarl::semantic_tokens(source, begin, end));
        },
        "document"_a, "begin"_a, "end"_a, "file"_a = nb::none(),
        nb::sig("def semantic_tokens(document: SourceDocument, begin: int, end: int, "
                "file: str | os.PathLike[str] | None = None) -> list[int]"),
        "The semantic tokens of the bytes [begin, end) of the main file of `document` (or of `file`),\n"
        "five numbers a token in the relative form of the language server protocol: line delta, start\n"
        "delta and length in UTF-16 code units, kind, 0. Kinds count from 0 in this order: section,\n"
        "field, operator, number, string, keyword, reference mark, reference part, command, comment,\n"
        "include path.");
    m.def(
        "find_symbols",
        [](const quarl::SourceDocument& document, const std::string& query, std::size_t limit,
           const std::optional<std::filesystem::path>& file) {
            std::vector<std::tuple<std::string, bool, Bounds, Bounds>> out;
            for (quarl::Symbol& symbol : quarl::find_symbols(file_in(document, file), query, limit)) {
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
}

}  // namespace quarl_python
