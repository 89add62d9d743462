// Where the variants of a sweep go: the points of the swept values, the names of the variants' files
// under the output directory and the include lines that reach shared files from there.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "quarl/sweep.h"

namespace quarl_detail {

// The output directory, resolved once: a ".." after a link leads out of the directory the link names,
// which reading the path as text would not see; a path without ".." means the same as text. Throws
// quarl::Error when it cannot be resolved.
std::filesystem::path resolved_out_dir(const std::filesystem::path& out_dir);

// The indices into each axis's values, one list per variant: every combination, or with `zip` the
// values side by side. Throws quarl::Error for no axis, an axis without values, a path swept twice,
// zipped axes of unequal length, and more than kMaxSweepVariants variants.
std::vector<std::vector<std::size_t>> points_of(const std::vector<quarl::SweepAxis>& axes, bool zip);

// The output name of one variant from the template; throws quarl::Error for a key it cannot fill.
std::string expand_name(const std::string& name_template, const std::string& base, const std::string& index,
                        const std::vector<quarl::SweepAxis>& axes, const std::vector<std::string>& values);

// `name` as a path under the output directory; throws quarl::Error when it could lead anywhere else.
std::filesystem::path checked_name(const std::string& name);

// `path` as written after "!include"; throws quarl::Error when an include line cannot hold it.
std::string include_text(const std::filesystem::path& path);

}  // namespace quarl_detail
