/*
 * Shows the document tree to Python as objects that stand for the C++ nodes themselves, not for
 * copies. A call that leads to another node passes its pointer through view_of, which returns the
 * object the node already has or makes a view tied to the tree's owner. remove_child is where part
 * of a tree gets a new owner: it detaches the node, lets hand_over make the node's object own it,
 * and then ties the views below to that object. Adding works on clones, so a node never ends up
 * with two owners. bind_nodes registers the enum, then Node, then the derived classes, and only
 * then swaps in the direct reads.
 */
#include <nanobind/stl/filesystem.h>
#include <nanobind/stl/string.h>
#include <nanobind/stl/vector.h>

#include "bindings.h"
#include "quarl/path_lookup.h"
#include "quarl/usage.h"

namespace quarl_python {

namespace {

using quarl::Node;

// The Python object that already stands for `node`, if any.
nb::object existing_object(const Node& node) { return nb::find(node); }

// The Python object for `node`, a node of the tree that `from` (a node object) belongs to. A new view
// keeps the owner of the tree alive: the object of the tree's top node, which owns it. Tying it to the
// view it came from instead would let parent() or root_node() make two views keep each other alive,
// a cycle that frees neither the views nor the tree. An object that already stands for the node is
// tied to its owner already.
nb::object view_of(Node* node, nb::handle from) {
    // Both parent() on a top node and find() without a match give a null pointer, which Python
    // sees as None.
    if (node == nullptr) {
        return nb::none();
    }
    // Returning the existing object keeps one Python object per node, so `is` compares nodes as
    // expected.
    if (nb::object existing = existing_object(*node); existing.is_valid()) {
        return existing;
    }
    // The reference policy leaves the memory with the tree; Python must not free a node that its
    // parent owns.
    nb::object view = nb::cast(node, nb::rv_policy::reference);
    nb::object owner = existing_object(*node->root());
    nb::keep_alive_obj(view.ptr(), owner.is_valid() ? owner.ptr() : from.ptr());
    return view;
}

// Each node goes through view_of on its own, so the list can mix objects that existed before with
// new ones. No nodes give an empty list.
nb::typed<nb::list, Node> views_of(const std::vector<Node*>& nodes, nb::handle from) {
    nb::typed<nb::list, Node> out;
    for (Node* node : nodes) {
        out.append(view_of(node, from));
    }
    return out;
}

// Views keep the owner of their tree alive. A node
// that leaves its tree through remove_child changes owner: every view below it must from now on keep
// the new owner alive too, or dropping that owner would leave the views reading freed memory.
void tie_views_to_owner(const Node& top, nb::handle owner) {
    // The walk starts below `top` because the object of `top` is the owner itself, and tying it to
    // itself would keep it alive forever. Example: Python holds a view of B in root/A/B and A is
    // removed. The view of B is tied to A's object here, so B's memory stays even when only that
    // view is left.
    std::vector<const Node*> pending = top.children();
    while (!pending.empty()) {
        const Node* node = pending.back();
        pending.pop_back();
        // Nodes without a Python object need nothing now: a view made later finds the new owner
        // through root().
        if (nb::object view = existing_object(*node); view.is_valid()) {
            nb::keep_alive_obj(view.ptr(), owner.ptr());
        }
        // The walk goes on below nodes that have no view, since Python may hold a view of a
        // grandchild only.
        for (const Node* child : node->children()) {
            pending.push_back(child);
        }
    }
}

// Looks the node up, detaches it through its parent and hands the ownership to its Python object.
// The checks come before the tree is touched, so a refused call leaves its structure as it was.
nb::object remove_child(Node& self, const std::string& relpath) {
    // find returns the node itself for an empty path, so without this test the call would go on to
    // detach `self` from its own parent.
    if (relpath.empty()) {
        throw quarl::Error("remove_child: relpath must not be empty");
    }
    Node* target = self.find(relpath);
    if (target == nullptr) {
        throw quarl::Error("remove_child: no node at path '" + relpath + "'");
    }
    // The direct parent has to do the detaching, and it need not be `self`: for 'a/b' called on
    // the root, it is 'a' that gives up 'b'.
    Node* parent = target->parent();
    if (parent == nullptr) {
        throw quarl::Error("remove_child: node at '" + relpath + "' has no parent");
    }
    // A view Python already holds of this node becomes its owner, so that there is still exactly one
    // Python object for the node.
    nb::object owner = hand_over(parent->remove_child(target));
    // `target` is still valid here because `owner` now keeps the node's memory. The tie must be
    // made before `owner` is returned, as Python may drop it at any time after that.
    tie_views_to_owner(*target, owner);
    return owner;
}

}  // namespace

void bind_nodes(nb::module_& m) {
    using namespace nb::literals;

    // The enum must be bound before Node, because the default argument of children() is turned
    // into a Python object as soon as that method is defined. export_values also puts the names
    // Root, Section, Field, Comment and Blank into the module; the classes bound below take those
    // names over, so the enum has to come first for this reason as well.
    nb::enum_<quarl::NodeType>(m, "NodeType", "The kind of a node.")
        .value("All", quarl::NodeType::All, "No filter: used only as the argument of children().")
        .value("Root", quarl::NodeType::Root, "The document root.")
        .value("Section", quarl::NodeType::Section, "A named section \"[name] ... []\".")
        .value("Field", quarl::NodeType::Field, "A parameter \"name = value\".")
        .value("Comment", quarl::NodeType::Comment, "A comment.")
        .value("Blank", quarl::NodeType::Blank, "One empty line (a run of empty lines is one Blank).")
        .export_values();

    nb::class_<Node> node(m, "Node",
                          "A node of the document tree: the base of Root, Section, Field, Comment and Blank.\n\n"
                          "Every node owns its children and knows its parent. Nodes returned by constructors, "
                          "clone, remove_child and the parse functions own their tree; nodes returned by parent, "
                          "root_node, children, child and find are views that keep their tree alive.");
    // Methods that return other nodes take `self` as a handle and not as a Node&, since view_of
    // needs the Python object to tie a new view to. Methods that return plain values can bind the
    // C++ member directly.
    node.def("type", &Node::type, "The node's kind.")
        .def("path", &Node::path,
             "The node's own path component: the name of a Section or Field, empty for the other kinds.")
        .def("fullpath", &Node::fullpath,
             "The slash-separated path from the top of the tree (the root itself is never part of it).")
        .def("line", &Node::line, "The line the node was read from; 0 when not set.")
        .def("column", &Node::column, "The column the node was read from; 0 when not set.")
        .def_prop_ro("filename", [](const Node& self) { return self.filename(); },
                     "The file the node was read from; Path('.') when not set.")
        .def("file_location", &Node::file_location,
             "\"file:line:column\", always with all three parts (\":0:0\" without a location).")
        .def("parent", [](nb::handle self) { return view_of(nb::cast<Node&>(self).parent(), self); },
             nb::sig("def parent(self) -> Node | None"), "The parent, or None for a root or a detached node.")
        .def("root_node", [](nb::handle self) { return view_of(nb::cast<Node&>(self).root(), self); },
             nb::sig("def root_node(self) -> Node"),
             "The topmost node reached by following parents (this node when it has no parent).")
        .def("children",
             [](nb::handle self, quarl::NodeType filter) { return views_of(nb::cast<Node&>(self).children(filter), self); },
             "filter"_a = quarl::NodeType::All,
             "The direct children whose type() is `filter` (every child for NodeType.All), in order.")
        .def("find", [](nb::handle self, const std::string& relpath) { return view_of(nb::cast<Node&>(self).find(relpath), self); },
             "relpath"_a, nb::sig("def find(self, relpath: str) -> Node | None"),
             "The descendant at the slash-separated `relpath`: in each step, the first child whose path() "
             "equals the component. Returns this node for an empty path, None when nothing matches. A field "
             "found is marked as read (see unused_parameters).")
        .def("nodes_at",
             [](nb::handle self, const std::string& path) {
                 std::vector<Node*> found;
                 for (const Node* node : quarl::nodes_at(nb::cast<Node&>(self), path)) {
                     // The lookup works on const nodes, but `self` was reached as a non-const
                     // Node, so the cast only takes back a const that the lookup added.
                     found.push_back(const_cast<Node*>(node));
                 }
                 return views_of(found, self);
             },
             "path"_a,
             "Every field and section the tools' `path` names below this node, in document order: "
             "'Stage[2]' is the second field or section named Stage, a plain name each of them (so that "
             "'output/dir' reaches a section whose name a field shares). Reads nothing.")
        .def("one_node_at",
             [](nb::handle self, const std::string& path) {
                 return view_of(const_cast<Node*>(quarl::one_node_at(nb::cast<Node&>(self), path)), self);
             },
             "path"_a, nb::sig("def one_node_at(self, path: str) -> Node | None"),
             "The one field or section nodes_at(path) gives, None when none. Raises Error naming each "
             "place when the path names more than one, or names none below a name of several sections.")
        .def("indexed_path", [](const Node& self) { return quarl::indexed_path(self); },
             "The path from the top with repeated names indexed ('Stage[2]/t'), as nodes_at reads it back.")
        .def("unused_parameters", &quarl::unused_parameters,
             "One located diagnostic per field below this node that no param_* method or find has read: "
             "\"unused parameter 'Solver/tolerence' (did you mean 'tolerance'?)\", the suggestion taken "
             "from the paths asked for below the root that did not exist.")
        .def("child_count", &Node::child_count, "The number of direct children.")
        .def("child", [](nb::handle self, std::size_t index) { return view_of(nb::cast<Node&>(self).child(index), self); },
             "index"_a, nb::sig("def child(self, index: int) -> Node"),
             "The direct child at `index`. Raises Error when `index` is not below child_count().");
    // Must run before install_direct_scalar_reads below, which looks up param_bool, param_int,
    // param_float and param_str on Node and keeps them for the calls it does not handle itself.
    bind_param_methods(node);
    // The tree takes ownership of what it is given, while `child` may belong to another tree or to
    // its Python object, hence the clone. The copy is complete before it is added, so a node can
    // be added below itself. Later changes to `child` do not reach the copy.
    node.def("add_child", [](Node& self, const Node& child) { self.add_child(child.clone()); }, "child"_a,
             "Appends a copy of `child` (with its whole subtree); `child` itself stays as it was.")
        .def("insert_child",
             [](Node& self, std::size_t idx, const Node& child) { self.insert_child(idx, child.clone()); },
             "idx"_a, "child"_a,
             "Inserts a copy of `child` so that it becomes the child at `idx` (idx == the number of children "
             "appends). Raises Error for an index past the end.")
        .def("remove_child", &remove_child, "relpath"_a, nb::sig("def remove_child(self, relpath: str) -> Node"),
             "Detaches the node at `relpath` and returns it, now the owner of its own tree. Raises Error for "
             "an empty path, a path where nothing is, and a node without parent.")
        .def("render", &Node::render, "indent"_a = 0, "indent_text"_a = "  ",
             "The node's text form (with everything below it), with `indent` levels of `indent_text` before "
             "each line it writes.")
        .def("clone", &Node::clone, "A parentless copy; Root and Section copy their whole subtree.")
        .def("__repr__", [](const Node& self) { return "<Node path=" + self.fullpath() + ">"; });

    // nanobind needs the base class registered before a class derived from it, so this and the
    // four classes after it must follow Node. They inherit all the methods bound above.
    nb::class_<quarl::Root, Node>(m, "Root", "The document root. Renders its children and nothing of its own.")
        .def(nb::init<>(), "An empty document.")
        .def("__repr__", [](const quarl::Root&) { return "<Root>"; });

    nb::class_<quarl::Section, Node>(m, "Section", "A named section \"[name] ... []\".")
        .def(nb::init<const std::string&>(), "name"_a, "An empty section called `name`.")
        .def("__repr__", [](const quarl::Section& self) { return "<Section " + self.path() + ">"; });

    // The repr uses the field's own name where Node's uses the full path: a field t with raw value
    // 5 in section Stage shows as <Field t=5>.
    nb::class_<quarl::Field, Node>(m, "Field",
                                   "A parameter \"name = value\". The raw value is stored as written (quotes of a "
                                   "quoted array included); a verbatim value is the text between triple quotes.")
        .def(nb::init<std::string, std::string>(), "name"_a, "raw_value"_a,
             "A field written \"name = raw_value\".")
        .def("raw_val", &quarl::Field::raw_val, "The value as written (quotes of a quoted array included).")
        .def("was_read", &quarl::Field::was_read,
             "True once a param_* method or find has reached this field; a copy starts unread.")
        .def("set_val", &quarl::Field::set_val, "value"_a,
             "Replaces the raw value; the verbatim flag, quote character and location stay.")
        .def("__repr__", [](const quarl::Field& self) { return "<Field " + self.path() + "=" + self.raw_val() + ">"; });

    nb::class_<quarl::Comment, Node>(m, "Comment",
                                     "A comment. Parsed comments carry their leading '#'. An inline comment renders "
                                     "after a single space instead of the indentation.")
        .def(nb::init<const std::string&, bool>(), "text"_a, "is_inline"_a = false, "A comment of `text`.")
        .def("text", &quarl::Comment::text, "The comment's text.")
        .def("is_inline", &quarl::Comment::is_inline, "True for a comment written after other text on its line.")
        .def("set_inline", &quarl::Comment::set_inline, "v"_a, "Makes the comment inline (or not).")
        .def("__repr__", [](const quarl::Comment& self) { return "<Comment " + self.text() + ">"; });

    nb::class_<quarl::Blank, Node>(m, "Blank", "One empty line (a run of empty lines in the input is one Blank).")
        .def(nb::init<>(), "An empty line.")
        .def("__repr__", [](const quarl::Blank&) { return "<Blank>"; });

    // The classes are read back from the module, so all of them must be bound by now. Node has to
    // be first: the methods being replaced are looked up on the first class, and the replacements
    // are then set on every class in the list. A second call would raise a TypeError, as the
    // methods are direct already.
    install_direct_scalar_reads({node, m.attr("Root"), m.attr("Section"), m.attr("Field"), m.attr("Comment"),
                                 m.attr("Blank")});
    // This replaces nothing yet; it adds a module function through which the Python package can do
    // the same for its own wrapper classes.
    bind_wrapper_scalar_reads(m);
}

}  // namespace quarl_python
