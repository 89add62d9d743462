// Two readings of a file compared item by item and node by node. The items show what the tree cannot
// (an operator, a header path as written); the tree shows what the items cannot (how the values read).
#include "same_meaning.h"

#include <type_traits>
#include <utility>
#include <vector>

#include "include_node.h"
#include "lexical_rules.h"
#include "quarl/node.h"

namespace quarl_detail {

using quarl::ItemKind;
using quarl::Node;
using quarl::NodeType;
using quarl::SyntaxItem;

namespace {

// The result points into `text` and copies nothing, so the text must outlive it. A span that
// begins past the end of the text makes substr throw std::out_of_range.
std::string_view slice(const std::string& text, quarl::Span span) {
    return std::string_view(text).substr(span.begin, span.size());
}

// The plain comparison comes first, so equal values cost no copies. "[1, \n  2]" matches
// "[1,\n2]", as both reduce to the latter, but "[1, 2]" does not match "[1,2]": with no line feed
// beside it, a blank counts as content.
bool same_value_text(std::string_view a, std::string_view b) {
    return a == b || without_blanks_at_line_feeds(a) == without_blanks_at_line_feeds(b);
}

// The file name stays empty, and ErrorMessage::str() then gives the bare text without line and
// column; a caller that wants the place shown has to fill the name in.
quarl::ErrorMessage at_item(const SyntaxItem& item, const char* what) {
    return {{}, item.line, item.column, what};
}

quarl::ErrorMessage at_node(const Node& node, const char* what) { return {{}, node.line(), node.column(), what}; }

// Walks both lists in step, passing over blank lines on either side, and stops at the first pair
// that disagrees. Kind and depth are compared before the texts, so the message names the broadest
// difference.
std::optional<quarl::ErrorMessage> compare_items(const std::string& a_text, const std::vector<SyntaxItem>& a_items,
                                                 const std::string& b_text, const std::vector<SyntaxItem>& b_items) {
    std::size_t b = 0;
    for (const SyntaxItem& a : a_items) {
        if (a.kind == ItemKind::Blank) {
            continue;
        }
        while (b < b_items.size() && b_items[b].kind == ItemKind::Blank) {
            ++b;
        }
        // The formatted text ran out of items while the original still has one.
        if (b == b_items.size()) {
            return at_item(a, "the item here would be lost");
        }
        const SyntaxItem& other = b_items[b++];
        if (a.kind != other.kind || a.depth != other.depth) {
            return at_item(a, "the item here would read as another kind of item or at another depth");
        }
        if (slice(a_text, a.name) != slice(b_text, other.name) || slice(a_text, item_op(a_text, a)) != slice(b_text, item_op(b_text, other))) {
            return at_item(a, "the name or operator here would change");
        }
        if (!same_value_text(slice(a_text, a.value), slice(b_text, other.value))) {
            return at_item(a, "the value here would change");
        }
        if (trim_layout_end(slice(a_text, a.comment)) != trim_layout_end(slice(b_text, other.comment))) {
            return at_item(a, "the comment here would change");
        }
    }
    // Whatever is left here has no partner in the original, so the place reported is one in the
    // formatted text, unlike the other differences, which point into the original.
    for (; b < b_items.size(); ++b) {
        if (b_items[b].kind != ItemKind::Blank) {
            return at_item(b_items[b], "an item would appear that was not there");
        }
    }
    return std::nullopt;
}

// A blank line is layout; an include placeholder (which passes for one) is not.
bool is_layout_node(const Node* node) {
    return node->type() == NodeType::Blank && dynamic_cast<const IncludeNode*>(node) == nullptr;
}

// Drops layout nodes so that the children of two trees can be paired by position even when blank
// lines were added or removed.
std::vector<const Node*> meaningful_children(const Node& node) {
    std::vector<const Node*> children = node.children();
    std::vector<const Node*> kept;
    kept.reserve(children.size());
    for (const Node* child : children) {
        if (!is_layout_node(child)) {
            kept.push_back(child);
        }
    }
    return kept;
}

// The typed reads of a field as text to compare: its tokens and rows, or the error reading them.
template <class Read>
std::string reading_of(Read read) {
    // Each row starts with \x1f and each token inside a row ends with \x1e, so different groupings
    // give different texts: the rows {a, b} become "\x1fa\x1eb\x1e", while {a} and {b} become
    // "\x1fa\x1e\x1fb\x1e". An empty list gives an empty string, a list of one empty token gives
    // "\x1f".
    try {
        std::string out;
        for (const auto& row : read()) {
            out += '\x1f';
            if constexpr (std::is_same_v<std::decay_t<decltype(row)>, std::string>) {
                out += row;
            } else {
                for (const std::string& token : row) {
                    out += token + '\x1e';
                }
            }
        }
        return out;
    } catch (const quarl::Error& error) {
        // A failed read is a result to compare as well: two fields that fail with the same message
        // count as reading alike.
        return std::string("error: ") + error.what();
    }
}

bool same_field(const quarl::Field& a, const quarl::Field& b) {
    if (a.name() != b.name() || a.is_verbatim() != b.is_verbatim() || a.quote() != b.quote()) {
        return false;
    }
    // Identical text settles the matter without the costlier typed reads below.
    if (a.raw_val() == b.raw_val()) {
        return true;
    }
    // A verbatim value has no layout in it, so any change of its text is a difference.
    if (a.is_verbatim() || !same_value_text(a.raw_val(), b.raw_val())) {
        return false;
    }
    // Text that differs only in blanks at line feeds may still split into other tokens or rows, so
    // both typed reads have to agree as well.
    return reading_of([&] { return Node::_token_list(&a); }) == reading_of([&] { return Node::_token_list(&b); }) &&
           reading_of([&] { return Node::_row_list(&a); }) == reading_of([&] { return Node::_row_list(&b); });
}

// Looks at the two nodes alone; compare_trees pairs up their children. The types are compared
// first, which is what makes the static casts of `b` further down valid.
std::optional<quarl::ErrorMessage> compare_nodes(const Node& a, const Node& b) {
    if (a.type() != b.type() || a.path() != b.path()) {
        return at_node(a, "the tree would change here");
    }
    const auto* include_a = dynamic_cast<const IncludeNode*>(&a);
    const auto* include_b = dynamic_cast<const IncludeNode*>(&b);
    // The first test leaves both pointers null or both set, so checking `include_a` is enough
    // before `include_b` is dereferenced.
    if ((include_a == nullptr) != (include_b == nullptr) ||
        (include_a != nullptr && include_a->include_path() != include_b->include_path())) {
        return at_node(a, "the include line here would change");
    }
    if (a.type() == NodeType::Field &&
        !same_field(static_cast<const quarl::Field&>(a), static_cast<const quarl::Field&>(b))) {
        return at_node(a, "the value here would read differently");
    }
    if (a.type() == NodeType::Comment) {
        const auto& comment_a = static_cast<const quarl::Comment&>(a);
        const auto& comment_b = static_cast<const quarl::Comment&>(b);
        if (comment_a.is_inline() != comment_b.is_inline() ||
            trim_layout_end(comment_a.text()) != trim_layout_end(comment_b.text())) {
            return at_node(a, "the comment here would change");
        }
    }
    return std::nullopt;
}

// Keeps the pairs still to be compared on an explicit stack, so the depth of the trees does not
// use up the call stack.
std::optional<quarl::ErrorMessage> compare_trees(const Node& a_root, const Node& b_root) {
    std::vector<std::pair<const Node*, const Node*>> pending{{&a_root, &b_root}};
    while (!pending.empty()) {
        auto [a, b] = pending.back();
        pending.pop_back();
        if (std::optional<quarl::ErrorMessage> difference = compare_nodes(*a, *b)) {
            return difference;
        }
        std::vector<const Node*> a_children = meaningful_children(*a);
        std::vector<const Node*> b_children = meaningful_children(*b);
        if (a_children.size() != b_children.size()) {
            // The counts are compared before the children themselves, so the place is approximate:
            // with three children against two, the third is reported even if the first is the one
            // that went missing.
            return at_node(a_children.empty() ? *a : *a_children.back(), "the tree would change here");
        }
        // Pushed last to first, so that the first child is popped next and the difference returned
        // is the first in document order.
        for (std::size_t i = a_children.size(); i-- > 0;) {
            pending.emplace_back(a_children[i], b_children[i]);
        }
    }
    return std::nullopt;
}

}  // namespace

// One pass that trims backwards in `out` and skips forwards in `value` at each line feed: "1, \t\n
// 2" becomes "1,\n2". The line feeds themselves stay, so "a \n \n b" becomes "a\n\nb" and a change
// in the number of lines still shows.
std::string without_blanks_at_line_feeds(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\n') {
            while (!out.empty() && is_layout_blank(out.back())) {
                out.pop_back();
            }
            out += '\n';
            // Stops on the last blank, because the loop's own increment steps past it.
            while (i + 1 < value.size() && is_layout_blank(value[i + 1])) {
                ++i;
            }
        } else {
            out += value[i];
        }
    }
    return out;
}

// Items go first, so a difference that shows in both readings is reported from the items, and the
// trees are walked only when the items agree.
std::optional<quarl::ErrorMessage> first_difference(const std::string& original_text, const FileReading& original,
                                                    const std::string& formatted_text,
                                                    const FileReading& formatted) {
    if (std::optional<quarl::ErrorMessage> difference =
            compare_items(original_text, original.items, formatted_text, formatted.items)) {
        return difference;
    }
    return compare_trees(*original.tree.root, *formatted.tree.root);
}

}  // namespace quarl_detail
