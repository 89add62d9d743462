// The kinds of values, and the rule that an edit keeps a value's kind.
//
// A value's kind is what the typed view reads it as (see json.h): an integer, a float (a number written
// with a point or an exponent), a boolean, a list of two or more numbers, rows of numbers, or else a
// string. A new value keeps the old one's kind unless the caller asks to retype it: an integer may go
// where a float was and is written as a float ("80.0"), a float may not go where an integer was, a list
// may change its length, and a field holding ${...} takes any value of its expansion's kind.
//
// The text written keeps the old value's look where it can: a float takes the old number's notation
// (decimals, exponent) when that expresses the new value exactly, else the shortest text that reads
// back as it; rows written one per line stay one per line, aligned as they were, when the new rows
// have the same shape.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "quarl/error.h"

namespace quarl {

class Field;

enum class ValueKind { Integer, Float, Boolean, String, List, Rows };

// "an integer", "a float", "a boolean", "a string", "a list", "rows".
const char* kind_name(ValueKind kind);

// The kind `field`'s value reads as. Throws Error when an expression in the value fails.
ValueKind kind_of(const Field& field);

// The value text to write in place of `field`'s value for the new value text `new_text`. `written` is
// the old value as written in its file (quotes included) and `column` the byte of its line where it
// starts, so that rows over several lines can be laid out again. Throws Error naming `path` and both
// kinds when the new value's kind differs from the old one's and `retype` is false; with `retype`, or
// when the old value's kind cannot be read (its expression fails) or the new text holds ${...},
// `new_text` is returned as it is.
std::string kind_kept_text(const Field& field, const std::string& path, std::string_view written, std::size_t column,
                           const std::string& new_text, bool retype);

}  // namespace quarl
