// Settling a list of sibling nodes: implicit sections merge into same-named siblings, ":=" fields
// replace earlier same-named fields, and a second plain assignment is reported. Content spliced in
// from an included file is settled again with the list it joins, as if its text stood there.
//
// A list settled once stays settled. While parsing, every section's list is settled when the section
// is built, so a later pass only settles again the lists that a merge changed; on a list that did not
// come from the parser every nested list is settled, each once. Either way the lists are visited in
// the order of a settle of every nested list, from an explicit work list, so that neither the work
// nor the stack grows with the depth of the document.
#include <algorithm>
#include <array>
#include <functional>
#include <string_view>

#include "include_node.h"
#include "parse_driver.h"
#include "node_access.h"

namespace quarl_detail {

using quarl::Field;
using quarl::Node;
using quarl::NodeType;
using quarl::Section;

namespace {

// Drops the entries marked in `drop`, keeping the order of the others; calls `on_drop` for each.
template <typename OnDrop>
void remove_marked(NodeList& nodes, const std::vector<bool>& drop, OnDrop on_drop) {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        if (drop[i]) {
            on_drop(nodes[i].get());
            nodes[i].reset();
        } else {
            if (kept != i) {
                nodes[kept] = std::move(nodes[i]);
            }
            ++kept;
        }
    }
    nodes.resize(kept);
}

// The index kept for each name among the sections or the fields of one list. Most lists hold a few
// names, which are searched in place; a long list goes through a flat open-addressing table made in
// a buffer that the driver reuses, so that settling stays linear without an allocation per name.
class IndexByName {
public:
    IndexByName(std::size_t count, std::vector<NameSlot>& buffer) : _slots(buffer), _hashed(count > kShortList) {
        if (_hashed) {
            std::size_t capacity = 32;
            while (capacity < count * 2) {
                capacity *= 2;
            }
            _slots.assign(capacity, NameSlot{});
        }
    }

    // The index kept for `name`, and true when `name` was new and now keeps `index`.
    std::pair<std::size_t*, bool> try_emplace(std::string_view name, std::size_t index) {
        if (_hashed) {
            std::size_t mask = _slots.size() - 1;
            for (std::size_t i = std::hash<std::string_view>()(name) & mask;; i = (i + 1) & mask) {
                NameSlot& slot = _slots[i];
                if (slot.index == kEmpty) {
                    slot = {name, index};
                    return {&slot.index, true};
                }
                if (slot.name == name) {
                    return {&slot.index, false};
                }
            }
        }
        for (std::size_t i = 0; i < _short_count; ++i) {
            if (_short[i].name == name) {
                return {&_short[i].index, false};
            }
        }
        _short[_short_count] = {name, index};
        return {&_short[_short_count++].index, true};
    }

private:
    static constexpr std::size_t kShortList = 16;
    static constexpr std::size_t kEmpty = NameSlot{}.index;
    std::vector<NameSlot>& _slots;
    bool _hashed;
    std::array<NameSlot, kShortList> _short;
    std::size_t _short_count = 0;
};

}  // namespace

void ParseDriver::apply_overrides(NodeList& nodes) { settle(nodes, false); }

void ParseDriver::settle(NodeList& nodes, bool nested_lists_settled) {
    if (_options.build == Build::items_only) {
        return;  // duplicate fields are the effective tree's to report
    }
    std::vector<Section*> pending = settle_siblings(nodes, nested_lists_settled);
    std::reverse(pending.begin(), pending.end());
    while (!pending.empty()) {
        Section* section = pending.back();
        pending.pop_back();
        NodeList children = NodeAccess::take_children(*section);
        std::vector<Section*> nested = settle_siblings(children, nested_lists_settled);
        NodeAccess::adopt_children(*section, std::move(children));
        pending.insert(pending.end(), nested.rbegin(), nested.rend());
    }
}

void ParseDriver::settle_spliced(Node& holder) {
    NodeList children = NodeAccess::take_children(holder);
    settle(children, true);
    NodeAccess::adopt_children(holder, std::move(children));
}

void ParseDriver::record_duplicate(const Field& field, const Field& first) {
    if (!_reported_duplicates.insert(&field).second) {
        return;
    }
    add_error(quarl::ErrorMessage{field.filename(), field.line(), field.column(),
                                  "duplicate field '" + field.name() + "': use ':=' to override", "duplicate-field"});
    // Within one file the earlier line is easy to find; across files the reader needs to be told.
    if (first.line() > 0 && first.filename() != field.filename()) {
        add_error(quarl::ErrorMessage{first.filename(), first.line(), first.column(),
                                      "note: '" + first.name() + "' was first assigned here", "duplicate-field"});
    }
}

void ParseDriver::forget_field(const Node* field) {
    _override_fields.erase(field);
    _reported_duplicates.erase(field);
}

// Where the sections and the fields of `nodes` stand, in order (one pass, one kind read per node).
void ParseDriver::locate_kinds(const NodeList& nodes) {
    _section_positions.clear();
    _field_positions.clear();
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        NodeType kind = NodeAccess::kind(*nodes[i]);
        if (kind == NodeType::Section) {
            _section_positions.push_back(i);
        } else if (kind == NodeType::Field) {
            _field_positions.push_back(i);
        }
    }
}

// Phases 1 (sections) and 2 (fields) over one list; returns, in list order, the sections whose
// children must be settled next: those that received merged children, or all of them.
std::vector<Section*> ParseDriver::settle_siblings(NodeList& nodes, bool nested_lists_settled) {
    // A list holding an include line waits for the included content: settled before, it would merge
    // sections across the include line, where the content's own sections belong in between.
    if (_include_count > 0 && std::any_of(nodes.begin(), nodes.end(), [](const std::unique_ptr<Node>& node) {
            return node->type() == NodeType::Blank && dynamic_cast<const IncludeNode*>(node.get()) != nullptr;
        })) {
        return {};
    }
    locate_kinds(nodes);
    std::vector<Section*> next;
    if (_section_positions.size() == 1 && !nested_lists_settled) {
        next.push_back(static_cast<Section*>(nodes[_section_positions[0]].get()));
    } else if (_section_positions.size() > 1) {
        // Marks made only once a name repeats: most lists have none.
        std::vector<bool> merged;
        std::vector<bool> drop;
        IndexByName latest(_section_positions.size(), _name_slots);
        for (std::size_t i : _section_positions) {
            auto& section = static_cast<Section&>(*nodes[i]);
            auto [kept, inserted] = latest.try_emplace(section.name(), i);
            if (inserted) {
                continue;
            }
            auto& target = static_cast<Section&>(*nodes[*kept]);
            if (!section.is_implicit() && !target.is_implicit()) {
                *kept = i;  // later implicit sections join the latest explicit one
                continue;
            }
            NodeAccess::adopt_children(target, NodeAccess::take_children(section));
            if (!section.is_implicit()) {
                NodeAccess::set_implicit(target, false);
            }
            if (drop.empty()) {
                merged.assign(nodes.size(), false);
                drop.assign(nodes.size(), false);
            }
            merged[*kept] = true;
            drop[i] = true;
        }
        for (std::size_t i : _section_positions) {
            bool changed = !drop.empty() && merged[i];
            bool dropped = !drop.empty() && drop[i];
            if (!dropped && (changed || !nested_lists_settled)) {
                next.push_back(static_cast<Section*>(nodes[i].get()));
            }
        }
        if (!drop.empty()) {
            remove_marked(nodes, drop, [this](const Node* section) { note_dropped(section); });
            locate_kinds(nodes);
        }
    }

    if (_field_positions.size() > 1) {
        IndexByName latest(_field_positions.size(), _name_slots);
        std::vector<bool> drop;
        for (std::size_t i : _field_positions) {
            auto& field = static_cast<Field&>(*nodes[i]);
            auto [kept, inserted] = latest.try_emplace(field.name(), i);
            if (inserted) {
                continue;
            }
            if (_override_fields.count(&field) != 0) {
                // An override of a field that was itself created by an override still creates.
                NodeAccess::set_created_by_override(field, NodeAccess::created_by_override(static_cast<const Field&>(*nodes[*kept])));
                if (drop.empty()) {
                    drop.assign(nodes.size(), false);
                }
                drop[*kept] = true;
                *kept = i;
            } else {
                // A plain post line that repeats a field writes a duplicate; it creates nothing.
                NodeAccess::set_created_by_override(field, false);
                record_duplicate(field, static_cast<const Field&>(*nodes[*kept]));
            }
        }
        if (!drop.empty()) {
            remove_marked(nodes, drop, [this](const Node* field) {
                forget_field(field);
                note_dropped(field);
            });
        }
    }
    return next;
}

}  // namespace quarl_detail
