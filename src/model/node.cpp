#include "quarl/node.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <iterator>
#include <mutex>
#include <unordered_set>
#include <string_view>
#include <utility>

#include "node_access.h"
#include "node_arena.h"
#include "read_tracking.h"

namespace quarl {

using quarl_detail::NodeAccess;

namespace {

// Below this many children a straight scan is as fast as building and probing an index.
constexpr std::size_t kIndexThreshold = 32;

const std::vector<std::unique_ptr<Node>>& no_children() {
    static const std::vector<std::unique_ptr<Node>> none;
    return none;
}

// The name a child is found by: what path() returns, without a copy.
std::string_view name_of(const Node& node) {
    switch (NodeAccess::kind(node)) {
        case NodeType::Section:
            return static_cast<const Section&>(node).name();
        case NodeType::Field:
            return static_cast<const Field&>(node).name();
        default:
            return {};
    }
}

// True when `a` and `b` hold the same bytes. Names are short, and comparing a few bytes in place is
// quicker than a call to memcmp.
bool same_name(std::string_view a, std::string_view b) {
    constexpr std::size_t kShortName = 16;
    if (a.size() != b.size()) {
        return false;
    }
    if (a.size() > kShortName) {
        return a == b;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i] != b[i]) {
            return false;
        }
    }
    return true;
}

// The first of a short list of `siblings` named `name`, or null. Inlined, it keeps find's steps free of calls.
inline const Node* first_named(const std::vector<std::unique_ptr<Node>>& siblings, std::string_view name) {
    for (const auto& child : siblings) {
        if (same_name(name_of(*child), name)) {
            return child.get();
        }
    }
    return nullptr;
}

// The position of the first '/' of `path` at or after `start`, or npos. Paths are short, and a plain
// scan of a few bytes is quicker than a call to memchr.
std::size_t slash_at_or_after(std::string_view path, std::size_t start) {
    for (std::size_t i = start; i < path.size(); ++i) {
        if (path[i] == '/') {
            return i;
        }
    }
    return std::string_view::npos;
}

}  // namespace

// The first child of each name, in one flat open-addressing table of 8-byte slots (a hash tag and the
// child's position): a lookup touches one short run of a compact table and the child itself, which
// keeps reads by name nearly flat in wide sections. Any change of positions drops the index.
struct Node::ChildIndex {
    struct Slot {
        std::uint32_t tag;
        std::uint32_t position;  // the child's position + 1; 0 for an empty slot
    };
    const std::vector<std::unique_ptr<Node>>& children;
    std::vector<Slot> slots;
    std::size_t count = 0;

    ChildIndex(const std::vector<std::unique_ptr<Node>>& siblings) : children(siblings) {
        slots.resize(capacity_for(siblings.size()));
        for (std::size_t i = 0; i < siblings.size(); ++i) {
            add(i);
        }
    }

    // At most three quarters full.
    static std::size_t capacity_for(std::size_t count) {
        std::size_t capacity = 16;
        while (capacity * 3 < count * 4) {
            capacity *= 2;
        }
        return capacity;
    }

    static std::size_t hash_of(std::string_view name) { return std::hash<std::string_view>()(name); }

    // Adds the child at `position` unless a child of the same name is there already.
    void add(std::size_t position) {
        if (position >= 0xffffffffu) {
            return;
        }
        if (capacity_for(count + 1) > slots.size()) {
            std::vector<Slot> old(capacity_for(count + 1));
            old.swap(slots);
            count = 0;
            for (const Slot& slot : old) {
                if (slot.position != 0) {
                    place(slot.tag, slot.position);
                }
            }
        }
        std::string_view name = name_of(*children[position]);
        std::size_t hash = hash_of(name);
        if (find(name, hash) == nullptr) {
            place(tag_of(hash), static_cast<std::uint32_t>(position + 1));
        }
    }

    const Node* find(std::string_view name, std::size_t hash) const {
        std::size_t mask = slots.size() - 1;
        std::uint32_t tag = tag_of(hash);
        for (std::size_t i = tag & mask;; i = (i + 1) & mask) {
            const Slot& slot = slots[i];
            if (slot.position == 0) {
                return nullptr;
            }
            if (slot.tag == tag) {
                const Node* child = children[slot.position - 1].get();
                if (same_name(name_of(*child), name)) {
                    return child;
                }
            }
        }
    }

private:
    static std::uint32_t tag_of(std::size_t hash) { return static_cast<std::uint32_t>(hash ^ (hash >> 32)); }

    void place(std::uint32_t tag, std::uint32_t position) {
        std::size_t mask = slots.size() - 1;
        std::size_t i = tag & mask;
        while (slots[i].position != 0) {
            i = (i + 1) & mask;
        }
        slots[i] = {tag, position};
        ++count;
    }
};

// The children of a node, and the name index over them. Readers on several threads may build the
// index at once; the first to publish wins.
struct Node::ChildList : quarl_detail::NodeMemory {
    std::vector<std::unique_ptr<Node>> nodes;
    mutable std::atomic<ChildIndex*> index{nullptr};

    ChildList() = default;
    ChildList(const ChildList&) = delete;
    ChildList& operator=(const ChildList&) = delete;
    ~ChildList() { delete index.load(std::memory_order_relaxed); }

    // The first of `nodes` named `name`, through the index, which is built on first use.
    const Node* find_indexed(std::string_view name) const {
        ChildIndex* found_index = index.load(std::memory_order_acquire);
        if (found_index == nullptr) {
            auto built = std::make_unique<ChildIndex>(nodes);
            if (index.compare_exchange_strong(found_index, built.get(), std::memory_order_acq_rel)) {
                found_index = built.release();
            }
        }
        return found_index->find(name, ChildIndex::hash_of(name));
    }
};

static_assert(alignof(Field) <= sizeof(void*) && alignof(Section) <= sizeof(void*) &&
                  alignof(Comment) <= sizeof(void*),
              "node memory is aligned to a pointer");

Node::Node() = default;

Node::Node(NodeType kind) : _made_as(static_cast<unsigned char>(kind)) {}

// Children are destroyed from an explicit work list, so that a tree of any depth is torn down
// without one stack frame per level. Leaves go with the list that holds them; only nodes that have
// children of their own pass through the work list. Node memory and file names are given back in
// batches, one step per block or name instead of an atomic operation per node.
Node::~Node() {
    if (_kids == nullptr) {
        return;
    }
    quarl_detail::FreeBatch batch;
    quarl_detail::SharedFileName::ReleaseBatch names;
    std::vector<std::unique_ptr<ChildList>> pending;
    pending.emplace_back(std::exchange(_kids, nullptr));
    while (!pending.empty()) {
        std::unique_ptr<ChildList> list = std::move(pending.back());
        pending.pop_back();
        for (const auto& child : list->nodes) {
            names.take(child->_filename);
            if (child->_kids != nullptr) {
                pending.emplace_back(std::exchange(child->_kids, nullptr));
            }
        }
    }
}

std::string Node::path() const { return {}; }

const std::filesystem::path& Node::filename() const { return _filename.path(); }

void Node::_set_location(const std::filesystem::path& fname, int line, int column) {
    _set_location(quarl_detail::SharedFileName(fname), line, column);
}

void Node::_set_location(quarl_detail::SharedFileName&& fname, int line, int column) {
    _filename = std::move(fname);
    _line = line;
    _column = column;
}

const std::vector<std::unique_ptr<Node>>& Node::_child_nodes() const {
    return _kids != nullptr ? _kids->nodes : no_children();
}

Node::ChildList& Node::_own_kids() {
    if (_kids == nullptr) {
        _kids = new ChildList;
    }
    return *_kids;
}

void Node::_copy_location(const Node& other) {
    _filename = other._filename;
    _line = other._line;
    _column = other._column;
}

std::string Node::fullpath() const {
    std::vector<std::string> parts;
    for (const Node* node = this; node != nullptr; node = node->_parent) {
        parts.push_back(node->path());
        if (node->_parent == nullptr || node->_parent->type() == NodeType::Root) {
            break;
        }
    }
    std::string out;
    for (auto it = parts.rbegin(); it != parts.rend(); ++it) {
        if (it->empty()) {
            continue;
        }
        if (!out.empty()) {
            out += '/';
        }
        out += *it;
    }
    return out;
}

std::string Node::file_location() const {
    return filename().string() + ':' + std::to_string(_line) + ':' + std::to_string(_column);
}

Node* Node::root() { return const_cast<Node*>(static_cast<const Node*>(this)->root()); }

const Node* Node::root() const {
    const Node* node = this;
    while (node->_parent != nullptr) {
        node = node->_parent;
    }
    return node;
}

std::vector<Node*> Node::children(NodeType filter) {
    std::vector<Node*> out;
    out.reserve(_child_nodes().size());
    for (const auto& child : _child_nodes()) {
        if (filter == NodeType::All || NodeAccess::kind(*child) == filter) {
            out.push_back(child.get());
        }
    }
    return out;
}

std::vector<const Node*> Node::children(NodeType filter) const {
    std::vector<const Node*> out;
    out.reserve(_child_nodes().size());
    for (const auto& child : _child_nodes()) {
        if (filter == NodeType::All || NodeAccess::kind(*child) == filter) {
            out.push_back(child.get());
        }
    }
    return out;
}

std::size_t Node::child_count() const { return _child_nodes().size(); }

Node* Node::child(std::size_t index) { return const_cast<Node*>(static_cast<const Node*>(this)->child(index)); }

const Node* Node::child(std::size_t index) const {
    const auto& nodes = _child_nodes();
    if (index >= nodes.size()) {
        throw Error("child: index " + std::to_string(index) + " is out of range (the node has " +
                    std::to_string(nodes.size()) + " children)", this);
    }
    return nodes[index].get();
}

Node* Node::find(const std::string& relpath) {
    return const_cast<Node*>(static_cast<const Node*>(this)->find(relpath));
}

const Node* Node::find(const std::string& relpath) const { return _find(relpath); }

const Node* Node::_find(std::string_view relpath) const {
    const Node* node = this;
    std::size_t start = 0;
    if (relpath.empty()) {
        if (NodeAccess::kind(*node) == NodeType::Field && !quarl_detail::UntrackedReads::active()) {
            NodeAccess::mark_read(*static_cast<const Field*>(node));
        }
        return node;
    }
    // Each step takes the component up to the next slash; a trailing slash ends the walk.
    while (start < relpath.size()) {
        std::size_t slash = slash_at_or_after(relpath, start);
        std::size_t end = slash == std::string_view::npos ? relpath.size() : slash;
        const std::string_view name = relpath.substr(start, end - start);
        const ChildList* kids = node->_kids;
        const Node* child = nullptr;
        if (kids != nullptr) {
            child = kids->nodes.size() < kIndexThreshold ? first_named(kids->nodes, name) : kids->find_indexed(name);
        }
        if (child == nullptr) {
            if (!quarl_detail::UntrackedReads::active()) {
                _note_missed(*node, std::string(relpath.substr(start)));
            }
            return nullptr;
        }
        node = child;
        if (slash == std::string_view::npos) {
            break;
        }
        start = slash + 1;
    }
    if (NodeAccess::kind(*node) == NodeType::Field && !quarl_detail::UntrackedReads::active()) {
        NodeAccess::mark_read(*static_cast<const Field*>(node));
    }
    return node;
}

void Node::_note_missed(const Node& last_found, const std::string& rest) {
    const Node* top = last_found.root();
    if (top->type() != NodeType::Root) {
        return;
    }
    std::string prefix = last_found.fullpath();
    NodeAccess::note_missed(*static_cast<const Root*>(top), prefix.empty() ? rest : prefix + '/' + rest);
}

// Most nodes never get an index: a plain load spares them the exchange.
void Node::_forget_index() const {
    if (_kids != nullptr && _kids->index.load(std::memory_order_relaxed) != nullptr) {
        delete _kids->index.exchange(nullptr, std::memory_order_acq_rel);
    }
}

void Node::_check_new_child(std::unique_ptr<Node>& child, const char* operation) const {
    if (!child) {
        throw Error(std::string(operation) + ": the child must not be null");
    }
    if (child->_parent != nullptr) {
        // The node belongs to its parent, which keeps it: the handle given here must not free it.
        child.release();
        throw Error(std::string(operation) + ": the child already has a parent (remove it from there first)");
    }
    // Only a node with children can be an ancestor of another; a leaf need not walk up the tree, so that
    // building a deep tree one node at a time stays linear.
    bool may_be_ancestor = child.get() == this || (child->_kids != nullptr && !child->_kids->nodes.empty());
    if (may_be_ancestor) {
        for (const Node* node = this; node != nullptr; node = node->_parent) {
            if (node == child.get()) {
                throw Error(std::string(operation) + ": a node cannot become a child of itself or of a node below it");
            }
        }
    }
}

void Node::add_child(std::unique_ptr<Node> child) {
    _check_new_child(child, "add_child");
    ChildList& kids = _own_kids();
    child->_parent = this;
    kids.nodes.push_back(std::move(child));
    if (ChildIndex* index = kids.index.load(std::memory_order_relaxed)) {
        index->add(kids.nodes.size() - 1);
    }
}

void Node::insert_child(std::size_t index, std::unique_ptr<Node> child) {
    _check_new_child(child, "insert_child");
    std::size_t count = _child_nodes().size();
    if (index > count) {
        throw Error("insert_child: index " + std::to_string(index) + " is out of range (the node has " +
                    std::to_string(count) + " children)");
    }
    ChildList& kids = _own_kids();
    child->_parent = this;
    _forget_index();
    kids.nodes.insert(kids.nodes.begin() + static_cast<std::ptrdiff_t>(index), std::move(child));
}

std::unique_ptr<Node> Node::remove_child(Node* child) {
    if (_kids == nullptr) {
        return nullptr;
    }
    auto& siblings = _kids->nodes;
    for (auto it = siblings.begin(); it != siblings.end(); ++it) {
        if (it->get() == child) {
            std::unique_ptr<Node> removed = std::move(*it);
            siblings.erase(it);
            _forget_index();
            removed->_parent = nullptr;
            return removed;
        }
    }
    return nullptr;
}

std::vector<std::unique_ptr<Node>> Node::_take_children() {
    if (_kids == nullptr) {
        return {};
    }
    _forget_index();
    for (auto& child : _kids->nodes) {
        child->_parent = nullptr;
    }
    return std::move(_kids->nodes);
}

void Node::_adopt_children(std::vector<std::unique_ptr<Node>> nodes) {
    if (nodes.empty()) {
        return;
    }
    ChildList& kids = _own_kids();
    if (kids.nodes.empty()) {
        _forget_index();
        kids.nodes = std::move(nodes);
        for (auto& child : kids.nodes) {
            child->_parent = this;
        }
        return;
    }
    // Appended as a range, so that the list grows geometrically: many small adoptions into one node
    // (the merges of a long run of implicit sections) then cost linear time overall.
    std::size_t first = kids.nodes.size();
    kids.nodes.insert(kids.nodes.end(), std::make_move_iterator(nodes.begin()), std::make_move_iterator(nodes.end()));
    ChildIndex* index = kids.index.load(std::memory_order_relaxed);
    for (std::size_t i = first; i < kids.nodes.size(); ++i) {
        kids.nodes[i]->_parent = this;
        if (index != nullptr) {
            index->add(i);
        }
    }
}

std::unique_ptr<Node> Node::_clone_node() const { return clone(); }

// Copies are made from an explicit work list of (original, copy) pairs, so that cloning a tree of
// any depth needs no recursion. Only roots and sections pass their children on to the copy. Like a
// parse, a copy of a tree cuts its nodes from blocks of its own.
std::unique_ptr<Node> Node::_clone_tree() const {
    quarl_detail::NodeArena arena;
    quarl_detail::NodeArena::Scope arena_scope(arena);
    std::unique_ptr<Node> top = _clone_node();
    std::vector<std::pair<const Node*, Node*>> pending{{this, top.get()}};
    while (!pending.empty()) {
        auto [original, copy] = pending.back();
        pending.pop_back();
        for (const auto& child : original->_child_nodes()) {
            std::unique_ptr<Node> child_copy = child->_clone_node();
            Node* placed = child_copy.get();
            copy->add_child(std::move(child_copy));
            NodeType kind = NodeAccess::kind(*child);
            if ((kind == NodeType::Section || kind == NodeType::Root) && !child->_child_nodes().empty()) {
                pending.emplace_back(child.get(), placed);
            }
        }
    }
    return top;
}

// Misses are rare next to hits, and may come from readers on several threads: a lock is enough.
struct Root::MissedPaths {
    std::mutex mutex;
    std::vector<std::string> paths;
    std::unordered_set<std::string> seen;
};

Root::~Root() { delete _missed.load(std::memory_order_relaxed); }

std::vector<std::string> Root::missed_paths() const {
    MissedPaths* missed = _missed.load(std::memory_order_acquire);
    if (missed == nullptr) {
        return {};
    }
    std::lock_guard<std::mutex> lock(missed->mutex);
    return missed->paths;
}

void Root::_note_missed(const std::string& path) const {
    MissedPaths* missed = _missed.load(std::memory_order_acquire);
    if (missed == nullptr) {
        auto made = std::make_unique<MissedPaths>();
        if (_missed.compare_exchange_strong(missed, made.get(), std::memory_order_acq_rel)) {
            missed = made.release();
        }
    }
    std::lock_guard<std::mutex> lock(missed->mutex);
    if (missed->seen.insert(path).second) {
        missed->paths.push_back(path);
    }
}

std::unique_ptr<Node> Root::clone() const { return NodeAccess::clone_tree(*this); }

std::unique_ptr<Node> Root::_clone_node() const { return std::make_unique<Root>(); }

std::unique_ptr<Node> Section::clone() const { return NodeAccess::clone_tree(*this); }

std::unique_ptr<Node> Section::_clone_node() const {
    auto copy = std::make_unique<Section>(_name);
    copy->_implicit = _implicit;
    NodeAccess::copy_location(*copy, *this);
    return copy;
}

std::unique_ptr<Node> Field::clone() const {
    auto copy = std::make_unique<Field>(_name, _val, _verbatim, _quote);
    NodeAccess::copy_location(*copy, *this);
    copy->_value_column = _value_column;
    copy->_created_by_override_flag = _created_by_override_flag;
    return copy;
}

std::unique_ptr<Node> Comment::clone() const {
    auto copy = std::make_unique<Comment>(_text, _inline);
    NodeAccess::copy_location(*copy, *this);
    return copy;
}

std::unique_ptr<Node> Blank::clone() const { return std::make_unique<Blank>(); }

}  // namespace quarl
