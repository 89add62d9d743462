// Scalar conversions.
//
// Strict conversions of one piece of value text into a boolean, an integer or a floating-point
// number. One pair of matching outer quotes (" or ') is removed first; nothing else is forgiven: no
// trailing text, no surrounding blanks after the number, no case folding. When the text does not
// convert, the Error is located at `ctx` (its file, line and column) so that the user sees which
// field was wrong; a null `ctx` gives an error without location.
#pragma once

#include <string>

#include "quarl/error.h"

namespace quarl {

class Node;

// True for "true", false for "false". Throws Error for any other text.
bool parse_bool(const std::string& s, const Node* ctx = nullptr);
// The base-10 signed 64-bit value of `s`. Throws Error for text that is not exactly one such
// integer (leading blanks and a sign are allowed) or that is out of range.
long long parse_int(const std::string& s, const Node* ctx = nullptr);
// The double value of `s` (decimal or hexadecimal notation, inf, nan). Throws Error for text that
// is not exactly one number or whose conversion reports a range error.
double parse_double(const std::string& s, const Node* ctx = nullptr);
// parse_double(s, ctx) rounded to float; values beyond the float range become infinities.
// Throws as parse_double.
float parse_float(const std::string& s, const Node* ctx = nullptr);

}  // namespace quarl
