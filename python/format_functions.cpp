// The formatter: text in, formatted text out.
#include <nanobind/stl/filesystem.h>
#include <nanobind/stl/optional.h>
#include <nanobind/stl/string.h>

#include "bindings.h"
#include "quarl/format.h"

namespace quarl_python {

using namespace nb::literals;

// Binds one function for both kinds of text. The text arrives as a bare handle, so the type is
// tested in the body, and the result has the type that came in.
void bind_format_functions(nb::module_& m) {
    m.def(
        "format_text",
        [](nb::handle text, const std::string& indent_text, bool align,
           const std::optional<std::filesystem::path>& filename, bool keep_alignment) -> nb::object {
            quarl::FormatOptions options;
            options.indent_text = indent_text;
            options.align = align;
            options.keep_alignment = keep_alignment;
            // Without a file name the formatter gets an empty path.
            const std::filesystem::path name = filename.value_or(std::filesystem::path());
            if (nb::isinstance<nb::bytes>(text)) {
                nb::bytes bytes = nb::borrow<nb::bytes>(text);
                // Bytes go in undecoded, and with their size, so a zero byte inside does not cut
                // the text short.
                std::string formatted = quarl::format_text(std::string(bytes.c_str(), bytes.size()), options, name);
                return nb::bytes(formatted.data(), formatted.size());
            }
            if (nb::isinstance<nb::str>(text)) {
                // A str that has no UTF-8 form, such as one with a lone surrogate, raises Error in
                // utf8_of before any formatting.
                std::string formatted = quarl::format_text(utf8_of(text), options, name);
                return nb::str(formatted.data(), formatted.size());
            }
            // nanobind does not check a handle's type, so anything else, a bytearray for instance,
            // has to be refused here.
            throw nb::type_error("format_text takes str or bytes");
        },
        "text"_a, "indent_text"_a = "  ", "align"_a = false, "filename"_a = nb::none(), "keep_alignment"_a = false,
        nb::sig("def format_text(text: str | bytes, indent_text: str = '  ', align: bool = False, "
                "filename: str | os.PathLike[str] | None = None, keep_alignment: bool = False) -> str | bytes"),
        "`text` (str, or bytes given back as bytes) formatted as `quarl fmt` formats a file: layout\n"
        "changed, meaning kept. `indent_text` is one level of indentation (blanks and tabs), `align`\n"
        "lines up the '=' of consecutive fields and their comments, `keep_alignment` (without `align`)\n"
        "keeps the blanks between a field's parts that are more than one space, `filename` names the\n"
        "text in messages. Raises Error listing the diagnostics when the text does not parse, and Error when\n"
        "the formatted text would not read back as the original did.");
}

}  // namespace quarl_python
