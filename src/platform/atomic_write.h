// Replacing a file's content so that a reader sees either the old or the new text, never a part.
#pragma once

#include <filesystem>
#include <string_view>

namespace quarl_detail {

// Writes `text` to a temporary file in the directory of `path`, flushes it to disk and renames it over
// `path`, keeping the permissions of the file it replaces. Throws quarl::Error naming the file when any
// step fails; the temporary file is then removed and `path` is left as it was.
void write_file_atomically(const std::filesystem::path& path, std::string_view text);

}  // namespace quarl_detail
