// Unified diffs of two texts, line by line, as `diff -u` and git show them.
#pragma once

#include <string>
#include <string_view>

namespace quarl_detail {

// The unified diff turning `before` into `after` with `context` lines around each change, under the
// headers "--- label_before" and "+++ label_after"; empty when the texts are equal. Lines keep their
// own line endings; a last line without one is followed by "\ No newline at end of file".
std::string unified_diff(std::string_view before, std::string_view after, const std::string& label_before,
                         const std::string& label_after, int context = 3);

}  // namespace quarl_detail
