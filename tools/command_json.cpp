#include <cmath>
#include <iostream>
#include <optional>
#include <unordered_map>

#include "arguments.h"
#include "commands.h"
#include "diagnostics.h"
#include "json_writer.h"
#include "quarl/value.h"

namespace quarl_tool {

namespace {

// Sibling sections and fields that share a name become one key whose value is an array of every
// occurrence, in document order, so that nothing is dropped.
struct Entry {
    std::string key;
    std::vector<const quarl::Node*> nodes;
};

std::vector<Entry> group_children(const quarl::Node& container) {
    std::vector<Entry> entries;
    std::unordered_map<std::string, std::size_t> index;
    for (const quarl::Node* child : container.children()) {
        quarl::NodeType kind = child->type();
        if (kind != quarl::NodeType::Section && kind != quarl::NodeType::Field) {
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
        return std::to_string(quarl::parse_int(token, nullptr));
    } catch (const quarl::Error&) {
    }
    try {
        double value = quarl::parse_double(token, nullptr);
        if (std::isfinite(value)) {
            return json_number(value);
        }
    } catch (const quarl::Error&) {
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

std::string typed_value(const quarl::Field& field, const std::string& text) {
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
        auto rows = quarl::Node::_row_list(&field);
        for (std::size_t i = 0; i < rows.size(); ++i) {
            std::optional<std::string> row = number_array(rows[i]);
            if (!row) {
                return json_string(text);
            }
            out += (i ? ", " : "") + *row;
        }
        return rows.empty() ? json_string(text) : out + ']';
    }
    auto tokens = quarl::Node::_token_list(&field);
    std::optional<std::string> list = tokens.size() > 1 ? number_array(tokens) : std::nullopt;
    return list ? *list : json_string(text);
}

std::string field_value(const quarl::Node& node, bool typed) {
    const auto& field = static_cast<const quarl::Field&>(node);
    std::string text = field.param<std::string>();
    return typed ? typed_value(field, text) : json_string(text);
}

// Written from an explicit stack of open objects, so that documents of any depth convert.
std::string to_json(const quarl::Node& root, bool typed, bool compact) {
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
        const quarl::Node* node = entry.nodes[top.item++];
        int depth = top.depth + 1;
        if (many) {
            out += top.item > 1 ? "," : "";
            newline(++depth);
        }
        if (node->type() == quarl::NodeType::Section) {
            out += '{';
            stack.push_back({group_children(*node), 0, 0, depth});
        } else {
            out += field_value(*node, typed);
        }
    }
    out += '\n';
    return out;
}

}  // namespace

int run_json(const std::vector<std::string>& words) {
    Arguments args = parse_arguments(words, {{"--typed", "--compact"}, {}, {"--pre", "--post"}});
    if (args.positional.size() != 1) {
        throw UsageError(args.positional.empty() ? "json: missing FILE"
                                                 : "json: unexpected argument '" + args.positional[1] + "'");
    }
    Document document;
    if (int status = load_document(document, args.positional[0], args.list("--pre"), args.list("--post"))) {
        return status;
    }
    try {
        std::cout << to_json(*document.root, args.has("--typed"), args.has("--compact"));
    } catch (const quarl::Error& error) {
        print_diagnostics(std::cerr, error.messages(), document, false);
        return 1;
    }
    return 0;
}

}  // namespace quarl_tool
