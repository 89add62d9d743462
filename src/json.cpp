#include "quarl/json.h"

#include <cmath>
#include <optional>
#include <unordered_map>
#include <vector>

#include "quarl/node.h"
#include "quarl/value.h"

namespace quarl {

namespace {

// Sibling sections and fields that share a name become one key whose value is an array of every
// occurrence, in document order, so that nothing is dropped.
struct Entry {
    std::string key;
    std::vector<const Node*> nodes;
};

std::vector<Entry> group_children(const Node& container) {
    std::vector<Entry> entries;
    std::unordered_map<std::string, std::size_t> index;
    for (const Node* child : container.children()) {
        NodeType kind = child->type();
        if (kind != NodeType::Section && kind != NodeType::Field) {
            continue;
        }
        auto [it, inserted] = index.try_emplace(child->path(), entries.size());
        if (inserted) {
            entries.push_back({child->path(), {}});
        }
        entries[it->second].nodes.push_back(child);
    }
    return entries;
}

std::optional<std::string> number_text(const std::string& token) {
    try {
        return std::to_string(parse_int(token, nullptr));
    } catch (const Error&) {
    }
    try {
        double value = parse_double(token, nullptr);
        if (std::isfinite(value)) {
            return json_number(value);
        }
    } catch (const Error&) {
    }
    return std::nullopt;
}

// A JSON array of the numbers in `tokens`, or nothing when any token is not a number.
std::optional<std::string> number_array(const std::vector<std::string>& tokens) {
    std::string out = "[";
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        std::optional<std::string> number = number_text(tokens[i]);
        if (!number) {
            return std::nullopt;
        }
        out += (i ? ", " : "") + *number;
    }
    return out + ']';
}

std::string typed_value(const Field& field, const std::string& text) {
    if (field.is_verbatim()) {
        return json_string(text);
    }
    if (text == "true" || text == "false") {
        return text;
    }
    if (std::optional<std::string> number = number_text(text)) {
        return *number;
    }
    if (text.find(';') != std::string::npos) {
        std::string out = "[";
        auto rows = Node::_row_list(&field);
        for (std::size_t i = 0; i < rows.size(); ++i) {
            std::optional<std::string> row = number_array(rows[i]);
            if (!row) {
                return json_string(text);
            }
            out += (i ? ", " : "") + *row;
        }
        return rows.empty() ? json_string(text) : out + ']';
    }
    auto tokens = Node::_token_list(&field);
    std::optional<std::string> list = tokens.size() > 1 ? number_array(tokens) : std::nullopt;
    return list ? *list : json_string(text);
}

std::string field_value(const Node& node, bool typed) {
    const auto& field = static_cast<const Field&>(node);
    std::string text = field.param<std::string>();
    return typed ? typed_value(field, text) : json_string(text);
}

}  // namespace

// Written from an explicit stack of open objects, so that documents of any depth convert.
std::string to_json(const Node& root, bool typed, bool compact) {
    struct Open {
        std::vector<Entry> entries;
        std::size_t entry;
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
    std::vector<Open> stack{{group_children(root), 0, 0, 0}};
    while (!stack.empty()) {
        Open& top = stack.back();
        if (top.entry == top.entries.size()) {
            if (!top.entries.empty()) {
                newline(top.depth);
            }
            out += '}';
            stack.pop_back();
            continue;
        }
        const Entry& entry = top.entries[top.entry];
        bool many = entry.nodes.size() > 1;
        if (top.item == 0) {
            out += top.entry ? "," : "";
            newline(top.depth + 1);
            out += json_string(entry.key) + (compact ? ":" : ": ");
            out += many ? "[" : "";
        }
        if (top.item == entry.nodes.size()) {
            if (many) {
                newline(top.depth + 1);
                out += ']';
            }
            ++top.entry;
            top.item = 0;
            continue;
        }
        const Node* node = entry.nodes[top.item++];
        int depth = top.depth + 1;
        if (many) {
            out += top.item > 1 ? "," : "";
            newline(++depth);
        }
        if (node->type() == NodeType::Section) {
            out += '{';
            stack.push_back({group_children(*node), 0, 0, depth});
        } else {
            out += field_value(*node, typed);
        }
    }
    out += '\n';
    return out;
}

}  // namespace quarl
