// Paths as the tools print and take them.
//
// A path is slash-separated names from a node down. Where siblings share a name (two sections
// "[Stage]", or a field "output" before a section "[output]"), a component "name[k]" names the k-th
// (from 1) of the fields and sections called `name` there, in document order, as `quarl diff` prints
// a repeated name ("Stage[2]/duration"); a plain "name" names each of them, so that "output/dir"
// reaches the section that holds "dir" whatever field of that name comes before it. Node::find, the
// param_* reads and ${...} keep taking the first child of a name only.
#pragma once

#include <string>
#include <vector>

#include "quarl/node.h"

namespace quarl {

// Every field and section that `path` names below `from`, in document order: none when it names
// nothing, `from` itself for an empty path. Never throws.
std::vector<const Node*> nodes_at(const Node& from, const std::string& path);

// The first of nodes_at(from, path); null when it names nothing. Never throws.
const Node* node_at(const Node& from, const std::string& path);

// The one field or section `path` names below `from`, for an edit that must not pick one of several
// unseen; null when it names none. Throws Error when it names more than one, naming the first
// component that does and each of its places ("'Stage' names 2 places: main.i:8:1, main.i:11:1"),
// and when it names none but a component of it names more than one section (where to add is unclear).
const Node* one_node_at(const Node& from, const std::string& path);

// The path of `node` from the top of its tree, each name that siblings share indexed as "name[k]"
// (the first too, "Stage[1]"), so that nodes_at of the top reads it back to `node` alone.
std::string indexed_path(const Node& node);

}  // namespace quarl
