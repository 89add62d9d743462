// Removal of the quotes around a value text, shared by the conversions and the typed accessors.
#pragma once

#include <string>
#include <string_view>

namespace quarl_detail {

// `s` without its first and last character when both are " or both are '; otherwise `s` unchanged.
// Only one layer is removed.
std::string unquote(const std::string& s);
// The same, as a view into `s`.
std::string_view unquoted(std::string_view s);

}  // namespace quarl_detail
