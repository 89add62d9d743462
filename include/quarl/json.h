// The document as JSON.
//
// Sections become objects and fields their values as strings (one pair of outer quotes removed,
// ${...} expressions expanded); comments and blank lines are left out. A name used more than once
// among siblings (two sections [a], or a section and a field of one name) maps to an array of every
// occurrence in document order, so nothing is dropped. Typed output writes integers (what
// param<long long> reads), finite numbers in decimal notation, true/false and lists or rows of numbers
// as JSON numbers, booleans and arrays (a number written with a point or an exponent as a float: 100.0); a triple-quoted value stays a string, and so do "0x10" and
// digits beyond the integer range, which a float would round. The typed form is what a schema describes (see schema.h). The text is always
// valid JSON: control characters are escaped and bytes that are not valid UTF-8 become U+FFFD.
#pragma once

#include <string>

#include "quarl/error.h"
#include "quarl/json_text.h"

namespace quarl {

class Node;
class LoadedDocument;

// The children of `node` (a Root or a Section; any other node gives "{}") as one JSON object,
// written over indented lines, or on one line when `compact`, and ending in a line feed. Reading the
// values leaves the fields' read flags (see usage.h) as they are. Throws Error for a value whose
// expressions fail to expand. Documents of any depth convert without recursion.
std::string to_json(const Node& node, bool typed = false, bool compact = false);

// As to_json of document.tree(), with each field written as {"value": <value>, "origin": "<where>"},
// the place it was written (see origin.h: "file:line:column", "<pre>:N:C" or "<post>:N:C").
std::string to_json_with_origins(const LoadedDocument& document, bool typed = false, bool compact = false);

}  // namespace quarl
