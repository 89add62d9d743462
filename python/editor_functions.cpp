// What an editor asks beyond the document model: values written as text.
#include <nanobind/stl/string.h>

#include "bindings.h"
#include "quarl/value_text.h"

namespace quarl_python {

using namespace nb::literals;

void bind_editor_functions(nb::module_& m) {
    m.def(
        "value_text", [](nb::handle value) { return quarl::to_qel_text(to_value(value)); }, "value"_a,
        nb::sig("def value_text(value: bool | int | float | str | collections.abc.Sequence[bool | int | float | str] | "
                "collections.abc.Sequence[collections.abc.Sequence[bool | int | float | str]]) -> str"),
        "The value text that reads back as `value` (a string quoted where it must be). Raises Error for "
        "a value no text reads back as.");
}

}  // namespace quarl_python
