// The document tree.
//
// A parsed QEL document is one Root whose descendants are Section, Field, Comment and Blank nodes in
// document order. Every node owns its children and knows its parent through a plain back-reference;
// a node may also stand alone (freshly built, cloned, or just removed from its parent). Comments and
// blank lines are nodes of their own, so an edited tree keeps them where they stood.
//
// All operations are safe at any depth: destruction, cloning, rendering, find and fullpath walk the
// tree without recursion.
//
// Typed reads: node.param<T>("a/b") finds the field at a relative path, removes one pair of outer
// quotes from its value, expands its ${...} expressions (see brace.h) and converts the text with the
// parser registered for T (see type_registry.h). param_list<T> splits the value at blanks,
// param_rows<T> into rows at ';' and each row at blanks, and param_optional<T> gives a default when
// the path does not exist.
#pragma once

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "quarl/detail/node_memory.h"
#include "quarl/detail/shared_file_name.h"
#include "quarl/error.h"
#include "quarl/type_registry.h"

namespace quarl_detail {
// The library's own way to the private members below that callers have no use for.
struct NodeAccess;
}  // namespace quarl_detail

namespace quarl {

// The kind of a node. The numbers are part of the interface (Python sees the same values).
enum class NodeType : int {
    All = 0,  // no filter: used only as an argument of children()
    Root = 1,
    Section = 2,
    Field = 3,
    Comment = 4,
    Blank = 5,
};

// The base of every node kind. Its memory comes from quarl_detail::NodeMemory, which adds no bytes.
class Node : public quarl_detail::NodeMemory {
public:
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;
    // Destroys the whole subtree.
    virtual ~Node();

    // The node's kind.
    virtual NodeType type() const = 0;
    // The node's own path component: the name of a Section or Field, empty for the other kinds.
    virtual std::string path() const;
    // The node's text form, with `indent` levels of `indent_text` before each line it writes (by
    // default none, and two spaces a level, as in Python). Throws Error naming the node and the reason
    // for text that would not read back as itself: a name that is not one name, an empty value, a line
    // feed, blank or '#' outside quotes, unbalanced quotes, a verbatim value holding its own triple
    // quote, a comment without '#', and an indent text other than blanks and tabs.
    virtual std::string render(int indent = 0, const std::string& indent_text = "  ") const = 0;
    // A parentless copy; Root and Section copy their whole subtree.
    virtual std::unique_ptr<Node> clone() const = 0;

    // The parent, or null for a root or a detached node.
    Node* parent() { return _parent; }
    const Node* parent() const { return _parent; }
    // Source location; an empty file name and 0 when not set.
    const std::filesystem::path& filename() const;
    int line() const { return _line; }
    int column() const { return _column; }
    // Sets the source location.
    void _set_location(const std::filesystem::path& fname, int line, int column);

    // The slash-separated path from the top of the tree (the root itself is never part of it).
    std::string fullpath() const;
    // "file:line:column", always with all three parts (":0:0" without a location).
    std::string file_location() const;
    // The topmost node reached by following parents (this node when it has no parent).
    Node* root();
    const Node* root() const;
    // The direct children whose type() is `filter` (every child for NodeType::All), in order.
    std::vector<Node*> children(NodeType filter = NodeType::All);
    std::vector<const Node*> children(NodeType filter = NodeType::All) const;
    // The number of direct children.
    std::size_t child_count() const;
    // The direct child at `index`. Throws Error when `index` is not below child_count().
    Node* child(std::size_t index);
    const Node* child(std::size_t index) const;
    // The descendant at the slash-separated `relpath`: in each step, the first child whose path()
    // equals the component. Returns this node for an empty path, null when nothing matches. A field
    // found is marked as read, and a path not found is remembered by the Root (see usage.h).
    Node* find(const std::string& relpath);
    const Node* find(const std::string& relpath) const;

    // Appends `child` and becomes its parent. Throws Error for a null child, for a child that has a
    // parent already (it is left to that parent), and for this node or one of its ancestors (a cycle;
    // the node handed over is then destroyed with the unique_ptr, as for any failed call).
    void add_child(std::unique_ptr<Node> child);
    // Inserts `child` so that it becomes the child at `index` (index == child count appends).
    // Throws Error for an index past the end, and as add_child.
    void insert_child(std::size_t index, std::unique_ptr<Node> child);
    // Detaches the direct child `child` and hands it back; null when it is not a direct child.
    std::unique_ptr<Node> remove_child(Node* child);

    // The value of the field at `relpath` (this node for an empty path) converted to T. Throws Error
    // when nothing is at `relpath`, when the node is not a field, when a non-string is read from a
    // verbatim field, when T has no parser, and when the text does not convert.
    template <class T>
    T param(std::string_view relpath = {}) const;
    // The value at `relpath` split at blanks, each piece converted to T. Throws as param, and for a
    // verbatim field whatever T is.
    template <class T>
    std::vector<T> param_list(std::string_view relpath = {}) const;
    // The value at `relpath` cut into rows at ';' (rows without pieces are dropped), each row split at
    // blanks and each piece converted to T. Throws as param_list.
    template <class T>
    std::vector<std::vector<T>> param_rows(std::string_view relpath = {}) const;
    // param<T>(relpath), or `default_val` when nothing is at `relpath`. Throws as param for a node
    // that exists: a value that does not convert is an error, not a reason for the default.
    template <class T>
    T param_optional(std::string_view relpath, const T& default_val) const;

    // The value text of field `node`: one pair of outer quotes removed (not from a verbatim value),
    // expressions expanded with the field as context. Throws Error when `node` is null or not a field,
    // and for a failing expression.
    static std::string _raw_string(const Node* node);
    // Throws Error when `node` is a verbatim field; any other node passes.
    static void _assert_not_verbatim(const Node* node);
    // The value of field `node` without outer quotes, expanded, split at blanks. Throws as _raw_string.
    static std::vector<std::string> _token_list(const Node* node);
    // As _token_list, but cut into rows at ';' first; rows without tokens are dropped.
    static std::vector<std::vector<std::string>> _row_list(const Node* node);

protected:
    // A node of a kind that only type() tells.
    Node();
    // A node of one of the kinds of this header.
    explicit Node(NodeType kind);

private:
    friend struct quarl_detail::NodeAccess;

    // A copy of this node alone, without children; Root and Section override it.
    virtual std::unique_ptr<Node> _clone_node() const;
    // _clone_node() of this node with copies of the whole subtree below it.
    std::unique_ptr<Node> _clone_tree() const;
    // The rendering of this node and the whole subtree below it.
    std::string _render_tree(int indent, const std::string& indent_text) const;
    // Copies the location of `other` into this node.
    void _copy_location(const Node& other);
    struct ChildIndex;
    struct ChildList;

    // type(), read from the node itself for the kinds of this header: walks ask it of every node they
    // pass, where a virtual call would cost more than the rest of the step.
    NodeType _kind() const { return _made_as != 0 ? static_cast<NodeType>(_made_as) : type(); }
    // Sets the source location, sharing `fname` with other nodes of the same file.
    void _set_location(quarl_detail::SharedFileName&& fname, int line, int column);
    // Takes every child out (their parent becomes null), leaving this node without children.
    std::vector<std::unique_ptr<Node>> _take_children();
    // Appends every node of `nodes`, in order, as children.
    void _adopt_children(std::vector<std::unique_ptr<Node>> nodes);
    // find, for a path that need not be a std::string.
    const Node* _find(std::string_view relpath) const;
    // The node at `relpath` for a typed read; throws Error located at this node when there is none.
    const Node* _param_target(std::string_view relpath) const;
    // The value of the found node `node` converted to T.
    template <class T>
    static T _param_value(const Node* node);
    // _param_value of the built-in types, which read a value text without expressions in place.
    static bool _bool_value(const Node* node);
    static long long _int_value(const Node* node);
    static double _double_value(const Node* node);
    static std::string _string_value(const Node* node);
    // Throws Error, naming `operation`, when `child` cannot become a child of this node (see add_child).
    void _check_new_child(std::unique_ptr<Node>& child, const char* operation) const;
    // Tells the Root above `last_found`, if there is one, that find did not find `rest` below it.
    static void _note_missed(const Node& last_found, const std::string& rest);
    // The children, empty when there are none.
    const std::vector<std::unique_ptr<Node>>& _child_nodes() const;
    // The child list, made on first use.
    ChildList& _own_kids();
    void _forget_index() const;

    Node* _parent = nullptr;
    // Most nodes are leaves, so the children (and their name index) live in a block of their own
    // that only a node that has had children carries.
    ChildList* _kids = nullptr;
    quarl_detail::SharedFileName _filename;
    int _line = 0;
    int _column = 0;
    // The NodeType a node of this header was made as, 0 for any other (see detail/node_layout.h).
    unsigned char _made_as = 0;
};

// The document root. Renders its children at its own depth and nothing of its own.
class Root : public Node {
public:
    Root() : Node(NodeType::Root) {}
    ~Root() override;
    NodeType type() const override { return NodeType::Root; }
    std::string render(int indent = 0, const std::string& indent_text = "  ") const override;
    std::unique_ptr<Node> clone() const override;

    // The paths, from the top of the tree, that find was asked for below this root and did not
    // find, each once, in the order first asked for. A copy of the tree starts with none.
    std::vector<std::string> missed_paths() const;

private:
    friend struct quarl_detail::NodeAccess;
    struct MissedPaths;
    std::unique_ptr<Node> _clone_node() const override;
    // Remembers `path` as asked for and not found.
    void _note_missed(const std::string& path) const;
    mutable std::atomic<MissedPaths*> _missed{nullptr};
};

// A named section "[name] ... []".
class Section : public Node {
public:
    explicit Section(std::string name) : Node(NodeType::Section), _name(std::move(name)) {}
    NodeType type() const override { return NodeType::Section; }
    std::string path() const override { return _name; }
    std::string render(int indent = 0, const std::string& indent_text = "  ") const override;
    std::unique_ptr<Node> clone() const override;

    // The section's own name, without a copy.
    const std::string& name() const { return _name; }
    // True for a section that exists only as a leading component of a slash-separated name.
    bool is_implicit() const { return _implicit; }

private:
    friend struct quarl_detail::NodeAccess;
    std::unique_ptr<Node> _clone_node() const override;
    void _set_implicit(bool implicit) { _implicit = implicit; }

    // The flag first (see detail/node_layout.h).
    bool _implicit = false;
    std::string _name;
};

// A parameter "name = value". The raw value is stored as written (quotes of a quoted array
// included); a verbatim value is the text between triple quotes of the character `quote`.
class Field : public Node {
public:
    Field(std::string name, std::string raw_value, bool verbatim, char quote)
        : Node(NodeType::Field),
          _verbatim(verbatim),
          _created_by_override_flag(false),
          _quote(quote),
          _name(std::move(name)),
          _val(std::move(raw_value)) {}
    // A field written "name = raw_value", as Python's Field(name, raw_value) makes it.
    Field(std::string name, std::string raw_value) : Field(std::move(name), std::move(raw_value), false, '\'') {}
    NodeType type() const override { return NodeType::Field; }
    std::string path() const override { return _name; }
    std::string render(int indent = 0, const std::string& indent_text = "  ") const override;
    std::unique_ptr<Node> clone() const override;

    // The field's own name, without a copy.
    const std::string& name() const { return _name; }
    const std::string& raw_val() const { return _val; }
    // Replaces the raw value; the verbatim flag, quote character and location stay, and where the
    // new value stands in the text is no longer known (value_column() becomes 0).
    void set_val(const std::string& value) {
        _val = value;
        _value_column = 0;
    }
    bool is_verbatim() const { return _verbatim; }
    char quote() const { return _quote; }

    // True once the field has been reached by a typed accessor or find (see usage.h). A copy of the
    // field starts unread.
    bool was_read() const { return _read.load(std::memory_order_relaxed); }
    // The column, on the field's line, of the first byte of raw_val() as parsed (just after the
    // opening triple quote of a verbatim value); 0 when not known.
    int value_column() const { return _value_column; }

private:
    friend struct quarl_detail::NodeAccess;
    // Marks the field as read. Safe from several threads at once.
    void _mark_read() const {
        if (!_read.load(std::memory_order_relaxed)) {
            _read.store(true, std::memory_order_relaxed);
        }
    }
    void _set_value_column(int column) { _value_column = column; }
    // True for a field that a parse made from an override (":=") or a post line and that replaced
    // no earlier field: it was created, which is usually a misspelt path.
    bool _created_by_override() const { return _created_by_override_flag; }
    void _set_created_by_override(bool created) { _created_by_override_flag = created; }

    // Small members first (see detail/node_layout.h). The two flags share a byte; both are set only
    // while the field is made, before another thread can see it.
    bool _verbatim : 1;
    bool _created_by_override_flag : 1;
    char _quote;
    mutable std::atomic<bool> _read{false};
    int _value_column = 0;
    std::string _name;
    std::string _val;
};

// A comment. Parsed comments carry their leading '#'. An inline comment renders after a single
// space instead of the indentation.
class Comment : public Node {
public:
    Comment(std::string text, bool is_inline) : Node(NodeType::Comment), _inline(is_inline), _text(std::move(text)) {}
    NodeType type() const override { return NodeType::Comment; }
    std::string render(int indent = 0, const std::string& indent_text = "  ") const override;
    std::unique_ptr<Node> clone() const override;

    const std::string& text() const { return _text; }
    bool is_inline() const { return _inline; }
    void set_inline(bool v) { _inline = v; }

private:
    // The flag first (see detail/node_layout.h).
    bool _inline;
    std::string _text;
};

// One empty line (a run of empty lines in the input is one Blank).
class Blank : public Node {
public:
    Blank() : Node(NodeType::Blank) {}
    NodeType type() const override { return NodeType::Blank; }
    std::string render(int indent = 0, const std::string& indent_text = "  ") const override;
    std::unique_ptr<Node> clone() const override;
};

template <class T>
T Node::_param_value(const Node* node) {
    if constexpr (std::is_same_v<T, bool>) {
        return _bool_value(node);
    } else if constexpr (std::is_same_v<T, long long>) {
        return _int_value(node);
    } else if constexpr (std::is_same_v<T, double>) {
        return _double_value(node);
    } else if constexpr (std::is_same_v<T, std::string>) {
        return _string_value(node);
    } else {
        _assert_not_verbatim(node);
        return TypeRegistry::convert<T>(_raw_string(node), node);
    }
}

template <class T>
T Node::param(std::string_view relpath) const {
    return _param_value<T>(_param_target(relpath));
}

template <class T>
std::vector<T> Node::param_list(std::string_view relpath) const {
    const Node* node = _param_target(relpath);
    _assert_not_verbatim(node);
    std::vector<T> values;
    for (const std::string& token : _token_list(node)) {
        values.push_back(TypeRegistry::convert<T>(token, node));
    }
    return values;
}

template <class T>
std::vector<std::vector<T>> Node::param_rows(std::string_view relpath) const {
    const Node* node = _param_target(relpath);
    _assert_not_verbatim(node);
    std::vector<std::vector<T>> rows;
    for (const std::vector<std::string>& tokens : _row_list(node)) {
        std::vector<T>& row = rows.emplace_back();
        for (const std::string& token : tokens) {
            row.push_back(TypeRegistry::convert<T>(token, node));
        }
    }
    return rows;
}

template <class T>
T Node::param_optional(std::string_view relpath, const T& default_val) const {
    const Node* node = _find(relpath);
    if (node == nullptr) {
        return default_val;
    }
    return _param_value<T>(node);
}

}  // namespace quarl

#include "quarl/detail/node_layout.h"
