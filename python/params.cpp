#include <nanobind/stl/string.h>
#include <nanobind/stl/vector.h>

#include "bindings.h"

namespace quarl_python {

void bind_param_methods(nb::class_<quarl::Node>& node) {
    using namespace nb::literals;
    using quarl::Node;

    // Python's float methods read double; only parse_float narrows to single precision.
    node.def("param_bool", &Node::param<bool>, "relpath"_a = "")
        .def("param_int", &Node::param<long long>, "relpath"_a = "")
        .def("param_float", &Node::param<double>, "relpath"_a = "")
        .def("param_str", &Node::param<std::string>, "relpath"_a = "")
        .def("param_list_bool", &Node::param_list<bool>, "relpath"_a = "")
        .def("param_list_int", &Node::param_list<long long>, "relpath"_a = "")
        .def("param_list_float", &Node::param_list<double>, "relpath"_a = "")
        .def("param_list_str", &Node::param_list<std::string>, "relpath"_a = "")
        .def("param_list_list_int", &Node::param_rows<long long>, "relpath"_a = "")
        .def("param_list_list_float", &Node::param_rows<double>, "relpath"_a = "")
        .def("param_list_list_str", &Node::param_rows<std::string>, "relpath"_a = "")
        .def("param_optional_bool", &Node::param_optional<bool>, "relpath"_a, "default_val"_a)
        .def("param_optional_int", &Node::param_optional<long long>, "relpath"_a, "default_val"_a)
        .def("param_optional_float", &Node::param_optional<double>, "relpath"_a, "default_val"_a)
        .def("param_optional_str", &Node::param_optional<std::string>, "relpath"_a, "default_val"_a);
}

}  // namespace quarl_python
