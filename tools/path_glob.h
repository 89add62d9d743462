// Glob patterns over relative paths, as configuration files write them: "*" and "?" match within one
// component, "[abc]", "[a-z]" and "[!abc]" one character of a set, and a component "**" any number of
// components (none included), so "cases/**/*.i" matches "cases/a.i" and "cases/x/y/b.i".
#pragma once

#include <string_view>

namespace quarl_tool {

// Whether `path` (components separated by '/') matches `pattern`.
bool glob_matches(std::string_view pattern, std::string_view path);

// Whether `pattern` holds any character with a meaning in a glob.
bool is_glob(std::string_view pattern);

}  // namespace quarl_tool
