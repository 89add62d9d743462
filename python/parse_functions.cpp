#include <nanobind/stl/filesystem.h>
#include <nanobind/stl/optional.h>
#include <nanobind/stl/string.h>
#include <nanobind/stl/vector.h>

#include "bindings.h"
#include "quarl/parse.h"

namespace quarl_python {

using namespace nb::literals;

quarl::IncludeLimits include_limits(const std::optional<std::uintmax_t>& limit) {
    quarl::IncludeLimits limits;
    if (limit) {
        limits.regular_files_only = true;
        limits.max_file_size = *limit;
    }
    return limits;
}

// The parse and check functions release the GIL while the library reads (their arguments are C++
// copies by then), so that Python threads parse in parallel.
// nanobind's sequence conversion refuses a str or bytes object for `pre` and `post`, so a single
// line passed by mistake raises TypeError instead of becoming one line per character.
void bind_parse_functions(nb::module_& m) {
    using Lines = std::vector<std::string>;
    m.def(
        "parse_file",
        [](const std::filesystem::path& fname, const Lines& pre, const Lines& post, const std::optional<nb::bytes>& content) {
            if (content) {
                std::string text(content->c_str(), content->size());
                nb::gil_scoped_release release;
                return quarl::parse_file_content(fname, text, pre, post);
            }
            nb::gil_scoped_release release;
            return quarl::parse_file(fname, pre, post);
        },
        "fname"_a, "pre"_a = Lines{}, "post"_a = Lines{}, "content"_a = nb::none(),
        nb::sig("def parse_file(fname: str | os.PathLike[str], pre: collections.abc.Sequence[str] = [], "
                "post: collections.abc.Sequence[str] = [], content: bytes | None = None) -> Root"),
        "The Root parsed from the file `fname`, with each line of `pre` before its text and each line of "
        "`post` after it, and every \"!include path\" line replaced by the nodes of the named file (a relative "
        "path is found from the directory of the file that holds it). Diagnostics count lines of the joined "
        "text. With `content`, that is the file's text (an editor's buffer, or a text given a name) and only "
        "its includes are read. Raises one Error listing every diagnostic, and when a file cannot be opened "
        "or read or includes itself.");
    m.def(
        "parse_text",
        [](const std::string& input, const Lines& pre, const Lines& post) {
            return quarl::parse_text(input, pre, post);
        },
        "input"_a, "pre"_a = Lines{}, "post"_a = Lines{}, nb::call_guard<nb::gil_scoped_release>(),
        nb::sig("def parse_text(input: str, pre: collections.abc.Sequence[str] = [], "
                "post: collections.abc.Sequence[str] = []) -> Root"),
        "The Root parsed from the text `input`, with `pre` and `post` joined around it as parse_file does; "
        "relative includes are found from the current working directory, and the nodes carry no file "
        "name. Raises as parse_file.");
}

}  // namespace quarl_python
