/*
 * Turns a node tree into JSON text. Sections become objects and fields become values, either as
 * typed values or as strings of their raw text. Children are taken in groups by name: a group of
 * one is written as a plain member, a larger one as an array under a single key, so children x, x,
 * y give {"x":[..,..],"y":..} in compact form. The text ends with a line feed in both layouts.
 */
#include "quarl/json.h"

#include "detail/read_tracking.h"
#include "detail/typed_view.h"
#include "quarl/brace.h"
#include "quarl/node.h"

namespace quarl {

namespace {

using quarl_detail::NamedGroup;
using quarl_detail::TypedNumber;
using quarl_detail::TypedValue;

std::string number_text(const TypedNumber& number) {
    return number.is_integer ? std::to_string(number.integer) : json_number(number.real);
}

// The separator is ", " in compact output too, since `compact` does not reach this function. An
// empty list gives "[]".
std::string numbers_text(const std::vector<TypedNumber>& numbers) {
    std::string out = "[";
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        out += (i ? ", " : "") + number_text(numbers[i]);
    }
    return out + ']';
}

std::string typed_text(const Field& field) {
    TypedValue value = quarl_detail::typed_value(field);
    switch (value.kind) {
        case TypedValue::Kind::Boolean:
            return value.boolean ? "true" : "false";
        case TypedValue::Kind::Number:
            return number_text(value.number);
        case TypedValue::Kind::List:
            return numbers_text(value.list);
        // Rows nest one level: {1, 2} and {3} give "[[1, 2], [3]]".
        case TypedValue::Kind::Rows: {
            std::string out = "[";
            for (std::size_t i = 0; i < value.rows.size(); ++i) {
                out += (i ? ", " : "") + numbers_text(value.rows[i]);
            }
            return out + ']';
        }
        case TypedValue::Kind::String:
            break;
    }
    return json_string(value.text);
}

// The cast is unchecked: to_json sends every node here that is not a section, so the groups may
// hold only sections and fields.
std::string field_text(const Node& node, bool typed) {
    const auto& field = static_cast<const Field&>(node);
    return typed ? typed_text(field) : json_string(Node::_raw_string(&field));
}

}  // namespace

// Written from an explicit stack of open objects, so that documents of any depth convert. The reads
// share resolved references, so that chains of references cost time in proportion to their length.
std::string to_json(const Node& root, bool typed, bool compact) {
    // Held for the whole conversion, so that lookups made meanwhile neither mark fields as read
    // nor record missed paths.
    quarl_detail::UntrackedReads untracked;
    SharedExpansions shared;
    // An object whose closing brace is not yet written. `group` and `item` say where to resume
    // once a nested object is done; `item` at 0 means the key of the current group is still to be
    // written.
    struct Open {
        std::vector<NamedGroup> groups;
        std::size_t group;
        std::size_t item;
        int depth;
    };
    std::string out;
    auto newline = [&](int depth) {
        if (!compact) {
            out += '\n';
            out.append(static_cast<std::size_t>(depth) * 2, ' ');
        }
    };
    out += '{';
    std::vector<Open> stack{{quarl_detail::group_children(root), 0, 0, 0}};
    while (!stack.empty()) {
        // This reference dies when the push_back below grows the stack, so everything needed from
        // it is read or advanced before that.
        Open& top = stack.back();
        if (top.group == top.groups.size()) {
            if (!top.groups.empty()) {
                newline(top.depth);
            }
            out += '}';
            stack.pop_back();
            continue;
        }
        const NamedGroup& group = top.groups[top.group];
        bool many = group.nodes.size() > 1;
        if (top.item == 0) {
            out += top.group ? "," : "";
            newline(top.depth + 1);
            out += json_string(group.name) + (compact ? ":" : ": ");
            out += many ? "[" : "";
        }
        if (top.item == group.nodes.size()) {
            if (many) {
                newline(top.depth + 1);
                out += ']';
            }
            ++top.group;
            top.item = 0;
            continue;
        }
        // Advanced before a section is pushed, so that the walk goes on with the next item when
        // that section closes.
        const Node* node = group.nodes[top.item++];
        int depth = top.depth + 1;
        if (many) {
            // `item` already counts this node, so the first element sees 1 and gets no comma.
            // Elements sit one level deeper than their key: at the root, keys are indented by 2
            // spaces and elements by 4.
            out += top.item > 1 ? "," : "";
            newline(++depth);
        }
        if (node->type() == NodeType::Section) {
            out += '{';
            stack.push_back({quarl_detail::group_children(*node), 0, 0, depth});
        } else {
            out += field_text(*node, typed);
        }
    }
    out += '\n';
    return out;
}

}  // namespace quarl
