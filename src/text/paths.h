// Slash-separated parameter paths, as written in documents and passed to lookups.
#pragma once

#include <string>
#include <vector>

namespace quarl_detail {

// The parts of a slash-separated path, empty parts dropped; the whole path when no part is left.
std::vector<std::string> split_path(const std::string& path);

}  // namespace quarl_detail
