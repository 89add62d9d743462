// "Did you mean" for paths that name nothing: the closest name among the siblings along the path.
#pragma once

#include <string>
#include <vector>

#include "quarl/node.h"

namespace quarl_detail {

// The path below `base` closest to `path`, which names nothing there: each component that names no
// child is replaced by the closest name among the children reached (within a small edit distance);
// failing that, the nearest full path of a field or section below `base`. Empty when nothing is close.
std::string suggest_path(const quarl::Node& base, const std::string& path);

// The entry of `names` closest to `name` within a small edit distance of it, or empty.
std::string closest_name(const std::string& name, const std::vector<std::string>& names);

}  // namespace quarl_detail
