#include <nanobind/stl/filesystem.h>
#include <nanobind/stl/string.h>
#include <nanobind/stl/vector.h>

#include "bindings.h"
#include "quarl/parse.h"

namespace quarl_python {

using namespace nb::literals;

// nanobind's sequence conversion refuses a str or bytes object for `pre` and `post`, so a single
// line passed by mistake raises TypeError instead of becoming one line per character.
void bind_parse_functions(nb::module_& m) {
    using Lines = std::vector<std::string>;
    m.def(
        "parse_file",
        [](const std::filesystem::path& fname, const Lines& pre, const Lines& post) {
            return quarl::parse_file(fname, pre, post);
        },
        "fname"_a, "pre"_a = Lines{}, "post"_a = Lines{},
        "Parses the QEL file `fname` with the lines `pre` before and `post` after its text, expanding includes.");
    m.def(
        "parse_text",
        [](const std::string& input, const Lines& pre, const Lines& post) {
            return quarl::parse_text(input, pre, post);
        },
        "input"_a, "pre"_a = Lines{}, "post"_a = Lines{},
        "Parses the QEL text `input` with the lines `pre` before and `post` after it, expanding includes.");
}

}  // namespace quarl_python
