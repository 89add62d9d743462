// "Did you mean" for paths that name nothing: the closest name among the siblings along the path.
#pragma once

#include <string>
#include <vector>

#include "quarl/error.h"
#include "quarl/node.h"

namespace quarl_detail {

// The path below `base` closest to `path`, which names nothing there: each component that names no
// child is replaced by the closest name among the children reached (within a small edit distance);
// failing that, the nearest full path of a field or section below `base`. Empty when nothing is close.
std::string suggest_path(const quarl::Node& base, const std::string& path);

// The error for `path`, which names nothing below `base`: `message` located at `at` (unlocated when
// null), followed by a note "did you mean ...?" when suggest_path has a suggestion.
quarl::Error missing_path_error(const quarl::Node& base, const std::string& path, const std::string& message,
                                const quarl::Node* at = nullptr);

// True when `candidate` (non-empty) is close enough to `written` to offer: not a whole other name.
bool is_likely_slip(const std::string& written, const std::string& candidate);

// The relative path of every field and section below `base` (of the first 20,000 nodes met), in no
// particular order: the candidates for the nearest full path.
std::vector<std::string> paths_below(const quarl::Node& base);

}  // namespace quarl_detail
