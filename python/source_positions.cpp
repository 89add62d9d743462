// Positions as editors count them (LineTable), and the document's line tables.
#include <nanobind/stl/filesystem.h>
#include <nanobind/stl/optional.h>
#include <nanobind/stl/pair.h>
#include <nanobind/stl/shared_ptr.h>

#include "bindings.h"
#include "quarl/source.h"
#include "quarl/text_positions.h"
#include "shared_document.h"

namespace quarl_python {

using namespace nb::literals;

namespace {

using Position = std::pair<std::size_t, std::size_t>;

// A std::pair crosses into Python as a plain tuple through the pair caster, so TextPosition itself
// needs no bound class.
Position as_pair(quarl::TextPosition position) { return {position.line, position.character}; }

}  // namespace

void bind_source_positions(nb::module_& m) {
    using quarl::LineTable;
    nb::class_<LineTable>(
        m, "LineTable",
        "The lines of one text, converting byte offsets to positions as editors count them (line and\n"
        "column from 0, the column in UTF-16 code units) and back. A byte that begins no UTF-8 sequence\n"
        "is one unit; a byte-order mark at the start is none.")
        .def("__init__",
             [](LineTable* self, const nb::bytes& text) {
                 // Constructs the table in the storage nanobind has already allocated for the
                 // instance. The explicit size keeps zero bytes in the text, where a plain C
                 // string would end at the first one.
                 new (self) LineTable(std::string_view(text.c_str(), text.size()));
             },
             "text"_a, "The table of `text` (bytes).")
        .def("line_count", &LineTable::line_count, "The number of lines: one more than the line feeds.")
        .def("position", [](const LineTable& self, std::size_t offset) { return as_pair(self.position(offset)); },
             "offset"_a,
             "The (line, character) of byte `offset`; an offset inside a character gives the character's\n"
             "position, one past the end the end's.")
        .def("offset",
             [](const LineTable& self, std::size_t line, std::size_t character) {
                 return self.offset({line, character});
             },
             "line"_a, "character"_a,
             "The byte offset of (line, character); a character past the end of the line gives the end of\n"
             "its text, before the line ending. None for a line past the last.")
        .def("location",
             [](const LineTable& self, int line, int column) {
                 // Goes through the byte offset, because a byte column can't be turned into a
                 // UTF-16 one without the text. In a first line `é=x`, the x is column 4 in bytes,
                 // since é takes two; that is offset 3, and the result is (0, 2).
                 return as_pair(self.position(self.offset_of_location(line, column)));
             },
             "line"_a, "column"_a,
             "The (line, character) of a location as the library reports it (line and column from 1, the\n"
             "column in bytes).")
        .def("line_end",
             [](const LineTable& self, std::size_t line) {
                 // A line past the last is clamped to the last: with three lines, 7 becomes 2. The
                 // count is at least 1 even for empty text, so the subtraction can't wrap.
                 line = std::min(line, self.line_count() - 1);
                 return as_pair(self.position(self.line_end(line)));
             },
             "line"_a, "The (line, character) of the end of `line`'s text, before its line ending.");

    // Adds the method to a class bound elsewhere, so SharedDocument must be registered before this
    // function runs.
    nb::cpp_function_def(
        [](SharedDocument& self, const std::optional<std::filesystem::path>& file) {
            // The named local keeps the document held until the table has been fetched from it.
            SharedDocument::Held document = self.hold();
            return file ? document->file(*file).lines() : document->files().front().lines();
        },
        nb::scope(nb::type<SharedDocument>()), nb::name("line_table"), nb::is_method(), "file"_a = nb::none(),
        nb::sig("def line_table(self, file: str | os.PathLike[str] | None = None) -> LineTable"),
        "The LineTable of the main file's text, or of the included file `file`: made once per reading of\n"
        "the file and shared by every caller.");
}

}  // namespace quarl_python
