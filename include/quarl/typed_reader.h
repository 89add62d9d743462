// The document as data, value by value.
//
// read_document hands the sections and fields of a tree to a TypedReader in document order, each
// value as what the typed view reads it as (see json.h: integers, floats, booleans, lists and rows of
// numbers, else strings) or, untyped, as its string. A program builds its own objects from the calls
// (a dict, a JSON value) without a text in between. Names and strings are valid UTF-8: bytes that are
// not become U+FFFD, as in to_json. The calls nest as the sections do, to any depth, without
// recursion in the library.
#pragma once

#include <cstddef>
#include <string_view>

#include "quarl/error.h"
#include "quarl/typed_number.h"

namespace quarl {

class Node;

class TypedReader {
public:
    virtual ~TypedReader() = default;
    // A section named `name` opens: the calls up to the matching end_section are its contents.
    virtual void begin_section(std::string_view name) = 0;
    virtual void end_section() = 0;
    // A field named `name`: its value follows, as one scalar call or as a list.
    virtual void field(std::string_view name) = 0;
    virtual void string(std::string_view text) = 0;
    virtual void boolean(bool value) = 0;
    virtual void integer(long long value) = 0;
    virtual void real(double value) = 0;
    // A list of `size` values follows (numbers, or for rows, lists of numbers), then end_list.
    virtual void begin_list(std::size_t size) = 0;
    virtual void end_list() = 0;
    // A list of the `count` numbers from `first` (a list value, or one row of rows), in one call. By
    // default begin_list, integer or real for each number, and end_list; a reader that makes a list
    // in one piece overrides it.
    virtual void numbers(const TypedNumber* first, std::size_t count);
};

// Hands the sections and fields below `node` (a Root or a Section; nothing for any other node) to
// `reader`, typed or as strings. Reading leaves the fields' read flags as they are. Throws Error for
// a value whose expressions fail to expand, and whatever `reader` throws.
void read_document(const Node& node, bool typed, TypedReader& reader);

}  // namespace quarl
