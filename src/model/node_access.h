// The library's own access to the members of the node classes that callers have no use for: the
// kind byte, moving whole child lists, the shared file name, and the marks a parse or a read leaves on
// a node. The one friend of the node classes; code outside the library never includes it.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quarl/node.h"

namespace quarl_detail {

struct NodeAccess {
    using NodeList = std::vector<std::unique_ptr<quarl::Node>>;

    // node.type(), without a virtual call for the kinds of node.h.
    static quarl::NodeType kind(const quarl::Node& node) { return node._kind(); }

    // The children of `node` where they stand, for walks that must not copy the list (empty when
    // there are none).
    static const NodeList& child_nodes(const quarl::Node& node) { return node._child_nodes(); }
    // node.find(path), without a copy of the path.
    static const quarl::Node* find(const quarl::Node& node, std::string_view path) { return node._find(path); }
    // Takes every child out (their parent becomes null), leaving `node` without children.
    static NodeList take_children(quarl::Node& node) { return node._take_children(); }
    // Appends every node of `nodes`, in order, as children of `node`.
    static void adopt_children(quarl::Node& node, NodeList nodes) { node._adopt_children(std::move(nodes)); }

    // Sets the source location of `node`, sharing `fname` with the other nodes of the same file.
    static void set_location(quarl::Node& node, SharedFileName fname, int line, int column) {
        node._set_location(std::move(fname), line, column);
    }
    // A copy of `fname` for a parse stamping the nodes it is building, which no other thread can reach
    // yet: the count goes up without an atomic read-modify-write.
    static SharedFileName copy_unshared(const SharedFileName& fname) { return fname._copy_unshared(); }

    static void set_implicit(quarl::Section& section, bool implicit) { section._set_implicit(implicit); }

    // Marks `field` as read. Safe from several threads at once.
    static void mark_read(const quarl::Field& field) { field._mark_read(); }
    static void set_value_column(quarl::Field& field, int column) { field._set_value_column(column); }
    // True for a field that a parse made from an override (":=") or a post line and that replaced no
    // earlier field: it was created, which is usually a misspelt path.
    static bool created_by_override(const quarl::Field& field) { return field._created_by_override(); }
    static void set_created_by_override(quarl::Field& field, bool created) { field._set_created_by_override(created); }

    // A copy of `node` with copies of the whole subtree below it (what Root and Section clone).
    static std::unique_ptr<quarl::Node> clone_tree(const quarl::Node& node) { return node._clone_tree(); }
    // Copies the location of `from` into `to`.
    static void copy_location(quarl::Node& to, const quarl::Node& from) { to._copy_location(from); }
    // The rendering of `node` and the whole subtree below it.
    static std::string render_tree(const quarl::Node& node, int indent, const std::string& indent_text) {
        return node._render_tree(indent, indent_text);
    }

    // Remembers, on `root`, that `path` was asked for and not found.
    static void note_missed(const quarl::Root& root, const std::string& path) { root._note_missed(path); }
};

}  // namespace quarl_detail
