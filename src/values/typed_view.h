// The typed view of a document: what each field's value reads as (a boolean, a number, a list or rows
// of numbers, or else a string) and how sibling nodes group under one name. The JSON form of a tree,
// schema validation and schema inference all read a document through this one view.
#pragma once

#include <string>
#include <vector>

#include "number_reading.h"
#include "quarl/node.h"
#include "quarl/value_kind.h"

namespace quarl_detail {

struct TypedValue {
    enum class Kind { String, Boolean, Number, List, Rows };
    Kind kind = Kind::String;
    std::string text;                             // the value as read (quotes removed, expanded)
    bool boolean = false;                         // Boolean
    TypedNumber number;                           // Number
    std::vector<TypedNumber> list;                // List: two or more numbers
    std::vector<std::vector<TypedNumber>> rows;   // Rows: one or more rows of numbers
};

// How `field` reads in the typed view. A verbatim value is always a string; "true" and "false" are
// booleans; a value that is one integer or finite number is a number; a value with ';' whose rows
// are all numbers is rows, and one of two or more blank-separated numbers a list; anything else is
// the string. Throws Error when an expression in the value fails.
TypedValue typed_value(const quarl::Field& field);
// As typed_value, into `value` (whose lists keep their room for the next read); with `keep_text`
// false, value.text is set only for a string, so that a walk over many fields copies no number.
void read_typed_value(const quarl::Field& field, TypedValue& value, bool keep_text);

// The kind `value` is of (see value_kind.h).
quarl::ValueKind kind_of_value(const TypedValue& value);

// The JSON text of `value`: numbers, booleans, lists and rows as JSON numbers, booleans and arrays, a
// string as a JSON string. A float is written with a point or an exponent, so that it reads back as
// a float (100.0, not 100).
std::string typed_json(const TypedValue& value);
// typed_json(value) appended to `out`.
void append_typed_json(std::string& out, const TypedValue& value);

// True when `a` and `b` are one value: of one kind, numbers equal as numbers (1e-3 and 0.001; an
// integer and a float differ, since reading one as the other's type fails or rounds), and strings
// byte for byte.
bool same_value(const TypedValue& a, const TypedValue& b);

// The sections and fields among the children of `container` that share one name, in the order in
// which each name first occurs (comments and blank lines are left out).
struct NamedGroup {
    std::string name;
    std::vector<const quarl::Node*> nodes;
};
std::vector<NamedGroup> group_children(const quarl::Node& container);

}  // namespace quarl_detail
