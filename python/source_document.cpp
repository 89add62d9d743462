// SourceDocument: files as written, edited in place.
#include <nanobind/stl/filesystem.h>
#include <nanobind/stl/optional.h>
#include <nanobind/stl/string.h>
#include <nanobind/stl/vector.h>

#include <cmath>

#include "bindings.h"
#include "quarl/source.h"

namespace quarl_python {

using namespace nb::literals;

namespace {

quarl::Scalar to_scalar(nb::handle item) {
    // bool before int: True is an int to Python.
    if (nb::isinstance<nb::bool_>(item)) {
        return nb::cast<bool>(item);
    }
    if (nb::isinstance<nb::int_>(item)) {
        long long value = 0;
        if (!nb::try_cast<long long>(item, value)) {
            throw quarl::Error("the integer " + nb::cast<std::string>(nb::str(item)) + " is beyond 64 bits");
        }
        return value;
    }
    if (nb::isinstance<nb::float_>(item)) {
        return nb::cast<double>(item);
    }
    if (nb::isinstance<nb::str>(item)) {
        return nb::cast<std::string>(item);
    }
    throw nb::type_error("a value is a bool, int, float, str, a list of them, or a list of such lists");
}

bool is_sequence(nb::handle item) { return nb::isinstance<nb::list>(item) || nb::isinstance<nb::tuple>(item); }

}  // namespace

quarl::Value to_value(nb::handle value) {
    if (!is_sequence(value)) {
        return std::visit([](auto&& scalar) { return quarl::Value(scalar); }, to_scalar(value));
    }
    bool rows = nb::len(value) > 0;
    for (nb::handle item : value) {
        rows = rows && is_sequence(item);
    }
    if (rows) {
        quarl::Value::Rows out;
        for (nb::handle row : value) {
            quarl::Value::List& list = out.emplace_back();
            for (nb::handle item : row) {
                list.push_back(to_scalar(item));
            }
        }
        return quarl::Value(std::move(out));
    }
    quarl::Value::List out;
    for (nb::handle item : value) {
        out.push_back(to_scalar(item));
    }
    return quarl::Value(std::move(out));
}

namespace {

nb::bytes as_bytes(const std::string& text) { return nb::bytes(text.data(), text.size()); }

}  // namespace

void bind_source_document(nb::module_& m) {
    using quarl::SourceDocument;
    nb::class_<SourceDocument>(
        m, "SourceDocument",
        "A QEL file and the files it includes, as written. Writing back an unedited document gives every\n"
        "byte as read; edits are given in effective paths and change only the lines they concern, in the\n"
        "file that holds them.")
        .def("text",
             [](const SourceDocument& self, const std::optional<std::filesystem::path>& file) {
                 return as_bytes(file ? self.file(*file).text() : self.files().front().text());
             },
             "file"_a = nb::none(), nb::sig("def text(self, file: str | os.PathLike[str] | None = None) -> bytes"),
             "The current text of the main file, or of the included file `file`, as bytes.")
        .def("files",
             [](const SourceDocument& self) {
                 std::vector<std::filesystem::path> paths;
                 for (const quarl::SourceFile& file : self.files()) {
                     paths.push_back(file.path());
                 }
                 return paths;
             },
             "The files of the document: the main file first, then the included files in the order met.")
        .def("tree", [](const SourceDocument& self) { return self.tree().clone(); },
             "A copy of the effective tree of the current texts (what parse_file gives). Raises Error when\n"
             "the texts do not parse.")
        .def("set", [](SourceDocument& self, const std::string& path, nb::handle value) {
                 self.set(path, to_value(value));
             },
             "path"_a, "value"_a,
             "Sets the parameter at `path` to `value` (bool, int, float, str, a list, or a list of lists) on\n"
             "the line that defines its effective value. Raises Error, changing nothing, when there is no\n"
             "such parameter or the value cannot be written so that it reads back.")
        .def("set_raw", &SourceDocument::set_raw, "path"_a, "value_text"_a,
             "As set, with the value given as QEL text; it must read back as itself.")
        .def("add",
             [](SourceDocument& self, const std::string& path, nb::handle value, const std::optional<std::string>& before,
                const std::optional<std::string>& after) {
                 self.add(path, to_value(value), before.value_or(""), after.value_or(""));
             },
             "path"_a, "value"_a, "before"_a = nb::none(), "after"_a = nb::none(),
             "Adds the parameter `path` with `value` before or after the named sibling (else at the end of\n"
             "its section), creating missing sections. New lines copy their neighbours' layout.")
        .def("add_section",
             [](SourceDocument& self, const std::string& path, const std::optional<std::string>& before,
                const std::optional<std::string>& after) {
                 self.add_section(path, before.value_or(""), after.value_or(""));
             },
             "path"_a, "before"_a = nb::none(), "after"_a = nb::none(),
             "Adds an empty section at `path`, placed as add places a parameter.")
        .def("add_comment",
             [](SourceDocument& self, const std::string& section, const std::string& text,
                const std::optional<std::string>& before, const std::optional<std::string>& after) {
                 self.add_comment(section, text, before.value_or(""), after.value_or(""));
             },
             "section"_a, "text"_a, "before"_a = nb::none(), "after"_a = nb::none(),
             "Adds a comment line to the section at `section` ('' for the top level).")
        .def("remove", &SourceDocument::remove, "path"_a,
             "Removes the parameter or section at `path`: every line that writes it, overrides included,\n"
             "each with the comment on its line.")
        .def("rename", &SourceDocument::rename, "path"_a, "new_name"_a,
             "Renames the parameter or section at `path` wherever a line writes it.")
        .def("changed_files", &SourceDocument::changed_files,
             "The files whose text differs from what was read or last written.")
        .def("diff", [](const SourceDocument& self) { return decode_message(self.diff()); },
             "A unified diff of every changed file.")
        .def("write", &SourceDocument::write,
             "Writes every changed file atomically, keeping its permissions.");

    m.def("open_source", [](const std::filesystem::path& path) { return SourceDocument::open(path); }, "path"_a,
          nb::call_guard<nb::gil_scoped_release>(),
          nb::sig("def open_source(path: str | os.PathLike[str]) -> SourceDocument"),
          "Reads the QEL file `path` and every file it includes as a SourceDocument.");
    m.def(
        "source_from_text",
        [](nb::handle text) {
            if (nb::isinstance<nb::bytes>(text)) {
                nb::bytes bytes = nb::borrow<nb::bytes>(text);
                return SourceDocument::from_text(std::string(bytes.c_str(), bytes.size()));
            }
            if (nb::isinstance<nb::str>(text)) {
                return SourceDocument::from_text(nb::cast<std::string>(text));
            }
            throw nb::type_error("source_from_text takes str or bytes");
        },
        "text"_a, nb::sig("def source_from_text(text: str | bytes) -> SourceDocument"),
        "A SourceDocument over `text` (str or bytes) with no file behind it.");
}

}  // namespace quarl_python
