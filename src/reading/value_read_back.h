// Reading a value text back as the file would: the writers of value texts check with it that what
// they write reads as what they were asked to write.
#pragma once

#include <memory>
#include <string>

#include "quarl/node.h"

namespace quarl_detail {

// The root of the text "x = <value_text>" when it reads as one field x and nothing else; null when
// the text is not one value (it does not parse, or it makes more items than the field).
std::unique_ptr<quarl::Node> read_back_as_field(const std::string& value_text);

}  // namespace quarl_detail
