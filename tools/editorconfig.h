// The indentation that an .editorconfig file asks for, read with libeditorconfig so that section
// globs, precedence and "root = true" work as in every other editor and tool.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace quarl_tool {

// One level of indentation for `file` from the .editorconfig files above it: a tab for
// "indent_style = tab", otherwise indent_size (or tab_width for "indent_size = tab") spaces; nothing
// when neither is set. Throws quarl::Error naming the .editorconfig file that cannot be read or holds
// an indent_size that is not a number.
std::optional<std::string> editorconfig_indent_text(const std::filesystem::path& file);

}  // namespace quarl_tool
