#include <nanobind/stl/string.h>

#include "bindings.h"
#include "quarl/value.h"

namespace quarl_python {

void bind_conversion_functions(nb::module_& m) {
    using namespace nb::literals;

    m.def("parse_bool", &quarl::parse_bool, "s"_a, "ctx"_a.none() = nb::none());
    m.def("parse_int", &quarl::parse_int, "s"_a, "ctx"_a.none() = nb::none());
    m.def("parse_double", &quarl::parse_double, "s"_a, "ctx"_a.none() = nb::none());
    // The float result is widened exactly, so Python sees the single-precision value.
    m.def("parse_float", &quarl::parse_float, "s"_a, "ctx"_a.none() = nb::none());
}

}  // namespace quarl_python
