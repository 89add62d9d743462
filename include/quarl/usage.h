// Parameters an application never read.
//
// A misspelt parameter in an input file is usually not an error to the parser: the application asks
// for "Solver/tolerance", gets its default, and "tolerence = 1e-9" sits unread. Every field carries
// a flag that the typed accessors (param, param_list, param_rows, param_optional) and find set when
// they reach it, also through a ${...} reference in a value being read; looking at a document with
// to_json, a Schema or infer_schema sets none. A Root also remembers the paths it was asked for and
// did not have, which is where the name the application meant comes from.
#pragma once

#include <vector>

#include "quarl/error.h"
#include "quarl/node.h"

namespace quarl {

// The fields at and below `node` that were never read, in document order.
std::vector<const Field*> unread_fields(const Node& node);

// One diagnostic per unread field below `root`, located at the field:
// "unused parameter 'Solver/tolerence' (did you mean 'tolerance'?)". The suggestion is the closest
// path the application asked for and did not find (only its last name when it is a sibling).
std::vector<ErrorMessage> unused_parameters(const Node& root);

}  // namespace quarl
