/*
 * Flattens two loaded documents into lists of path and node, then pairs the entries by path to
 * report what was removed, changed or added. Each side's value is read through its expressions
 * before comparing, so two spellings that read as the same value count as equal. The entries hold
 * plain pointers into the documents' trees, so both documents must stay alive while the lists are
 * in use. The resulting differences can be written as JSON, with the place each value was written.
 */
#include "quarl/compare.h"

#include <unordered_map>
#include <utility>

#include "read_tracking.h"
#include "typed_view.h"
#include "quarl/brace.h"
#include "quarl/json.h"

namespace quarl {

namespace {

using quarl_detail::TypedValue;

// A field, or a section with nothing in it, at its path.
struct Entry {
    std::string path;
    const Node* node;
};

// The entries of `root` in document order, walked from an explicit stack so that any depth works.
std::vector<Entry> entries_of(const Node& root) {
    std::vector<Entry> entries;
    // The root starts with an empty prefix, so its children get bare names with no leading slash,
    // and an empty root yields no entries.
    std::vector<std::pair<std::string, const Node*>> stack{{"", &root}};
    while (!stack.empty()) {
        // The pair is moved into a local before the pop, which would otherwise destroy the strings
        // that the loop body still uses.
        auto [prefix, container] = std::move(stack.back());
        stack.pop_back();
        std::vector<std::pair<std::string, const Node*>> sections;
        for (const quarl_detail::NamedGroup& group : quarl_detail::group_children(*container)) {
            for (std::size_t i = 0; i < group.nodes.size(); ++i) {
                // The first node of a name keeps the bare name and later ones are numbered from 2:
                // three nodes named "run" become "run", "run[2]" and "run[3]". Pairing is
                // therefore by occurrence, and inserting a section ahead of others of its name
                // shifts which ones are compared.
                std::string name = i == 0 ? group.name : group.name + "[" + std::to_string(i + 1) + "]";
                std::string path = prefix.empty() ? name : prefix + "/" + name;
                const Node* node = group.nodes[i];
                if (node->type() == NodeType::Field) {
                    entries.push_back({std::move(path), node});
                } else if (quarl_detail::group_children(*node).empty()) {
                    entries.push_back({std::move(path), node});
                } else {
                    // A section with children gets no entry of its own; its contents stand for it
                    // in the comparison.
                    sections.emplace_back(std::move(path), node);
                }
            }
        }
        // Sections are walked after the fields beside them, in order.
        stack.insert(stack.end(), std::make_move_iterator(sections.rbegin()), std::make_move_iterator(sections.rend()));
    }
    return entries;
}

// What an entry reads as; a value whose expressions fail compares as written.
struct Read {
    TypedValue typed;
    bool is_section = false;
    bool failed = false;
};

Read read_entry(const Node& node) {
    Read read;
    if (node.type() != NodeType::Field) {
        read.is_section = true;
        read.typed.text = "[]";
        return read;
    }
    const auto& field = static_cast<const Field&>(node);
    try {
        read.typed = quarl_detail::typed_value(field);
    } catch (const Error&) {
        read.failed = true;
        read.typed.text = field.raw_val();
    }
    return read;
}

// The flags are compared before the text, so an empty section never equals a field whose value
// reads "[]", and an expression that fails never equals a value that reads as the same text.
bool same(const Read& a, const Read& b) {
    return a.is_section == b.is_section && a.failed == b.failed && quarl_detail::same_value(a.typed, b.typed);
}

ComparedValue compared(const Read& read, const Node& node, const LoadedDocument& document) {
    std::string typed = read.is_section ? "{}" : quarl_detail::typed_json(read.typed);
    return {read.typed.text, std::move(typed), document.written_at(node)};
}

std::string side_json(const ComparedValue& value) {
    return "{\"value\": " + json_string(value.value) + ", \"typed\": " + value.typed_json +
           ", \"origin\": " + json_string(value.written_at.str()) + "}";
}

}  // namespace

const char* kind_name(Difference::Kind kind) {
    switch (kind) {
        case Difference::Kind::Added:
            return "added";
        case Difference::Kind::Removed:
            return "removed";
        case Difference::Kind::Changed:
            break;
    }
    return "changed";
}

std::vector<Difference> compare(const LoadedDocument& old_document, const LoadedDocument& new_document) {
    quarl_detail::UntrackedReads untracked;
    SharedExpansions shared;
    std::vector<Entry> old_entries = entries_of(old_document.tree());
    std::vector<Entry> new_entries = entries_of(new_document.tree());
    std::unordered_map<std::string, std::size_t> new_index;
    for (std::size_t i = 0; i < new_entries.size(); ++i) {
        // The index points into new_entries, which must not be reordered after this, since the
        // matched flags use the same positions.
        new_index.emplace(new_entries[i].path, i);
    }
    std::vector<bool> matched(new_entries.size(), false);
    std::vector<Difference> differences;
    for (const Entry& entry : old_entries) {
        Read old_read = read_entry(*entry.node);
        auto found = new_index.find(entry.path);
        if (found == new_index.end()) {
            differences.push_back(
                {Difference::Kind::Removed, entry.path, compared(old_read, *entry.node, old_document), std::nullopt});
            continue;
        }
        matched[found->second] = true;
        const Node& other = *new_entries[found->second].node;
        Read new_read = read_entry(other);
        if (!same(old_read, new_read)) {
            differences.push_back({Difference::Kind::Changed, entry.path, compared(old_read, *entry.node, old_document),
                                   compared(new_read, other, new_document)});
        }
    }
    // Whatever no old entry claimed is new. Added entries thus come last, in the new document's
    // order, after the removed and changed ones in the old document's order.
    for (std::size_t i = 0; i < new_entries.size(); ++i) {
        if (!matched[i]) {
            const Entry& entry = new_entries[i];
            differences.push_back({Difference::Kind::Added, entry.path, std::nullopt,
                                   compared(read_entry(*entry.node), *entry.node, new_document)});
        }
    }
    return differences;
}

std::string differences_json(const std::vector<Difference>& differences) {
    std::string out = "{\n  \"equal\": ";
    out += differences.empty() ? "true" : "false";
    out += ",\n  \"differences\": [";
    for (std::size_t i = 0; i < differences.size(); ++i) {
        const Difference& difference = differences[i];
        out += i ? ",\n    {" : "\n    {";
        out += "\"kind\": \"" + std::string(kind_name(difference.kind)) + "\", \"path\": " + json_string(difference.path);
        // A removed entry has only "old", an added one only "new", and a changed one both.
        if (difference.old_value) {
            out += ", \"old\": " + side_json(*difference.old_value);
        }
        if (difference.new_value) {
            out += ", \"new\": " + side_json(*difference.new_value);
        }
        out += '}';
    }
    out += differences.empty() ? "]\n}\n" : "\n  ]\n}\n";
    return out;
}

}  // namespace quarl
