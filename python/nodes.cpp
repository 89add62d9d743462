#include <nanobind/stl/filesystem.h>
#include <nanobind/stl/string.h>
#include <nanobind/stl/vector.h>

#include "bindings.h"

namespace quarl_python {

namespace {

using quarl::Node;

// The Python object that already stands for `node`, if any.
nb::object existing_object(const Node& node) { return nb::find(node); }

// Views keep the object they came from alive, and so, link by link, the owner of their tree. A node
// that leaves its tree through remove_child changes owner: every view below it must from now on keep
// the new owner alive too, or dropping that owner would leave the views reading freed memory.
void tie_views_to_owner(const Node& top, nb::handle owner) {
    std::vector<const Node*> pending = top.children();
    while (!pending.empty()) {
        const Node* node = pending.back();
        pending.pop_back();
        if (nb::object view = existing_object(*node); view.is_valid()) {
            nb::keep_alive_obj(view.ptr(), owner.ptr());
        }
        for (const Node* child : node->children()) {
            pending.push_back(child);
        }
    }
}

nb::object remove_child(Node& self, const std::string& relpath) {
    if (relpath.empty()) {
        throw quarl::Error("remove_child: relpath must not be empty");
    }
    Node* target = self.find(relpath);
    if (target == nullptr) {
        throw quarl::Error("remove_child: no node at path '" + relpath + "'");
    }
    Node* parent = target->parent();
    if (parent == nullptr) {
        throw quarl::Error("remove_child: node at '" + relpath + "' has no parent");
    }
    // A view Python already holds of this node becomes its owner, so that there is still exactly one
    // Python object for the node.
    nb::object owner = hand_over(parent->remove_child(target));
    tie_views_to_owner(*target, owner);
    return owner;
}

}  // namespace

void bind_nodes(nb::module_& m) {
    using namespace nb::literals;

    nb::enum_<quarl::NodeType>(m, "NodeType")
        .value("All", quarl::NodeType::All)
        .value("Root", quarl::NodeType::Root)
        .value("Section", quarl::NodeType::Section)
        .value("Field", quarl::NodeType::Field)
        .value("Comment", quarl::NodeType::Comment)
        .value("Blank", quarl::NodeType::Blank)
        .export_values();

    nb::class_<Node> node(m, "Node");
    node.def("type", &Node::type)
        .def("path", &Node::path)
        .def("fullpath", &Node::fullpath)
        .def("line", &Node::line)
        .def("column", &Node::column)
        .def_prop_ro("filename", [](const Node& self) { return self.filename(); })
        .def("file_location", &Node::file_location)
        .def("parent", [](Node& self) { return self.parent(); }, nb::rv_policy::reference_internal)
        .def("root_node", [](Node& self) { return self.root(); }, nb::rv_policy::reference_internal)
        .def("children", [](Node& self, quarl::NodeType filter) { return self.children(filter); },
             "filter"_a = quarl::NodeType::All, nb::rv_policy::reference_internal)
        .def("find", [](Node& self, const std::string& relpath) { return self.find(relpath); }, "relpath"_a,
             nb::rv_policy::reference_internal);
    bind_param_methods(node);
    node.def("add_child", [](Node& self, const Node& child) { self.add_child(child.clone()); }, "child"_a)
        .def("insert_child",
             [](Node& self, std::size_t idx, const Node& child) { self.insert_child(idx, child.clone()); },
             "idx"_a, "child"_a)
        .def("remove_child", &remove_child, "relpath"_a)
        .def("render", &Node::render, "indent"_a = 0, "indent_text"_a = "  ")
        .def("clone", &Node::clone)
        .def("__repr__", [](const Node& self) { return "<Node path=" + self.fullpath() + ">"; });

    nb::class_<quarl::Root, Node>(m, "Root")
        .def(nb::init<>())
        .def("__repr__", [](const quarl::Root&) { return "<Root>"; });

    nb::class_<quarl::Section, Node>(m, "Section")
        .def(nb::init<const std::string&>(), "name"_a)
        .def("__repr__", [](const quarl::Section& self) { return "<Section " + self.path() + ">"; });

    nb::class_<quarl::Field, Node>(m, "Field")
        .def(nb::init<std::string, std::string>(), "name"_a, "raw_value"_a)
        .def("raw_val", &quarl::Field::raw_val)
        .def("set_val", &quarl::Field::set_val, "value"_a)
        .def("__repr__", [](const quarl::Field& self) { return "<Field " + self.path() + "=" + self.raw_val() + ">"; });

    nb::class_<quarl::Comment, Node>(m, "Comment")
        .def(nb::init<const std::string&, bool>(), "text"_a, "is_inline"_a = false)
        .def("text", &quarl::Comment::text)
        .def("is_inline", &quarl::Comment::is_inline)
        .def("set_inline", &quarl::Comment::set_inline, "v"_a)
        .def("__repr__", [](const quarl::Comment& self) { return "<Comment " + self.text() + ">"; });

    nb::class_<quarl::Blank, Node>(m, "Blank")
        .def(nb::init<>())
        .def("__repr__", [](const quarl::Blank&) { return "<Blank>"; });
}

}  // namespace quarl_python
