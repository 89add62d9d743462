// Settling a list of sibling nodes: implicit sections merge into same-named siblings, ":=" fields
// replace earlier same-named fields, and a second plain assignment is reported.
//
// A list settled once stays settled. While parsing, every section's list is settled when the section
// is built, so a later pass only settles again the lists that a merge changed; on a list that did not
// come from the parser every nested list is settled, each once. Either way the lists are visited in
// the order of a settle of every nested list, from an explicit work list, so that neither the work
// nor the stack grows with the depth of the document.
#include <algorithm>
#include <array>
#include <string_view>
#include <unordered_map>

#include "detail/parse_driver.h"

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
// names, which are searched in place; a long list goes through a hash map, so that settling stays
// linear.
class IndexByName {
public:
    explicit IndexByName(std::size_t count) : _hashed(count > kShortList) {
        if (_hashed) {
            _map.reserve(count);
        }
    }

    // The index kept for `name`, and true when `name` was new and now keeps `index`.
    std::pair<std::size_t*, bool> try_emplace(std::string_view name, std::size_t index) {
        if (_hashed) {
            auto [it, inserted] = _map.try_emplace(name, index);
            return {&it->second, inserted};
        }
        for (std::size_t i = 0; i < _short_count; ++i) {
            if (_short[i].first == name) {
                return {&_short[i].second, false};
            }
        }
        _short[_short_count] = {name, index};
        return {&_short[_short_count++].second, true};
    }

private:
    static constexpr std::size_t kShortList = 16;
    bool _hashed;
    std::array<std::pair<std::string_view, std::size_t>, kShortList> _short;
    std::size_t _short_count = 0;
    std::unordered_map<std::string_view, std::size_t> _map;
};

}  // namespace

void ParseDriver::apply_overrides(NodeList& nodes) { settle(nodes, false); }

void ParseDriver::settle(NodeList& nodes, bool nested_lists_settled) {
    std::vector<Section*> pending = settle_siblings(nodes, nested_lists_settled);
    std::reverse(pending.begin(), pending.end());
    while (!pending.empty()) {
        Section* section = pending.back();
        pending.pop_back();
        NodeList children = section->_take_children();
        std::vector<Section*> nested = settle_siblings(children, nested_lists_settled);
        section->_adopt_children(std::move(children));
        pending.insert(pending.end(), nested.rbegin(), nested.rend());
    }
}

void ParseDriver::record_duplicate(const Field& field) {
    if (!_reported_duplicates.insert(&field).second) {
        return;
    }
    errors.push_back(quarl::ErrorMessage{field.filename(), field.line(), field.column(),
                                         "duplicate field '" + field.name() + "': use ':=' to override"});
    had_error = true;
}

void ParseDriver::forget_field(const Node* field) {
    override_fields.erase(field);
    _reported_duplicates.erase(field);
}

// Phases 1 (sections) and 2 (fields) over one list; returns, in list order, the sections whose
// children must be settled next: those that received merged children, or all of them.
std::vector<Section*> ParseDriver::settle_siblings(NodeList& nodes, bool nested_lists_settled) {
    std::size_t section_count = 0;
    std::size_t field_count = 0;
    for (const auto& node : nodes) {
        NodeType kind = node->type();
        section_count += kind == NodeType::Section;
        field_count += kind == NodeType::Field;
    }

    std::vector<Section*> next;
    if (section_count == 1 && !nested_lists_settled) {
        for (const auto& node : nodes) {
            if (node->type() == NodeType::Section) {
                next.push_back(static_cast<Section*>(node.get()));
            }
        }
    } else if (section_count > 1) {
        std::vector<bool> merged(nodes.size(), false);
        std::vector<bool> drop(nodes.size(), false);
        bool any_dropped = false;
        IndexByName latest(section_count);
        for (std::size_t i = 0; i < nodes.size(); ++i) {
            if (nodes[i]->type() != NodeType::Section) {
                continue;
            }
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
            target._adopt_children(section._take_children());
            if (!section.is_implicit()) {
                target._set_implicit(false);
            }
            merged[*kept] = true;
            drop[i] = true;
            any_dropped = true;
        }
        for (std::size_t i = 0; i < nodes.size(); ++i) {
            if (!drop[i] && nodes[i]->type() == NodeType::Section && (merged[i] || !nested_lists_settled)) {
                next.push_back(static_cast<Section*>(nodes[i].get()));
            }
        }
        if (any_dropped) {
            remove_marked(nodes, drop, [](const Node*) {});
        }
    }

    if (field_count > 1) {
        IndexByName latest(field_count);
        std::vector<bool> drop(nodes.size(), false);
        bool any_dropped = false;
        for (std::size_t i = 0; i < nodes.size(); ++i) {
            if (nodes[i]->type() != NodeType::Field) {
                continue;
            }
            auto& field = static_cast<Field&>(*nodes[i]);
            auto [kept, inserted] = latest.try_emplace(field.name(), i);
            if (inserted) {
                continue;
            }
            if (override_fields.count(&field) != 0) {
                drop[*kept] = true;
                any_dropped = true;
                *kept = i;
            } else {
                record_duplicate(field);
            }
        }
        if (any_dropped) {
            remove_marked(nodes, drop, [this](const Node* field) { forget_field(field); });
        }
    }
    return next;
}

}  // namespace quarl_detail
