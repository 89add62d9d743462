// UTF-8 checking shared by the JSON text and the typed view that schemas see.
#pragma once

#include <string>

namespace quarl_detail {

// `bytes` with every byte that is not part of a valid UTF-8 sequence replaced by U+FFFD.
std::string valid_utf8(const std::string& bytes);

}  // namespace quarl_detail
