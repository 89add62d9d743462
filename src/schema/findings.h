// Findings made of a document's diagnostics and of what check_tree finds in its tree.
#pragma once

#include <vector>

#include "quarl/check.h"
#include "quarl/error.h"
#include "quarl/node.h"

namespace quarl_detail {

// The diagnostics of a document as findings (entries beginning with "note: " as notes), then what
// check_tree finds in its tree `root` when it has one.
std::vector<quarl::Finding> findings_of(const std::vector<quarl::ErrorMessage>& diagnostics, const quarl::Node* root);

}  // namespace quarl_detail
