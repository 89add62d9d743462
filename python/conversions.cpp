#include <nanobind/stl/string.h>

#include "bindings.h"
#include "quarl/json.h"
#include "quarl/value.h"

namespace quarl_python {

void bind_conversion_functions(nb::module_& m) {
    using namespace nb::literals;

    // Each strict: one pair of matching outer quotes is removed first, nothing else is forgiven, and
    // an Error is located at `ctx` when it is given.
    m.def("parse_bool", &quarl::parse_bool, "s"_a, "ctx"_a.none() = nb::none(),
          "True for \"true\", False for \"false\" (one pair of outer quotes removed first). Raises Error, "
          "located at the node `ctx` when given, for any other text.");
    m.def("parse_int", &quarl::parse_int, "s"_a, "ctx"_a.none() = nb::none(),
          "The base-10 signed 64-bit value of `s`. Raises Error for text that is not exactly one such "
          "integer (leading blanks and a sign are allowed) or that is out of range.");
    m.def("parse_double", &quarl::parse_double, "s"_a, "ctx"_a.none() = nb::none(),
          "The double value of `s` (decimal or hexadecimal notation, inf, nan). Raises Error for text that "
          "is not exactly one number or that is out of range.");
    // The float result is widened exactly, so Python sees the single-precision value.
    m.def("parse_float", &quarl::parse_float, "s"_a, "ctx"_a.none() = nb::none(),
          "parse_double(s, ctx) rounded to single precision; values beyond its range become infinities.");
    m.def("to_json", &quarl::to_json, "node"_a, "typed"_a = false, "compact"_a = false,
          "The children of `node` (a Root or Section) as one JSON object, the mapping `quarl json` prints: "
          "sections become objects, fields their values as strings; a name used more than once among "
          "siblings maps to an array of every occurrence. `typed` writes numbers, booleans and lists or rows "
          "of numbers as such; `compact` writes one line. Raises Error for an expression that fails.");
}

}  // namespace quarl_python
