// Whether a reformatted text says what the original said: the check the formatter makes before it
// hands back any text.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "source_reading.h"
#include "quarl/error.h"

namespace quarl_detail {

// A quoted value with the blanks (spaces, tabs, carriage returns) next to each of its line feeds
// taken out: the part of a multi-line array's text that is layout.
std::string without_blanks_at_line_feeds(std::string_view value);

// Where `formatted` (read from the text `formatted_text`) first says something else than `original`
// (read from `original_text`): its items other than blank lines differ in kind, depth, name,
// operator, value or comment, or its tree differs in shape, names, values, comments, include lines or
// in a typed read (token list, rows) of a value whose text changed. nullopt when they agree. Both
// readings must have parsed (root set). A quoted value may differ only in the blanks at its line
// feeds, and a comment only in its trailing blanks.
std::optional<quarl::ErrorMessage> first_difference(const std::string& original_text, const FileReading& original,
                                                    const std::string& formatted_text,
                                                    const FileReading& formatted);

}  // namespace quarl_detail
