// "Did you mean" suggestions: the known name closest to a name that was not found.
#pragma once

#include <string>
#include <vector>

namespace quarl_detail {

// The number of single-character insertions, deletions, substitutions and swaps of neighbours that
// turn `a` into `b`.
std::size_t edit_distance(const std::string& a, const std::string& b);

// The candidate closest to `name` by edit_distance, when it is close enough to be a likely slip (at
// most a third of the name's length, and at least 1); the first of equally close ones. Empty when
// no candidate is close enough or `name` itself is a candidate.
std::string closest_name(const std::string& name, const std::vector<std::string>& candidates);

}  // namespace quarl_detail
