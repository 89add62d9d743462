// Cutting the text of one file into syntax items, from the items the parse itself meets.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <iterator>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "include_walk.h"
#include "parse_driver.h"
#include "quarl/source.h"

namespace quarl_detail {

// A node of a file's own tree and the index of the item that wrote it.
using NodeItem = NodeTie;

// Whether `a` comes before `b` in the order of addresses. Nodes are passed by value: a tie's node is a
// packed member, to which no reference may bind.
inline bool node_before(const quarl::Node* a, const quarl::Node* b) { return std::less<const quarl::Node*>()(a, b); }

// Orders `entries` (each with a `node`, listed in the order the nodes were made) by node, keeping
// one entry a node: a node that settling dropped may have left its address to one made later, whose
// entry, the later one, is the one that stands.
template <class Entry>
void order_by_node(std::vector<Entry>& entries) {
    auto before = [](const Entry& a, const Entry& b) { return node_before(a.node, b.node); };
    // Nodes are cut from blocks in the order they are made, so the entries come in a few ascending
    // runs: merging run after run costs about one pass each, where sorting would cost many.
    constexpr std::size_t kMergedRuns = 16;
    std::size_t runs = 1;
    for (std::size_t i = 1; i < entries.size() && runs <= kMergedRuns; ++i) {
        runs += before(entries[i], entries[i - 1]);
    }
    if (runs > kMergedRuns) {
        std::stable_sort(entries.begin(), entries.end(), before);
    } else {
        auto sorted_end = std::is_sorted_until(entries.begin(), entries.end(), before);
        while (sorted_end != entries.end()) {
            auto run_end = std::is_sorted_until(sorted_end, entries.end(), before);
            std::inplace_merge(entries.begin(), sorted_end, run_end, before);
            sorted_end = run_end;
        }
    }
    auto kept = entries.begin();
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        if (std::next(it) == entries.end() || std::next(it)->node != it->node) {
            *kept++ = *it;
        }
    }
    entries.erase(kept, entries.end());
}

// Drops from `entries` (ordered by node, one a node) those of nodes no longer in the tree below
// `root`: settling drops overridden fields and merged sections.
template <class Entry>
void keep_live_nodes(std::vector<Entry>& entries, const quarl::Node& root) {
    std::vector<bool> live(entries.size(), false);
    std::vector<const quarl::Node*> pending{&root};
    while (!pending.empty()) {
        const quarl::Node* node = pending.back();
        pending.pop_back();
        auto found = std::lower_bound(entries.begin(), entries.end(), node, [](const Entry& entry, const quarl::Node* at) {
            return node_before(entry.node, at);
        });
        if (found != entries.end() && found->node == node) {
            live[static_cast<std::size_t>(found - entries.begin())] = true;
        }
        for (std::size_t i = 0, count = node->child_count(); i < count; ++i) {
            pending.push_back(node->child(i));
        }
    }
    std::size_t kept = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (live[i]) {
            entries[kept++] = entries[i];
        }
    }
    entries.resize(kept);
}

// Which item wrote each node of a file's own tree. The ties stand in the order the parse made them,
// the last tie of a node the one that holds (a node that settling dropped may have left its address
// to one made later; a tie to kNoItem says such a node was written by no item). Most readings are
// asked about a node or two (an edit's origin), so a lookup first scans the ties; only a reading asked
// more often pays for ordering them by node, once, and then searches.
class NodeTies {
public:
    // A tie's item when no item wrote the node.
    static constexpr std::uint32_t kNoItem = static_cast<std::uint32_t>(-1);

    NodeTies() = default;
    explicit NodeTies(std::vector<NodeItem> ties) : _ties(std::move(ties)) {}

    bool empty() const { return _ties.empty(); }
    // The item that wrote `node`; kNoItem for none.
    std::uint32_t item_of(const quarl::Node* node) const {
        if (!_ordered && _scans < kScans) {
            ++_scans;
            for (auto tie = _ties.rbegin(); tie != _ties.rend(); ++tie) {
                if (tie->node == node) {
                    return tie->index;
                }
            }
            return kNoItem;
        }
        const std::vector<NodeItem>& ties = ordered();
        auto found = std::lower_bound(ties.begin(), ties.end(), node, [](const NodeItem& tie, const quarl::Node* at) {
            return node_before(tie.node, at);
        });
        return found != ties.end() && found->node == node ? found->index : kNoItem;
    }
    // The ties ordered by node, one a node, each to an item.
    const std::vector<NodeItem>& ordered() const {
        if (!_ordered) {
            order_by_node(_ties);
            _ties.erase(std::remove_if(_ties.begin(), _ties.end(), [](const NodeItem& tie) { return tie.index == kNoItem; }),
                        _ties.end());
            _ties.shrink_to_fit();
            _ordered = true;
        }
        return _ties;
    }

private:
    // Lookups answered by a scan before the ties are ordered.
    static constexpr std::size_t kScans = 4;
    mutable std::vector<NodeItem> _ties;
    mutable bool _ordered = false;
    mutable std::size_t _scans = 0;
};

struct FileReading {
    std::vector<quarl::SyntaxItem> items;
    std::vector<quarl::SyntaxBlock> blocks;  // the first is the file's own, at the context path
    // The diagnostics of reading the file alone: its syntax errors and, with its tree, its duplicate
    // fields (rule "duplicate-field"); empty when it reads.
    std::vector<quarl::ErrorMessage> diagnostics;
    // The file's own tree when the reading keeps it and the text reads (duplicate fields allowed),
    // its include lines left as placeholders (IncludeNode): the effective tree too when
    // tree.has_includes is false. With the ":=" fields and duplicates the include walk settles with.
    FileTree tree;
    // Each node of the tree that an item wrote, with that item (empty without a tree).
    NodeTies node_items;
    bool has_includes = false;
};

// What a reading keeps besides the items and the diagnostics.
struct ReadingKeeps {
    // The file's own tree and the diagnostics of settling it (duplicate fields). Without it the parse
    // reads for the items alone: no root, and only the syntax diagnostics.
    bool tree = true;
    // Whether the file is read as an included one: its top list is settled as part of the list its
    // include line stands in.
    bool joins_includer = false;
    // The line on which post lines joined after the text start (see joined_text.h): the fields
    // they write are marked as the parse entry points mark them.
    int first_post_line = std::numeric_limits<int>::max();

    // The items, the blocks and the diagnostics: what a reader of the text as written needs.
    static ReadingKeeps without_tree() {
        ReadingKeeps keeps;
        keeps.tree = false;
        return keeps;
    }
};

// The parts of `item` of `text` that follow from the text and the item's other parts: the blanks
// before its first token (none for a blank or broken line), a field's operator, and its line ending
// ("\n" or "\r\n"; none when more follows on its line or the text ends without one). Absent parts
// are the empty span (0, 0), except a missing line ending of a blank or broken line, which is empty
// at the item's end.
quarl::Span item_indent(std::string_view text, const quarl::SyntaxItem& item);
quarl::Span item_op(std::string_view text, const quarl::SyntaxItem& item);
quarl::Span item_line_end(std::string_view text, const quarl::SyntaxItem& item);

// The path of block `block` of `blocks`, whose header paths are spans of `text`, under `context_path`.
std::string block_path(const std::vector<quarl::SyntaxBlock>& blocks, std::size_t block, std::string_view text,
                       const std::string& context_path);

// Reads `text` (the content of `filename`, empty for none) into items whose spans cover it exactly.
// Never throws for bad text.
// The items are made in `recycled` when given (the items of an earlier reading of the same file, whose
// memory a large text would otherwise give back and take again).
FileReading read_items(const std::filesystem::path& filename, const std::string& text, ReadingKeeps keeps = {},
                       std::vector<quarl::SyntaxItem> recycled = {});

}  // namespace quarl_detail
