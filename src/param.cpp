/*
 * Turns the raw text of a field into the values that typed reads return: booleans, numbers,
 * strings, token lists and rows. Scalar reads first try the field's text in place, without
 * building a string, and fall back to expanding and parsing it, which is also where errors are
 * thrown. List and row reads always expand the unquoted text and then split it at blanks, rows at
 * ';' first. Lookup by path is separate and throws when nothing is found.
 */
#include <cstring>

#include "brace_detail.h"
#include "detail/number_reading.h"
#include "path_suggestion.h"
#include "quarl/brace.h"
#include "quarl/node.h"
#include "unquote.h"

namespace quarl {

namespace {

// The check that the throwing reads rely on: a null node or one that is not a field ends here,
// before the cast.
const Field& as_field(const Node* node) {
    if (node == nullptr || node->type() != NodeType::Field) {
        throw Error("node has no value", node);
    }
    return static_cast<const Field&>(*node);
}

// The list and rows forms ignore the verbatim flag here: their callers refuse verbatim fields first.
std::string expanded_list_text(const Node* node) {
    const Field& field = as_field(node);
    return quarl_detail::expand_field_text(field, quarl_detail::unquote(field.raw_val()));
}

// strchr also finds the terminating null of its string, so '\0' has to be ruled out first or it
// would count as a blank.
bool is_blank(char c) { return c != '\0' && std::strchr(" \t\n\v\f\r", c) != nullptr; }

// Appends the words of text[begin, end) to `out` without clearing it: " 1  2 " adds "1" and "2".
void append_tokens(const std::string& text, std::size_t begin, std::size_t end, std::vector<std::string>& out) {
    std::size_t i = begin;
    while (i < end) {
        while (i < end && is_blank(text[i])) {
            ++i;
        }
        std::size_t j = i;
        while (j < end && !is_blank(text[j])) {
            ++j;
        }
        // `j` equals `i` only when blanks ran up to `end`; without this check trailing blanks
        // would add an empty token.
        if (j > i) {
            out.emplace_back(text, i, j - i);
        }
        i = j;
    }
}

}  // namespace

// Never returns null: a path that is not found throws, with a suggestion when there is one.
const Node* Node::_param_target(std::string_view relpath) const {
    const Node* node = _find(relpath);
    if (node == nullptr) {
        const std::string path(relpath);
        Error missing("no parameter '" + path + "'", this);
        std::string suggestion = quarl_detail::suggest_path(*this, path);
        if (suggestion.empty()) {
            throw missing;
        }
        // The suggestion becomes a second message at the position of the first, so both point to
        // the same place.
        std::vector<ErrorMessage> messages = missing.messages();
        messages.push_back({messages.front().filename, messages.front().line, messages.front().column,
                            "note: did you mean '" + suggestion + "'?"});
        throw Error(messages);
    }
    return node;
}

std::string Node::_raw_string(const Node* node) { return quarl_detail::field_value(as_field(node)); }

namespace {

// The value text of `node` without a copy where there is nothing to expand (see plain_field_value);
// with `verbatim_too` false, a verbatim field never has one.
bool plain_value(const Node* node, bool verbatim_too, std::string_view& text) {
    // Answers false instead of throwing, so that the caller's slower path raises the error.
    if (node == nullptr || node->type() != NodeType::Field) {
        return false;
    }
    const Field& field = static_cast<const Field&>(*node);
    return (verbatim_too || !field.is_verbatim()) && quarl_detail::plain_field_value(field, text);
}

}  // namespace

// Each reads in place where it can, and otherwise, or for text that does not convert, goes the way
// of every other type, which makes the same value or the same error (a verbatim field refused
// first).
bool Node::_bool_value(const Node* node) {
    std::string_view text;
    bool value = false;
    if (plain_value(node, false, text) && quarl_detail::read_bool(text, value)) {
        return value;
    }
    // Must come before the parse, which would otherwise convert verbatim text. A null node or a
    // non-field passes here and is refused by as_field within _raw_string.
    _assert_not_verbatim(node);
    return parse_bool(_raw_string(node), node);
}

long long Node::_int_value(const Node* node) {
    std::string_view text;
    long long value = 0;
    if (plain_value(node, false, text) && quarl_detail::read_int(text, value)) {
        return value;
    }
    _assert_not_verbatim(node);
    return parse_int(_raw_string(node), node);
}

double Node::_double_value(const Node* node) {
    std::string_view text;
    double value = 0;
    if (plain_value(node, false, text) && quarl_detail::read_double(text, value)) {
        return value;
    }
    _assert_not_verbatim(node);
    return parse_double(_raw_string(node), node);
}

std::string Node::_string_value(const Node* node) {
    std::string_view text;
    // Strings are the one scalar read that accepts verbatim fields, hence true here and no refusal
    // below.
    if (plain_value(node, true, text)) {
        return std::string(text);
    }
    return _raw_string(node);
}

void Node::_assert_not_verbatim(const Node* node) {
    if (node != nullptr && node->type() == NodeType::Field && static_cast<const Field*>(node)->is_verbatim()) {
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

// Splits at ';' and then at blanks: "1 2; 3;" gives the rows {"1", "2"} and {"3"}.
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
        // Rows without tokens are dropped, so row numbers in the result may differ from those in
        // the text.
        if (!row.empty()) {
            rows.push_back(std::move(row));
        }
        // Without a further ';', `end` is the text's size, so this steps past it and the loop
        // ends.
        begin = end + 1;
    }
    return rows;
}

}  // namespace quarl
