// Slash-separated parameter paths, as written in documents and passed to lookups: their parts, their
// normal form, and paths joined, taken apart and compared; and the file paths that include lines name.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace quarl_detail {

// The parts of a slash-separated path, empty parts dropped; the whole path when no part is left.
std::vector<std::string> split_path(const std::string& path);
// The non-empty components of `path`; none for a path of slashes only.
std::vector<std::string> components(const std::string& path);
// The normal form of a path: its non-empty parts joined by single slashes.
std::string normal_path(const std::string& path);
// `a` and `b` joined with a slash (either may be empty).
std::string join_path(const std::string& a, const std::string& b);
// The normal form of `path` without its last part: empty for a top-level name.
std::string parent_path(const std::string& path);
// The last part of the normal form of `path`.
std::string last_part(const std::string& path);
// `path` with `prefix` and the slash after it taken off; `path` itself when prefix is empty.
std::string relative_path(const std::string& path, const std::string& prefix);
// True when `path` is `prefix` or lies under it.
bool within(const std::string& path, const std::string& prefix);

// The file an include line names, from the text written in it (UTF-8). On Windows a drive letter and
// backslashes are read as that system reads them ("C:\\inputs\\base.i"); elsewhere both are
// characters of a name, as they are in every other path there.
std::filesystem::path include_file_path(const std::string& written);
// The file an include line that reads `written` names, for a file in the folder `folder`: the path
// itself when it is absolute, else the path below `folder`.
std::filesystem::path include_target(const std::filesystem::path& folder, const std::string& written);

}  // namespace quarl_detail
