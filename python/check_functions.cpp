/*
 * Exposes the library's checks to Python as three functions that return lists of Finding objects:
 * one checks a file or an unsaved buffer standing in for it, one a text, one an already parsed
 * tree. The first two copy their arguments into C++ values and then let go of the GIL while the
 * library parses, so other Python threads keep running; the list is built once the GIL is held
 * again.
 */
#include <nanobind/stl/filesystem.h>
#include <nanobind/stl/optional.h>
#include <nanobind/stl/string.h>
#include <nanobind/stl/vector.h>

#include "bindings.h"
#include "quarl/check.h"

namespace quarl_python {

using namespace nb::literals;

// The `Lines{}` defaults become Python lists once, at registration, but each call converts them
// into new C++ vectors, so nothing carries over between calls.
void bind_check_functions(nb::module_& m) {
    using Lines = std::vector<std::string>;
    // Has no constructor and only read-only properties, so Python gets findings from the checks
    // alone. Text that may quote the document goes through decode_message, since converting a
    // std::string directly would raise on bytes that are not UTF-8.
    nb::class_<quarl::Finding>(m, "Finding", "One finding of a check: an error, a warning or a note, located.")
        .def_prop_ro("severity", [](const quarl::Finding& f) { return quarl::severity_name(f.severity); },
                     "\"error\", \"warning\" or \"note\".")
        .def_prop_ro("filename", [](const quarl::Finding& f) { return f.where.filename; }, "The file, or an empty path.")
        .def_prop_ro("line", [](const quarl::Finding& f) { return f.where.line; }, "The line (from 1; 0 when unknown).")
        .def_prop_ro("column", [](const quarl::Finding& f) { return f.where.column; },
                     "The column in bytes (from 1; 0 when unknown).")
        .def_prop_ro("message", [](const quarl::Finding& f) { return decode_message(f.where.message); },
                     "What it says, without the kind.")
        .def_prop_ro("rule", [](const quarl::Finding& f) { return f.where.rule; },
                     "The stable name of the kind of problem, e.g. \"duplicate-field\"; a note has the rule of "
                     "the finding it explains.")
        .def("__str__", [](const quarl::Finding& f) { return decode_message(f.str()); })
        .def("__repr__", [](const quarl::Finding& f) { return decode_message("<Finding " + f.str() + ">"); });
    m.def(
        "check_file",
        [](const std::filesystem::path& fname, const Lines& pre, const Lines& post, const std::optional<nb::bytes>& content,
           const std::optional<std::uintmax_t>& include_limit) {
            // Empty bytes still count as content: only None leads to the file being read from
            // disk. The bytes are copied with their explicit size, so embedded NULs survive, and
            // before the release, because `content` is a Python object.
            if (content) {
                std::string text(content->c_str(), content->size());
                nb::gil_scoped_release release;
                return quarl::check_file_content(fname, text, pre, post, include_limits(include_limit));
            }
            // `include_limit` has no effect on this path; it applies only together with `content`.
            nb::gil_scoped_release release;
            return quarl::check_file(fname, pre, post);
        },
        "fname"_a, "pre"_a = Lines{}, "post"_a = Lines{}, "content"_a = nb::none(), "include_limit"_a = nb::none(),
        nb::sig("def check_file(fname: str | os.PathLike[str], pre: collections.abc.Sequence[str] = [], "
                "post: collections.abc.Sequence[str] = [], content: bytes | None = None, "
                "include_limit: int | None = None) -> list[Finding]"),
        "Every finding of parsing the file `fname` as parse_file does and reading its values: errors "
        "(also past duplicate fields), warnings (a ':=' or post line that overrides nothing, an unset "
        "${env NAME}) and notes, in the order found. With `content`, that is the file's text (an "
        "editor's unsaved buffer) and only its includes are read; with `include_limit` as well, an "
        "include is read only from a regular file of at most that many bytes (never a pipe or a device). "
        "Raises nothing for a problem of the document.");
    m.def(
        "check_text",
        [](const std::string& input, const Lines& pre, const Lines& post, const std::optional<std::uintmax_t>& include_limit) {
            // The call guard has already released the GIL here, so this body must not touch Python
            // objects.
            return quarl::check_text(input, pre, post, include_limits(include_limit));
        },
        "input"_a, "pre"_a = Lines{}, "post"_a = Lines{}, "include_limit"_a = nb::none(),
        nb::call_guard<nb::gil_scoped_release>(),
        nb::sig("def check_text(input: str, pre: collections.abc.Sequence[str] = [], "
                "post: collections.abc.Sequence[str] = [], include_limit: int | None = None) -> list[Finding]"),
        "The findings of the text `input`, as check_file.");
    // Keeps the GIL, unlike the two above: the tree is not a copy but an object that other Python
    // threads may also hold.
    m.def(
        "check_tree", [](const quarl::Node& root) { return quarl::check_tree(root); }, "root"_a,
        "The findings about a parsed tree: values that fail to read and the warnings.");
}

}  // namespace quarl_python
