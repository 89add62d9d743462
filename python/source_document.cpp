// SourceDocument: files as written, edited in place.
#include <nanobind/stl/filesystem.h>
#include <nanobind/stl/optional.h>
#include <nanobind/stl/pair.h>
#include <nanobind/stl/string.h>
#include <nanobind/stl/vector.h>

#include <cmath>

#include "bindings.h"
#include "quarl/source.h"
#include "shared_document.h"

namespace quarl_python {

using namespace nb::literals;

namespace {

// One Python value as a Scalar, tried as bool, int, float, then str. A list or tuple is not a
// scalar and ends in the TypeError, which is how to_value refuses nesting that is too deep.
quarl::Scalar to_scalar(nb::handle item) {
    // bool before int: True is an int to Python.
    if (nb::isinstance<nb::bool_>(item)) {
        return nb::cast<bool>(item);
    }
    // Tested before float, so 1 stays an integer and 1.0 a float; the two kinds matter to assign.
    if (nb::isinstance<nb::int_>(item)) {
        long long value = 0;
        // try_cast reports an int that does not fit instead of raising, so the message can show
        // the number: 9223372036854775807 passes and 9223372036854775808 raises Error.
        if (!nb::try_cast<long long>(item, value)) {
            throw quarl::Error("the integer " + nb::cast<std::string>(nb::str(item)) + " is beyond 64 bits");
        }
        return value;
    }
    if (nb::isinstance<nb::float_>(item)) {
        return nb::cast<double>(item);
    }
    if (nb::isinstance<nb::str>(item)) {
        return utf8_of(item);
    }
    throw nb::type_error("a value is a bool, int, float, str, a list of them, or a list of such lists");
}

// The bytes of `text` (bytes, or str as UTF-8), for the argument `what`.
std::string text_of(nb::handle text, const char* what) {
    // Bytes are taken as they are, with no decoding, so a text that is not valid UTF-8 can still
    // be given.
    if (nb::isinstance<nb::bytes>(text)) {
        nb::bytes bytes = nb::borrow<nb::bytes>(text);
        // Built with the size, not as a C string, so a zero byte does not cut the text short.
        return std::string(bytes.c_str(), bytes.size());
    }
    if (nb::isinstance<nb::str>(text)) {
        return utf8_of(text);
    }
    // `what` starts the message, so it should read as the subject of the sentence: "an overlay
    // takes str or bytes".
    throw nb::type_error((std::string(what) + " takes str or bytes").c_str());
}

// Only list and tuple count. A str can be iterated too but must stay one value, and a generator
// could not be gone through twice as to_value does.
bool is_sequence(nb::handle item) { return nb::isinstance<nb::list>(item) || nb::isinstance<nb::tuple>(item); }

}  // namespace

// Turns a Python value into a scalar, a flat list or a list of rows, decided by its outer shape
// and the kind of its items. It reads Python objects, so it needs the GIL, and it touches no
// document, so callers run it before they take a document's lock.
quarl::Value to_value(nb::handle value) {
    if (!is_sequence(value)) {
        // The visit hands Value the concrete bool, integer, double or string, so the Value is
        // built from that type and not from the variant.
        return std::visit([](auto&& scalar) { return quarl::Value(scalar); }, to_scalar(value));
    }
    // Starts false for an empty sequence, so [] becomes an empty list and not a value with no
    // rows.
    bool rows = nb::len(value) > 0;
    for (nb::handle item : value) {
        // One item that is not a sequence is enough to make the whole value a flat list: [[1, 2],
        // [3]] is rows, [1, [2]] is not.
        rows = rows && is_sequence(item);
    }
    if (rows) {
        quarl::Value::Rows out;
        for (nb::handle row : value) {
            // The reference is used only until the next emplace_back, which may move the rows.
            // Rows may differ in length: [[1, 2], [3]] gives lists of two and one.
            quarl::Value::List& list = out.emplace_back();
            for (nb::handle item : row) {
                // A third level of nesting, as in [[[1]]], reaches to_scalar as a list and raises
                // TypeError.
                list.push_back(to_scalar(item));
            }
        }
        return quarl::Value(std::move(out));
    }
    quarl::Value::List out;
    for (nb::handle item : value) {
        // A mixed value fails here: for [1, [2]] the 1 is stored, then [2] raises TypeError, and
        // the partly filled list is dropped.
        out.push_back(to_scalar(item));
    }
    return quarl::Value(std::move(out));
}

namespace {

// File text goes to Python as bytes, because every span given out counts bytes; in a str the
// offsets would drift after the first character longer than one byte.
nb::bytes as_bytes(const std::string& text) { return nb::bytes(text.data(), text.size()); }

// The file a call is about: the one named, or the main file when `file` is None. The result is a
// reference into the document, so the caller must keep its Held alive for as long as it uses it.
const quarl::SourceFile& file_of(const quarl::SourceDocument& document,
                                 const std::optional<std::filesystem::path>& file) {
    // The main file is the first in files(), so this relies on a document having at least one.
    return file ? document.file(*file) : document.files().front();
}

// A Span as a pair, which nanobind turns into a Python tuple. The end is exclusive, so
// text[begin:end] gives the part, and an absent part (n, n) gives empty bytes.
std::pair<std::size_t, std::size_t> bounds(quarl::Span span) { return {span.begin, span.end}; }

// The strings are part of the Python interface, since callers compare `kind` with them.
const char* item_kind_name(quarl::ItemKind kind) {
    // Each kind is listed and there is no default, so a compiler that warns about unhandled
    // enumerators points here when one is added. Broken leaves the switch to share the final
    // return, which also serves a value outside the enum.
    switch (kind) {
        case quarl::ItemKind::Blank: return "blank";
        case quarl::ItemKind::Comment: return "comment";
        case quarl::ItemKind::Field: return "field";
        case quarl::ItemKind::SectionHeader: return "section_header";
        case quarl::ItemKind::SectionEnd: return "section_end";
        case quarl::ItemKind::Include: return "include";
        case quarl::ItemKind::Broken: break;
    }
    return "broken";
}

// Built like item_kind_name, with Include as the case that falls to the final return. The strings
// are what NameOccurrence.kind shows in Python.
const char* name_kind_name(quarl::NameOccurrence::Kind kind) {
    switch (kind) {
        case quarl::NameOccurrence::Kind::Field: return "field";
        case quarl::NameOccurrence::Kind::Override: return "override";
        case quarl::NameOccurrence::Kind::Section: return "section";
        case quarl::NameOccurrence::Kind::Reference: return "reference";
        case quarl::NameOccurrence::Kind::Include: break;
    }
    return "include";
}

// A name with its file as a path, so that it outlives the document it was found in.
struct Name {
    // Text from name_kind_name, not the enum, so Python needs no enum type bound.
    std::string kind;
    // A copy of the path; the library's occurrence holds only a pointer to a file inside the
    // document.
    std::filesystem::path file;
    // Counts from 0 in the file's items as they were at the time of the call. An edit that adds or
    // removes an earlier item makes it point at another one.
    std::size_t item;
    // Covers one component of a dotted path, not the whole path, so an editor can mark or replace
    // just that part.
    std::pair<std::size_t, std::size_t> span;
    // Can differ from the text under `span`, which holds only the component as written.
    std::string path;
};

// Copies an occurrence into a Name, passing "none" through. It follows name->file, so it has to
// run while the document is still held.
std::optional<Name> as_name(const std::optional<quarl::NameOccurrence>& name) {
    if (!name) {
        return std::nullopt;
    }
    return Name{name_kind_name(name->kind), name->file->path(), name->item, bounds(name->span), name->path};
}

// One replacement, copied out of the library's TextEdit with the file's path in place of its
// pointer. It describes the text at the time of the call and changes nothing by itself.
struct Edit {
    std::filesystem::path file;
    // Offsets into the text before any of the edits. When several are applied to one file, going
    // from the last to the first keeps the earlier offsets right.
    std::pair<std::size_t, std::size_t> span;
    // Replaces the span whole; its length may differ from the span's.
    std::string text;
};

// An item with the parts that follow from its file's text, so that it stands on its own in Python.
struct Item {
    // A copy, so a later edit of the document does not alter an item that Python already has.
    quarl::SyntaxItem item;
    // Worked out from the file's text when the Item is made, since the syntax item alone does not
    // give it.
    quarl::Span op;
    // Worked out in the same way and at the same moment as `op`, so both fit the same state of the
    // text.
    quarl::Span line_end;
};

// Copies all the items of a file. The file belongs to the document, so the caller must hold the
// document until this returns.
std::vector<Item> items_of(const quarl::SourceFile& file) {
    std::vector<Item> items;
    items.reserve(file.items().size());
    for (const quarl::SyntaxItem& item : file.items()) {
        // The op and line end are asked for now because Python may read them much later, when the
        // text they come from has changed.
        items.push_back({item, file.op(item), file.line_end(item)});
    }
    return items;
}

// Registers the value types that the SourceDocument methods return. They are read-only snapshots
// with no constructor bound, and reading their properties takes no lock, as they hold copies.
void bind_syntax(nb::module_& m) {
    nb::class_<Item>(m, "SyntaxItem",
                     "One syntax item of a file as written. Spans are (begin, end) byte offsets into the\n"
                     "file's text, (n, n) when the part is absent.")
        .def_prop_ro("kind", [](const Item& item) { return item_kind_name(item.item.kind); },
                     "\"blank\", \"comment\", \"field\", \"section_header\", \"section_end\", \"include\" or \"broken\".")
        .def_prop_ro("span", [](const Item& item) { return bounds(item.item.span); }, "The whole item, line ending included.")
        .def_prop_ro("line", [](const Item& item) { return item.item.line; }, "The line of its first token (from 1).")
        .def_prop_ro("column", [](const Item& item) { return item.item.column; },
                     "The column of its first token (from 1, in bytes).")
        .def_prop_ro("name", [](const Item& item) { return bounds(item.item.name); },
                     "A field's written name, a header's path, an include's path.")
        .def_prop_ro("op", [](const Item& item) { return bounds(item.op); }, "\"=\", \":=\" or \":override=\".")
        .def_prop_ro("value", [](const Item& item) { return bounds(item.item.value); },
                     "A field's value as written, quotes included.")
        .def_prop_ro("comment", [](const Item& item) { return bounds(item.item.comment); }, "The comment on its line.")
        .def_prop_ro("line_end", [](const Item& item) { return bounds(item.line_end); }, "Its line ending.")
        .def_prop_ro("depth", [](const Item& item) { return item.item.depth; }, "How many sections enclose it.");
    // Filled by as_name, which name_at, occurrences and definition share, so the three describe a
    // name in the same way.
    nb::class_<Name>(m, "NameOccurrence",
                     "A name written in a file that names a field or section (one component of a written path).")
        .def_ro("kind", &Name::kind,
                "\"field\", \"override\" (a ':=' line), \"section\" (a header), \"reference\" (in a ${...}) or\n"
                "\"include\" (an include line's path).")
        .def_ro("file", &Name::file, "The file it is written in (empty for a text with no file).")
        .def_ro("item", &Name::item, "The index of its item in the file.")
        .def_ro("span", &Name::span, "The (begin, end) byte offsets of the component in the file's text.")
        .def_ro("path", &Name::path, "The effective path it names (for an include, the path as written).")
        .def("__repr__", [](const Name& name) {
            // The number after the colon is the byte offset where the name begins, not a line: a
            // field a.b at byte 12 of x.qel shows as <NameOccurrence field a.b at x.qel:12>.
            return "<NameOccurrence " + name.kind + " " + name.path + " at " + name.file.string() + ":" +
                   std::to_string(name.span.first) + ">";
        });
    // Returned by renaming for a caller, such as an editor, that applies the changes to its own
    // buffers.
    nb::class_<Edit>(m, "TextEdit", "A replacement of the span (begin, end) of a file's text.")
        .def_ro("file", &Edit::file, "The file whose text it changes.")
        .def_ro("span", &Edit::span, "The (begin, end) byte offsets replaced.")
        .def_ro("text", &Edit::text, "The new text.");
}

}  // namespace

// Binds SourceDocument and the functions that make one. The methods keep one order: convert Python
// arguments first, then take the lock with hold(), then copy what is needed into values that do
// not point into the document. A new method should do the same, since a reference that outlives
// its Held could be read while another thread edits.
void bind_source_document(nb::module_& m) {
    using quarl::SourceDocument;
    // Registers the item, name and edit types that the methods below give back.
    bind_syntax(m);
    // The bound type is SharedDocument, so Python has no way to the bare document that would
    // bypass the lock. No constructor is bound; objects come from open_source and
    // source_from_text.
    nb::class_<SharedDocument>(
        m, "SourceDocument",
        "A QEL file and the files it includes, as written. Writing back an unedited document gives every\n"
        "byte as read; edits are given in effective paths and change only the lines they concern, in the\n"
        "file that holds them.")
        .def("text",
             [](SharedDocument& self, const std::optional<std::filesystem::path>& file) {
                 // Named so that it lives to the end of the lambda: file_of gives a reference into
                 // the document, which must stay locked while the bytes are copied.
                 SharedDocument::Held document = self.hold();
                 return as_bytes(file_of(*document, file).text());
             },
             "file"_a = nb::none(), nb::sig("def text(self, file: str | os.PathLike[str] | None = None) -> bytes"),
             "The current text of the main file, or of the included file `file`, as bytes.")
        .def("files",
             [](SharedDocument& self) {
                 SharedDocument::Held document = self.hold();
                 // Paths are copied out, as the files themselves belong to the document and may
                 // come or go with the next update_text.
                 std::vector<std::filesystem::path> paths;
                 for (const quarl::SourceFile& file : document->files()) {
                     paths.push_back(file.path());
                 }
                 return paths;
             },
             "The files of the document: the main file first, then the included files in the order met.")
        .def("update_text",
             [](SharedDocument& self, const std::filesystem::path& path, nb::handle text) {
                 // Read before the lock is taken, since it needs the GIL and may raise TypeError;
                 // a wrong argument then never makes other threads wait.
                 std::string content = text_of(text, "update_text");
                 // Must come before the GIL is released, because hold() expects the GIL on entry.
                 SharedDocument::Held document = self.hold();
                 // Other Python threads run during the reparse. On return the GIL is taken back
                 // first and the document's lock let go after it; this cannot block for good, as a
                 // thread waiting in hold() has given up the GIL.
                 nb::gil_scoped_release release;
                 return document->update_text(path, std::move(content));
             },
             "path"_a, "text"_a,
             nb::sig("def update_text(self, path: str | os.PathLike[str], text: bytes | str) -> bool"),
             "The file `path` of the document now holds `text` (its editor buffer changed, or the file\n"
             "changed on disk): only that file is read again, and files its include lines add or drop\n"
             "come or go. False, with nothing done, when `path` is not a file of the document.")
        .def("findings",
             [](SharedDocument& self) {
                 SharedDocument::Held document = self.hold();
                 // Same order as in update_text: hold first, then release. The findings are plain
                 // C++ values until the lambda has returned, so no Python object is touched
                 // without the GIL.
                 nb::gil_scoped_release release;
                 return document->findings();
             },
             "Every error, warning and note of the document, each once, in the order found (as check_file\n"
             "reports them for its main file, with the texts the document holds).")
        .def("tree", [](SharedDocument& self) { return self.hold()->tree().clone(); },
             "A copy of the effective tree of the current texts (what parse_file gives). Raises Error when\n"
             "the texts do not parse.")
        .def("items",
             [](SharedDocument& self, const std::optional<std::filesystem::path>& file) {
                 // The Held is a temporary that lasts until the whole return expression is done,
                 // so items_of finishes copying before the lock is let go.
                 return items_of(file_of(*self.hold(), file));
             },
             "file"_a = nb::none(),
             nb::sig("def items(self, file: str | os.PathLike[str] | None = None) -> list[SyntaxItem]"),
             "The syntax items of the main file, or of the included file `file`, in order.")
        .def("items_between",
             [](SharedDocument& self, std::size_t begin, std::size_t end, const std::optional<std::filesystem::path>& file) {
                 SharedDocument::Held document = self.hold();
                 const quarl::SourceFile& source = file_of(*document, file);
                 // Each item goes with its index in the file, which block_path and include_target
                 // take as `item`.
                 std::vector<std::pair<std::size_t, Item>> found;
                 // item_at gives the index to start from, so the cost grows with the size of the
                 // range and not with that of the file.
                 for (std::size_t index = source.item_at(begin); index < source.items().size(); ++index) {
                     const quarl::SyntaxItem& item = source.items()[index];
                     // Stops at the first item past the range. For [10, 20) an item that begins at
                     // 20 is left out, as the end is exclusive; for the empty range [10, 10) an
                     // item that begins at 10 is kept, and the next one, beginning later, ends the
                     // loop.
                     if (item.span.begin > end || (item.span.begin == end && end > begin)) {
                         break;
                     }
                     // Made in the same way as in items_of, so an item looks the same whichever
                     // call it came from.
                     found.emplace_back(index, Item{item, source.op(item), source.line_end(item)});
                 }
                 return found;
             },
             "begin"_a, "end"_a, "file"_a = nb::none(),
             nb::sig("def items_between(self, begin: int, end: int, file: str | os.PathLike[str] | None = None) "
                     "-> list[tuple[int, SyntaxItem]]"),
             "The items of the main file (or of `file`) that hold a byte of [begin, end), or byte `begin`\n"
             "when the range is empty, each with its index; found without going through the others.")
        .def("block_path",
             [](SharedDocument& self, std::size_t item, const std::optional<std::filesystem::path>& file) {
                 SharedDocument::Held document = self.hold();
                 const quarl::SourceFile& source = file_of(*document, file);
                 // The index comes from the caller and may be left over from before an edit;
                 // indexing past the end is undefined in C++, so it is turned into Python's
                 // IndexError first.
                 if (item >= source.items().size()) {
                     throw nb::index_error("no such item");
                 }
                 return source.block_path(source.items()[item]);
             },
             "item"_a, "file"_a = nb::none(),
             nb::sig("def block_path(self, item: int, file: str | os.PathLike[str] | None = None) -> str"),
             "The path of the sections that enclose item `item` of the main file (or of `file`).")
        .def("name_at",
             [](SharedDocument& self, std::size_t offset, const std::optional<std::filesystem::path>& file) {
                 SharedDocument::Held document = self.hold();
                 // The occurrence found points into the document, and as_name copies it while
                 // `document` is still held.
                 return as_name(document->name_at(file_of(*document, file), offset));
             },
             "offset"_a, "file"_a = nb::none(),
             nb::sig("def name_at(self, offset: int, file: str | os.PathLike[str] | None = None) -> NameOccurrence | None"),
             "The name written at byte `offset` of the main file (or of `file`): a component of a field's\n"
             "name, of a header's path or of a ${...} path, or an include's path; None elsewhere.")
        .def("occurrences",
             [](SharedDocument& self, const std::string& path) {
                 SharedDocument::Held document = self.hold();
                 std::vector<Name> names;
                 for (const quarl::NameOccurrence& name : document->occurrences(path)) {
                     // The dereference always finds a value: as_name returns none only for none,
                     // and here it is given a real occurrence.
                     names.push_back(*as_name(name));
                 }
                 return names;
             },
             "path"_a,
             "Every name in the files that names the field or section at `path`: its fields, overrides,\n"
             "headers and the ${...} expressions that look it up, in file order then text order.")
        .def("definition", [](SharedDocument& self, const std::string& path) { return as_name(self.hold()->definition(path)); },
             "path"_a,
             "The name on the line that writes the effective value of `path` (the ':=' line that wins),\n"
             "or None when no line writes it.")
        .def("include_target",
             [](SharedDocument& self, std::size_t item, const std::optional<std::filesystem::path>& file) {
                 SharedDocument::Held document = self.hold();
                 // The file reference and the lookup both come from the one Held, so no edit can
                 // slip in between them.
                 return document->include_target(file_of(*document, file), item);
             },
             "item"_a, "file"_a = nb::none(),
             nb::sig("def include_target(self, item: int, file: str | os.PathLike[str] | None = None) -> pathlib.Path"),
             "The file that the include line `item` of the main file (or of `file`) names.")
        .def("renaming",
             [](SharedDocument& self, const std::string& path, const std::string& new_name) {
                 SharedDocument::Held document = self.hold();
                 // Collected as Edits because the library's edits point at files of the document,
                 // which may change once the lock is let go.
                 std::vector<Edit> edits;
                 for (const quarl::TextEdit& edit : document->renaming(path, new_name)) {
                     edits.push_back({edit.file->path(), bounds(edit.span), edit.text});
                 }
                 return edits;
             },
             "path"_a, "new_name"_a,
             "The edits that rename the parameter or section at `path` to `new_name`: every line that\n"
             "writes it and every ${...} that looks it up. Raises Error as rename does; changes nothing.")
        .def("set", [](SharedDocument& self, const std::string& path, nb::handle value) {
                 // Converted before the lock is taken: to_value may raise TypeError, and the
                 // document is then untouched.
                 quarl::Value converted = to_value(value);
                 // The lock is held for this one statement. Two set calls in a row are two
                 // separate turns, and another thread may edit between them.
                 self.hold()->set(path, converted);
             },
             "path"_a, "value"_a,
             "Sets the parameter at `path` to `value` (bool, int, float, str, a list, or a list of lists) on\n"
             "the line that defines its effective value. Raises Error, changing nothing, when there is no\n"
             "such parameter or the value cannot be written so that it reads back.")
        .def("set_raw",
             [](SharedDocument& self, const std::string& path, const std::string& value_text) {
                 // The text goes to the library as given and skips to_value, so the caller chooses
                 // the notation, quotes included.
                 self.hold()->set_raw(path, value_text);
             },
             "path"_a, "value_text"_a,
             "As set, with the value given as QEL text; it must read back as itself.")
        .def("assign",
             [](SharedDocument& self, const std::string& path, nb::handle value, bool retype) {
                 // The kind that assign compares is fixed here by the Python type: 1 arrives as an
                 // integer, 1.0 as a float and True as a boolean.
                 quarl::Value converted = to_value(value);
                 self.hold()->assign(path, converted, retype);
             },
             "path"_a, "value"_a, "retype"_a = false,
             "As set, keeping the value's kind (integer, float, boolean, string, list, rows): an int may\n"
             "replace a float and is written as one, any other change of kind raises Error unless `retype`.\n"
             "A float keeps the old value's notation where it can; rows over several lines keep their lines.")
        .def("add",
             [](SharedDocument& self, const std::string& path, nb::handle value, const std::optional<std::string>& before,
                const std::optional<std::string>& after) {
                 quarl::Value converted = to_value(value);
                 // The library takes an empty name to mean "no sibling given", so None and '' have
                 // the same effect from Python.
                 self.hold()->add(path, converted, before.value_or(""), after.value_or(""));
             },
             "path"_a, "value"_a, "before"_a = nb::none(), "after"_a = nb::none(),
             "Adds the parameter `path` with `value` before or after the named sibling (else at the end of\n"
             "its section), creating missing sections. New lines copy their neighbours' layout.")
        .def("add_section",
             [](SharedDocument& self, const std::string& path, const std::optional<std::string>& before,
                const std::optional<std::string>& after) {
                 // None becomes an empty name here too, so the section is placed by the same rule
                 // as a parameter.
                 self.hold()->add_section(path, before.value_or(""), after.value_or(""));
             },
             "path"_a, "before"_a = nb::none(), "after"_a = nb::none(),
             "Adds an empty section at `path`, placed as add places a parameter.")
        .def("add_comment",
             [](SharedDocument& self, const std::string& section, const std::string& text,
                const std::optional<std::string>& before, const std::optional<std::string>& after) {
                 // `section` is a path and may be empty for the top level, while an empty `before`
                 // or `after` means that none was given.
                 self.hold()->add_comment(section, text, before.value_or(""), after.value_or(""));
             },
             "section"_a, "text"_a, "before"_a = nb::none(), "after"_a = nb::none(),
             "Adds a comment line to the section at `section` ('' for the top level).")
        .def("remove", [](SharedDocument& self, const std::string& path) { self.hold()->remove(path); }, "path"_a,
             "Removes the parameter or section at `path`: every line that writes it, overrides included,\n"
             "each with the comment on its line.")
        .def("rename",
             [](SharedDocument& self, const std::string& path, const std::string& new_name) {
                 self.hold()->rename(path, new_name);
             },
             "path"_a, "new_name"_a,
             "Renames the parameter or section at `path` wherever a line writes it and in every ${...}\n"
             "that looks it up, in every file; refuses, changing nothing, a name a ${replace ${...}} computes.")
        .def("changed_files", [](SharedDocument& self) { return self.hold()->changed_files(); },
             "The files whose text differs from what was read or last written.")
        .def("diff", [](SharedDocument& self) { return decode_message(self.hold()->diff()); },
             "A unified diff of every changed file.")
        .def("write", [](SharedDocument& self) { self.hold()->write(); },
             "Writes every changed file atomically: through links, keeping owner, group and mode, taking turns\n"
             "with other writers and carrying the edits over to a file they changed; raises Error, writing\n"
             "nothing, when a line edited here was edited there too.");

    // Makes a document from a file. Whatever comes from Python is copied into `held` first, so the
    // reading itself can go on without the GIL.
    m.def(
        "open_source",
        [](const std::filesystem::path& path, const std::optional<nb::bytes>& text,
           const std::optional<std::uintmax_t>& include_limit, nb::handle overlays) {
            // Collects the overlays and `text` in one table from path to content, so the library
            // has a single place to look for texts that replace files.
            quarl::Overlays held;
            if (!overlays.is_none()) {
                // Calls the object's own items(), so any mapping will do and not only a dict.
                for (nb::handle entry : overlays.attr("items")()) {
                    // The keys 'a.qel' and Path('a.qel') are two entries in a dict but one path
                    // here, and the later one replaces the earlier.
                    held[nb::cast<std::filesystem::path>(entry[0])] = text_of(entry[1], "an overlay");
                }
            }
            if (text) {
                // Done after the overlays, so `text` wins when an overlay gives the same path.
                held[path] = std::string(text->c_str(), text->size());
            }
            // From here on no Python object may be touched. The includes are read from disk while
            // other threads run, and the GIL is back before the result is turned into a Python
            // object.
            nb::gil_scoped_release release;
            // No lock is needed, since no other thread can reach the document until it is
            // returned.
            return SharedDocument(SourceDocument::open(path, held, include_limits(include_limit)));
        },
        "path"_a, "text"_a = nb::none(), "include_limit"_a = nb::none(), "overlays"_a = nb::none(),
        nb::sig("def open_source(path: str | os.PathLike[str], text: bytes | None = None, "
                "include_limit: int | None = None, "
                "overlays: collections.abc.Mapping[str | os.PathLike[str], bytes | str] | None = None) "
                "-> SourceDocument"),
        "Reads the QEL file `path` and every file it includes as a SourceDocument; with `text`, that is\n"
        "the main file's current content (an editor's unsaved buffer) and only the included files are read;\n"
        "with `include_limit` as well, only from regular files of at most that many bytes (another is\n"
        "left out, as a file that cannot be read). `overlays` maps paths to texts that stand in for those\n"
        "files (unsaved buffers), the main file's and included files' alike.");
    // Makes a document with no path of its own, so it takes no overlays; `include_limit` goes
    // through the same include_limits as in open_source.
    m.def(
        "source_from_text",
        [](nb::handle text, const std::optional<std::uintmax_t>& include_limit) {
            // text_of reads a Python object and may raise TypeError, so it runs with the GIL held
            // and before any document exists.
            return SharedDocument(SourceDocument::from_text(text_of(text, "source_from_text"), include_limits(include_limit)));
        },
        "text"_a, "include_limit"_a = nb::none(),
        nb::sig("def source_from_text(text: str | bytes, include_limit: int | None = None) -> SourceDocument"),
        "A SourceDocument over `text` (str or bytes) with no file behind it; its includes are read as\n"
        "open_source reads them.");
}

}  // namespace quarl_python
