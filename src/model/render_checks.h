// What render refuses to write: text of a node that would not read back as that node. Nodes built in
// memory may hold any text (their typed reads do not need QEL syntax), so render checks each name,
// value and comment as it writes it. Each function returns the reason a text would not read back,
// or an empty view when it would.
#pragma once

#include <string_view>

namespace quarl_detail {

// A field name: one name of name characters, or a slash-separated path of such names.
std::string_view field_name_fault(std::string_view name);

// A section name as written between "[" and "]" (a path when it holds slashes).
std::string_view section_name_fault(std::string_view name);

// The raw value of a field that is not verbatim: one plain value (name characters and "${...}"
// expressions) or one quoted array ('...' or "...").
std::string_view raw_value_fault(std::string_view raw);

// The text of a verbatim value, written between two triple `quote`s.
std::string_view verbatim_fault(std::string_view text, char quote);

// The text of a comment, written as it is on a line of its own.
std::string_view comment_fault(std::string_view text);

// The text repeated once per level of indentation.
std::string_view indent_fault(std::string_view indent_text);

}  // namespace quarl_detail
