// UTF-8 checking and number texts shared by the JSON text, the typed view that schemas see and the
// value texts written into files.
#pragma once

#include <cstddef>
#include <string>

namespace quarl_detail {

// `bytes` with every byte that is not part of a valid UTF-8 sequence replaced by U+FFFD.
std::string valid_utf8(const std::string& bytes);

// Room enough for any text shortest_number writes.
constexpr std::size_t kNumberRoom = 32;

// Writes the shortest decimal text that reads back as `value` at `out` (kNumberRoom bytes of room),
// its exponent without padding zeros (1.2e-5), with ".0" added when `as_float` and the text would
// read as an integer; returns the end of the text. "inf", "-inf" and "nan" for values not finite.
char* shortest_number(char* out, double value, bool as_float);

}  // namespace quarl_detail
