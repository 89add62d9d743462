// Texts compared line by line: what the unified diff shows and what merging concurrent edits builds on.
#pragma once

#include <string_view>
#include <vector>

namespace quarl_detail {

// The lines of `text`, each with its own line feed (the last one may have none).
std::vector<std::string_view> split_lines(std::string_view text);

enum class LineOp { keep, remove, add };

// The shortest edit script turning `a` into `b` (Myers' algorithm), one operation per line: a kept or
// removed line of `a`, or an added line of `b`. Past a bounded search the differing middle comes out
// removed and added whole.
std::vector<LineOp> line_edit_script(const std::vector<std::string_view>& a, const std::vector<std::string_view>& b);

}  // namespace quarl_detail
