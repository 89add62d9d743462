#include "brace_detail.h"
#include "lexical_rules.h"
#include "number_reading.h"
#include "path_suggestion.h"
#include "quarl/brace.h"
#include "quarl/node.h"
#include "unquote.h"
#include "node_access.h"

namespace quarl {

using quarl_detail::is_list_blank;
using quarl_detail::NodeAccess;

namespace {

const Field& as_field(const Node* node) {
    if (node == nullptr || NodeAccess::kind(*node) != NodeType::Field) {
        throw Error("node has no value", node);
    }
    return static_cast<const Field&>(*node);
}

// The list and rows forms ignore the verbatim flag here: their callers refuse verbatim fields first.
std::string expanded_list_text(const Node* node) {
    const Field& field = as_field(node);
    return quarl_detail::expand_field_text(field, quarl_detail::unquote(field.raw_val()));
}

void append_tokens(const std::string& text, std::size_t begin, std::size_t end, std::vector<std::string>& out) {
    std::size_t i = begin;
    while (i < end) {
        while (i < end && is_list_blank(text[i])) {
            ++i;
        }
        std::size_t j = i;
        while (j < end && !is_list_blank(text[j])) {
            ++j;
        }
        if (j > i) {
            out.emplace_back(text, i, j - i);
        }
        i = j;
    }
}

}  // namespace

const Node* Node::_param_target(std::string_view relpath) const {
    const Node* node = _find(relpath);
    if (node == nullptr) {
        const std::string path(relpath);
        throw quarl_detail::missing_path_error(*this, path, "no parameter '" + path + "'", this);
    }
    return node;
}

std::string Node::_raw_string(const Node* node) { return quarl_detail::field_value(as_field(node)); }

namespace {

// A number or truth value read from the raw value where it stands, and otherwise, or for text that
// does not convert, the way of every other type, which makes the same value or the same error (a
// verbatim field refused first). A text that `read` takes holds no "${", so it is its own expansion;
// `read` drops one pair of outer quotes, as the expansion does.
template <class T, bool (*read)(std::string_view, T&), T (*parse)(const std::string&, const Node*)>
T scalar_value(const Node* node) {
    T value{};
    if (node != nullptr && NodeAccess::kind(*node) == NodeType::Field) {
        const Field& field = static_cast<const Field&>(*node);
        if (!field.is_verbatim() && !quarl_detail::references_being_read() && read(field.raw_val(), value)) {
            return value;
        }
    }
    Node::_assert_not_verbatim(node);
    return parse(Node::_raw_string(node), node);
}

}  // namespace

bool Node::_bool_value(const Node* node) { return scalar_value<bool, quarl_detail::read_bool, parse_bool>(node); }

long long Node::_int_value(const Node* node) {
    return scalar_value<long long, quarl_detail::read_int, parse_int>(node);
}

double Node::_double_value(const Node* node) {
    return scalar_value<double, quarl_detail::read_double, parse_double>(node);
}

std::string Node::_string_value(const Node* node) {
    std::string_view text;
    if (node != nullptr && NodeAccess::kind(*node) == NodeType::Field &&
        quarl_detail::plain_field_value(static_cast<const Field&>(*node), text)) {
        return std::string(text);
    }
    return _raw_string(node);
}

void Node::_assert_not_verbatim(const Node* node) {
    if (node != nullptr && NodeAccess::kind(*node) == NodeType::Field && static_cast<const Field*>(node)->is_verbatim()) {
        throw Error("verbatim (triple-quoted) field '" + node->fullpath() +
                        "' can only be read as a string via param_str()",
                    node);
    }
}

std::vector<std::string> Node::_token_list(const Node* node) {
    const std::string text = expanded_list_text(node);
    std::vector<std::string> tokens;
    append_tokens(text, 0, text.size(), tokens);
    return tokens;
}

std::vector<std::vector<std::string>> Node::_row_list(const Node* node) {
    const std::string text = expanded_list_text(node);
    std::vector<std::vector<std::string>> rows;
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t end = text.find(';', begin);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::vector<std::string> row;
        append_tokens(text, begin, end, row);
        if (!row.empty()) {
            rows.push_back(std::move(row));
        }
        begin = end + 1;
    }
    return rows;
}

}  // namespace quarl
