// Comparing two documents by what they mean rather than how they are written.
//
// The effective trees are compared path by path: a field present in one document only was added or
// removed, a field in both whose values differ was changed. Values compare as the typed view reads
// them (see json.h): numbers as numbers, so 1e-3 equals 0.001 and '1 2' equals '1  2', while an
// integer and a float differ (40 and 40.0 read differently as an integer); a string compares as read,
// outer quotes removed and ${...} expanded. Order, comments, blank lines, spacing, quoting and where a
// value was written do not matter. A name that occurs more than once among siblings is compared
// occurrence by occurrence: its second occurrence is "name[2]" in paths, the third "name[3]" and so on.
// A section without fields or sections in it is compared as an entry of its own.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "quarl/origin.h"

namespace quarl {

// One side of a difference: the value as read (expanded; as written when it cannot be expanded, or
// "[]" for an empty section), its typed form as JSON text, and where it was written.
struct ComparedValue {
    std::string value;
    std::string typed_json;
    WrittenAt written_at;
};

struct Difference {
    enum class Kind { Added, Removed, Changed };
    Kind kind = Kind::Changed;
    std::string path;
    std::optional<ComparedValue> old_value;  // absent for Added
    std::optional<ComparedValue> new_value;  // absent for Removed
};

// "added", "removed" or "changed".
const char* kind_name(Difference::Kind kind);

// The differences from `old_document` to `new_document`: the removed and changed paths in the old
// document's order (within a section its fields, then its sections), then the added paths in the new
// one's. Empty when they are equal.
std::vector<Difference> compare(const LoadedDocument& old_document, const LoadedDocument& new_document);

// The differences as one JSON object {"equal": bool, "differences": [...]}; each difference holds
// "kind", "path" and "old" and/or "new" objects with "value", "typed" and "origin".
std::string differences_json(const std::vector<Difference>& differences);

}  // namespace quarl
