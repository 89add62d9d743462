// The shortest text of a floating-point number, shared by the value texts written into files, the
// typed view and the JSON text.
#pragma once

#include <cstddef>

namespace quarl_detail {

// Room enough for any text shortest_number writes.
constexpr std::size_t kNumberRoom = 32;

// Writes the shortest decimal text that reads back as `value` at `out` (kNumberRoom bytes of room),
// its exponent without padding zeros (1.2e-5), with ".0" added when `as_float` and the text would
// read as an integer; returns the end of the text. "inf", "-inf" and "nan" for values not finite.
char* shortest_number(char* out, double value, bool as_float);

}  // namespace quarl_detail
