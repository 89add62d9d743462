// The longest text quarl reads, a limit that the lowest layers (reading files and streams) share with
// the parse entry points of parse.h, which offers it to callers.
#pragma once

#include <cstddef>

namespace quarl {

// The longest text the entry points parse, pre and post lines included (just under 2 GiB). A longer
// text, or a file or stream that holds more, is an Error, found while reading rather than after.
constexpr std::size_t kMaxTextSize = 2147483645;

}  // namespace quarl
