// Carrying an edit over to a text that changed meanwhile, as version control merges two branches.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quarl_detail {

// The edit that turned `base` into `ours`, applied to `theirs` (another edit of `base`): `theirs` with
// every run of lines that ours changed replaced as ours replaced it (lines both inserted at one place
// come theirs first). Nullopt when the two edits change a common line of `base`; the first line of
// `base` (from 1) that both touched then goes into `conflict_line`.
std::optional<std::string> merge_edits(std::string_view base, std::string_view ours, std::string_view theirs,
                                       std::size_t& conflict_line);

}  // namespace quarl_detail
