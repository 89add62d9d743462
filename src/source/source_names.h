// The names a rename rewrites, shared by the edit that applies it and the query that lists it.
#pragma once

#include <string>
#include <vector>

#include "name_index.h"
#include "quarl/source.h"

namespace quarl_detail {

struct Renaming {
    std::string target;   // the normal path renamed
    std::string renamed;  // the path it takes
    quarl::NodeType type = quarl::NodeType::Field;
    std::vector<quarl::NameOccurrence> names;  // every name of the target, references included
};

// What renaming the field or section at `path` to `new_name` rewrites. Throws Error for a name that
// cannot be written, a name with a slash, a path that is not in the tree, and a new path that exists.
Renaming plan_renaming(const quarl::SourceDocument& document, const NameIndex& index, const std::string& path,
                       const std::string& new_name);

}  // namespace quarl_detail
