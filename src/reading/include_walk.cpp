// The include walk: placeholders found in expansion order, the content of each file spliced in
// its place, and the lists it joins settled again.
#include "include_walk.h"

#include <algorithm>
#include <string>
#include <system_error>
#include <unordered_map>
#include <utility>

#include "include_node.h"
#include "node_access.h"
#include "parse_driver.h"
#include "paths.h"

namespace quarl_detail {

namespace {

namespace fs = std::filesystem;
using quarl::Error;
using quarl::ErrorMessage;
using quarl::IncludeLimits;
using quarl::Node;
using quarl::NodeType;

// A node that holds include placeholders among its children, with those placeholders in order.
struct IncludeHolder {
    Node* node;
    std::vector<const IncludeNode*> includes;
};

// The nodes of `top` that hold placeholders, in the order in which they are expanded: the sections
// below a node (in child order) before the node itself.
std::vector<IncludeHolder> find_include_holders(Node& top) {
    std::vector<IncludeHolder> holders;
    std::vector<Node*> pending{&top};
    while (!pending.empty()) {
        Node* node = pending.back();
        pending.pop_back();
        IncludeHolder holder{node, {}};
        for (Node* child : node->children()) {
            NodeType kind = child->type();
            if (kind == NodeType::Section || kind == NodeType::Root) {
                pending.push_back(child);
            } else if (kind == NodeType::Blank) {
                if (auto* include = dynamic_cast<const IncludeNode*>(child)) {
                    holder.includes.push_back(include);
                }
            }
        }
        if (!holder.includes.empty()) {
            holders.push_back(std::move(holder));
        }
    }
    // Children were taken last-first, so the reversed visiting order is the expansion order.
    std::reverse(holders.begin(), holders.end());
    return holders;
}

// The expanded content of placeholders whose includer's top list is not spliced yet: an included
// file's top list joins the list of its own includer, so its placeholders are replaced only when that
// list is spliced, in one pass however long a chain of files including files is.
using PendingContent = std::unordered_map<const Node*, std::unique_ptr<Node>>;

// Keeps the content of the placeholders of an included file's top list for the splice of the list
// it joins.
void defer_includes(IncludeHolder& holder, NodeList& included, PendingContent& pending) {
    for (std::size_t i = 0; i < included.size(); ++i) {
        pending[holder.includes[i]] = std::move(included[i]);
    }
}

// Replaces each placeholder of `holder` by the children of the matching root in `included`, and each
// placeholder those children hold that has pending content by that content, and so on down.
void splice_includes(IncludeHolder& holder, NodeList& included, PendingContent& pending) {
    defer_includes(holder, included, pending);
    NodeList spliced;
    struct Open {
        NodeList list;
        std::size_t next;
    };
    std::vector<Open> stack;
    stack.push_back({NodeAccess::take_children(*holder.node), 0});
    while (!stack.empty()) {
        Open& top = stack.back();
        if (top.next == top.list.size()) {
            stack.pop_back();
            continue;
        }
        std::unique_ptr<Node>& child = top.list[top.next++];
        auto content = child->type() == NodeType::Blank ? pending.find(child.get()) : pending.end();
        if (content == pending.end()) {
            spliced.push_back(std::move(child));
            continue;
        }
        NodeList children = NodeAccess::take_children(*content->second);
        pending.erase(content);
        stack.push_back({std::move(children), 0});
    }
    NodeAccess::adopt_children(*holder.node, std::move(spliced));
}

// The identity of a file for cycle detection.
fs::path file_identity(const fs::path& path) {
    std::error_code error;
    fs::path identity = fs::weakly_canonical(path, error);
    if (error) {
        identity = fs::absolute(path, error).lexically_normal();
    }
    if (error) {
        // Without a working directory a relative path stands for itself.
        identity = path.lexically_normal();
    }
    return identity;
}

Error include_error(const IncludeNode& include, const std::string& message) {
    return Error(std::vector<ErrorMessage>{{include.filename(), include.line(), include.column(), message, "include-error"}});
}

// Settles the lists that included content joins, with the ":=" fields of every text read.
class SplicedSettler {
public:
    // Takes what settling needs of a text spliced in: its ":=" fields and the duplicates it reported.
    void add_text(const FileTree& parsed) {
        _settler.add_settled_marks(parsed.override_fields, parsed.reported_duplicates);
    }
    void settle(Node& holder) { _settler.settle_spliced(holder); }
    // The duplicate fields found across files.
    const std::vector<ErrorMessage>& errors() const { return _settler.errors(); }
    std::vector<ErrorMessage> take_errors() { return _settler.take_errors(); }

private:
    ParseDriver _settler{fs::path(), std::string()};
};

// One file whose placeholders are being replaced; the files being expanded form a stack, each one
// included by the one below it.
struct Expansion {
    Expansion(std::unique_ptr<Node> owned, fs::path base_dir, fs::path file_name, fs::path file_identity)
        : owned_root(std::move(owned)), base(std::move(base_dir)), name(std::move(file_name)),
          identity(std::move(file_identity)) {}

    std::unique_ptr<Node> owned_root;  // null for the caller's root
    fs::path base;                     // directory for relative include paths
    fs::path name;                     // the file's name, for cycle messages
    fs::path identity;                 // empty for a text that is not a file
    std::vector<IncludeHolder> holders;
    std::size_t holder = 0;    // the holder whose placeholders are being replaced
    NodeList included;         // expanded content for the current holder's placeholders so far
};

// Replaces every placeholder below `top`, depth first and in order, by the expanded content of the
// file it names, and settles each list that content joins. Runs from an explicit stack: neither deep
// trees nor long include chains recurse.
void expand_below(Node& top, const fs::path& base, const fs::path& name, SplicedSettler& settler,
                  Diagnostics& diagnostics, const IncludedFiles& files, const IncludeLimits& limits) {
    std::vector<Expansion> stack;
    PendingContent pending;
    // The identities of the files on the stack, so that a cycle is found without a scan of the stack.
    std::unordered_set<fs::path::string_type> open_files;
    stack.emplace_back(nullptr, base, name, name.empty() ? fs::path() : file_identity(name));
    stack.back().holders = find_include_holders(top);
    if (!name.empty()) {
        open_files.insert(stack.back().identity.native());
    }
    while (!stack.empty()) {
        Expansion& current = stack.back();
        if (current.holder == current.holders.size()) {
            std::unique_ptr<Node> finished = std::move(current.owned_root);
            open_files.erase(current.identity.native());
            stack.pop_back();
            if (!stack.empty()) {
                stack.back().included.push_back(std::move(finished));
            }
            continue;
        }
        IncludeHolder& holder = current.holders[current.holder];
        if (current.included.size() == holder.includes.size()) {
            // The top list of an included file is spliced and settled as part of the list it joins:
            // done at every level, a chain of files each including the next would move and settle its
            // growing list once per level.
            if (holder.node == current.owned_root.get()) {
                defer_includes(holder, current.included, pending);
            } else {
                splice_includes(holder, current.included, pending);
                settler.settle(*holder.node);
            }
            current.included.clear();
            ++current.holder;
            continue;
        }

        const IncludeNode& include = *holder.includes[current.included.size()];
        fs::path resolved = quarl_detail::include_target(current.base, include.include_path());
        IncludedFile file = files(resolved);
        switch (file.read) {
            case IncludeRead::cannot_open:
                throw include_error(include, "cannot open include file '" + include.include_path() + "'");
            case IncludeRead::cannot_read:
                throw include_error(include, "cannot read include file '" + include.include_path() + "'");
            case IncludeRead::not_regular:
                throw include_error(include, "include file '" + include.include_path() + "' is not a regular file");
            case IncludeRead::too_large:
                throw include_error(include, "include file '" + include.include_path() + "' is larger than " +
                                                 std::to_string(limits.max_file_size) + " bytes");
            case IncludeRead::ok:
                break;
        }
        fs::path identity = file_identity(resolved);
        if (open_files.count(identity.native()) != 0) {
            auto repeated = std::find_if(stack.begin(), stack.end(),
                                         [&](const Expansion& open) { return open.identity == identity; });
            std::string cycle;
            for (auto it = repeated; it != stack.end(); ++it) {
                cycle += it->name.lexically_normal().u8string() + " -> ";
            }
            throw include_error(include, "include cycle: " + cycle + resolved.lexically_normal().u8string());
        }
        open_files.insert(identity.native());

        diagnostics.take(file.errors, file.usable && file.tree.root != nullptr);
        FileTree& parsed = file.tree;
        settler.add_text(parsed);
        std::vector<IncludeHolder> holders;
        if (parsed.has_includes) {
            holders = find_include_holders(*parsed.root);
        }
        // `current` and `holder` are not used past this point: the push may move them.
        stack.emplace_back(std::move(parsed.root), resolved.parent_path(), resolved, std::move(identity));
        stack.back().holders = std::move(holders);
    }
}

}  // namespace

void Diagnostics::fail(const Error& error) {
    found.insert(found.end(), error.messages().begin(), error.messages().end());
    Error all(found);
    found.clear();
    throw all;
}

void Diagnostics::take(std::vector<ErrorMessage>& messages, bool tree_usable) {
    found.insert(found.end(), messages.begin(), messages.end());
    if (!found.empty() && (!keep_going || !tree_usable)) {
        fail(Error(std::vector<ErrorMessage>{}));
    }
}

void expand_includes(FileTree& main, const fs::path& base, const fs::path& name, Diagnostics& diagnostics,
                     const IncludedFiles& files, const IncludeLimits& limits) {
    SplicedSettler settler;
    settler.add_text(main);
    try {
        expand_below(*main.root, base, name, settler, diagnostics, files, limits);
    } catch (const Error& error) {
        diagnostics.found.insert(diagnostics.found.end(), settler.errors().begin(), settler.errors().end());
        diagnostics.fail(error);
    }
    std::vector<ErrorMessage> across_files = settler.take_errors();
    diagnostics.take(across_files, true);
}

}  // namespace quarl_detail
