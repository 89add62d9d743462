/*
 * Turns a node tree into the JSON value a schema judges, and leads from a path in that value back
 * to the node behind it. The constructor walks the tree once, building the value, numbering the
 * nodes and noting the fields that could not be read. place then follows a path through value and
 * nodes in step, and location turns its result into a file position. Both work on the caller's
 * tree, which must outlive the object and stay unchanged.
 */
#include "typed_json.h"

#include "typed_view.h"
#include "quarl/brace.h"

namespace quarl_detail {

namespace {

using nlohmann::json;

// The validator follows nested objects by recursion: deeper documents are refused, not overflowed.
constexpr int kMaxValidatedDepth = 200;

json number_json(const TypedNumber& number) { return number.is_integer ? json(number.integer) : json(number.real); }

json numbers_json(const std::vector<TypedNumber>& numbers) {
    json out = json::array();
    for (const TypedNumber& number : numbers) {
        out.push_back(number_json(number));
    }
    return out;
}

json field_json(const quarl::Field& field) {
    TypedValue value = typed_value(field);
    switch (value.kind) {
        case TypedValue::Kind::Boolean:
            return value.boolean;
        case TypedValue::Kind::Number:
            return number_json(value.number);
        case TypedValue::Kind::List:
            return numbers_json(value.list);
        case TypedValue::Kind::Rows: {
            json rows = json::array();
            for (const std::vector<TypedNumber>& row : value.rows) {
                rows.push_back(numbers_json(row));
            }
            return rows;
        }
        case TypedValue::Kind::String:
            break;
    }
    return value.text;
}

// The index that `token` names in an array of `size` elements, or `size` when it names none.
std::size_t index_of(const std::string& token, std::size_t size) {
    // Eighteen digits always fit in 64 bits, so stoull cannot overflow or throw here.
    if (token.empty() || token.size() > 18 || token.find_first_not_of("0123456789") != std::string::npos) {
        return size;
    }
    std::size_t index = std::stoull(token);
    return index < size ? index : size;
}

}  // namespace

TypedDocument::TypedDocument(const quarl::Node& root) : _root(root) {
    _order[&root] = 0;
    const quarl::SharedExpansions shared;
    _instance = value_of(root, 0);
}

json TypedDocument::value_of(const quarl::Node& container, int depth) {
    if (depth > kMaxValidatedDepth) {
        throw quarl::Error("sections nested more than " + std::to_string(kMaxValidatedDepth) +
                               " deep cannot be validated against a schema",
                           &container);
    }
    json object = json::object();
    for (const NamedGroup& group : group_children(container)) {
        json values = json::array();
        for (const quarl::Node* node : group.nodes) {
            // The number is the map's size before the insertion: the root has 0, the first node
            // visited gets 1, and a section is numbered before what it contains.
            _order.emplace(node, _order.size());
            if (node->type() == quarl::NodeType::Section) {
                values.push_back(value_of(*node, depth + 1));
                continue;
            }
            try {
                values.push_back(field_json(static_cast<const quarl::Field&>(*node)));
            } catch (const quarl::Error&) {
                // The null keeps the field's slot, so that values[i] still belongs to
                // group.nodes[i], as place assumes. Nested sections are read outside the try, so
                // the error for excessive depth still reaches the caller.
                _failed.insert(node);
                values.push_back(nullptr);
            }
        }
        // A name used once stands as its bare value, without an array around it.
        object[group.name] = values.size() == 1 ? std::move(values[0]) : std::move(values);
    }
    return object;
}

TypedPlace TypedDocument::place(const std::vector<std::string>& tokens) const {
    TypedPlace place{tokens, &_root, &_instance, 0, false, {}};
    std::vector<const quarl::Node*> occurrences;  // the nodes of a name used more than once, while inside it
    for (const std::string& token : tokens) {
        if (place.value->is_object()) {
            auto member = place.value->find(token);
            if (member == place.value->end() || place.node->type() == quarl::NodeType::Field) {
                break;
            }
            place.value = &*member;
            for (const NamedGroup& group : group_children(*place.node)) {
                if (group.name == token) {
                    occurrences = group.nodes.size() > 1 ? group.nodes : std::vector<const quarl::Node*>();
                    place.node = group.nodes.front();
                    break;
                }
            }
        } else if (place.value->is_array()) {
            std::size_t index = index_of(token, place.value->size());
            if (index == place.value->size()) {
                break;
            }
            place.value = &(*place.value)[index];
            if (!occurrences.empty()) {
                // The first index after a repeated name picks the occurrence; clearing the list
                // makes the next index count as an element of that field. If `a` is written twice
                // with lists, the path a, 1, 0 gives the second `a` and element 0.
                place.node = occurrences[index];
                occurrences.clear();
            } else if (place.node->type() == quarl::NodeType::Field) {
                place.element.push_back(index);
            }
        } else {
            break;
        }
    }
    auto order = _order.find(place.node);
    place.order = order == _order.end() ? 0 : order->second;
    place.unjudged = _failed.count(place.node) != 0;
    return place;
}

quarl::ErrorMessage TypedDocument::location(const TypedPlace& place) const {
    if (place.node != &_root || _root.type() != quarl::NodeType::Root) {
        return {place.node->filename(), place.node->line(), place.node->column(), {}};
    }
    std::filesystem::path file = _root.filename();
    for (const quarl::Node* child : _root.children()) {
        if (file.empty() && !child->filename().empty()) {
            file = child->filename();
        }
    }
    return {file, 1, 1, {}};
}

}  // namespace quarl_detail
