// The findings of a document read by one of the parses that go on past errors.
#pragma once

#include <vector>

#include "parsed_document.h"
#include "quarl/check.h"

namespace quarl_detail {

// The diagnostics of a document as findings (entries beginning with "note: " as notes), then what
// check_tree finds in its tree `root` when it has one.
std::vector<quarl::Finding> findings_of(const std::vector<quarl::ErrorMessage>& diagnostics, const quarl::Node* root);

}  // namespace quarl_detail
