// Internals of brace expressions shared with the typed accessors.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "quarl/brace.h"
#include "quarl/node.h"

namespace quarl_detail {

// True when `text` contains "${". Most values are a few bytes long, for which a plain scan is quicker
// than a call to a search.
inline bool contains_brace_expr(std::string_view text) {
    constexpr std::size_t kShortText = 64;
    if (text.size() >= kShortText) {
        return text.find("${") != std::string_view::npos;
    }
    for (std::size_t i = 1; i < text.size(); ++i) {
        if (text[i] == '{' && text[i - 1] == '$') {
            return true;
        }
    }
    return false;
}

// Parses the expression that starts at `pos` of `s` into `out` and returns the position just after
// its closing brace. Throws Error when there is no "${" at `pos`, when the expression is not closed,
// or when it nests deeper than 1000 levels.
std::size_t parse_brace_at(const std::string& s, std::size_t pos, quarl::BraceNode& out);

// The value of `field` as the string accessor reads it: the raw text without one pair of outer
// quotes (verbatim text as it is), with its expressions expanded with the field as context.
// Throws Error for a failing expression or a reference cycle.
std::string field_value(const quarl::Field& field);

// True while a read of references is under way on this thread: field_value then gives the values
// that read settled on, not what the fields' own texts say.
bool references_being_read();
// True, with the text in `text`, when field_value(field) is a part of the field's raw value as it
// stands: no expression to expand and no read of references under way on this thread. The typed
// reads take it without a copy.
bool plain_field_value(const quarl::Field& field, std::string_view& text);

// True, with the value in `value`, when `text`, the value of `field` without its quotes, is one plain
// reference ("${Mesh/nx}") to a field whose own value has no expression: field_value(field) is then
// that field's text, which `value` views where it stands. The lookup marks the field referenced as
// read, as the expansion does. False says nothing: field_value reads the value the long way.
bool plain_reference_value(const quarl::Field& field, std::string_view text, std::string_view& value);

// True when field_value(field) certainly succeeds, found without expanding anything: every
// expression of the value is a plain reference ("${Mesh/nx}") to a field whose own value has no
// expression, and the expanded text stays within the size limit. False says nothing: the value may
// still read. Reads made here are not tracked; the checks ask it before an expansion.
bool expands_plainly(const quarl::Field& field);

// `text`, a reading of the value of `field`, with its expressions expanded with the field as
// context. Throws as field_value.
std::string expand_field_text(const quarl::Field& field, const std::string& text);

// Where byte `offset` of `text`, a reading of the value of `field`, was written: inside the value when
// the parse recorded where it stands, else at the field. The message is left empty.
quarl::ErrorMessage expression_location(const quarl::Field& field, const std::string& text, std::size_t offset);

}  // namespace quarl_detail
