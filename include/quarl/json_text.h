// JSON text of single strings and numbers, as every JSON form of quarl writes them (see json.h for
// whole documents).
#pragma once

#include <string>

namespace quarl {

// `bytes` as a JSON string literal, quotes included. Control characters, '"' and '\\' are escaped;
// bytes that are not valid UTF-8 are replaced by U+FFFD, since JSON text must be Unicode.
std::string json_string(const std::string& bytes);

// The shortest decimal text that reads back as `value`, its exponent unpadded (1.2e-5; "inf", "-inf"
// or "nan" for a value that is not finite, which JSON itself cannot hold).
std::string json_number(double value);

}  // namespace quarl
