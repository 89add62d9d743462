// Texts read as numbers without an exception for a text that is not one: exactly what parse_int and
// parse_double accept, for callers that try many texts most of which are not numbers (the typed view).
#pragma once

#include <string_view>

#include "quarl/typed_number.h"

namespace quarl_detail {

using quarl::TypedNumber;

// The number in the plain form nearly every value is written in, read from the start of [p, end) in
// one pass: an optional sign, then up to 18 digits (an integer), or digits '.' digits with an optional
// exponent of up to four digits whose value read_plain_decimal gives. Returns the end of the number
// (the caller judges the byte there), or null when the text does not start with such a number: it may
// still be one that the long way reads.
const char* scan_plain_number(const char* p, const char* end, TypedNumber& number);

// True, with the value in `out`, when parse_int(s) would return it.
bool read_int(std::string_view s, long long& out);
// True, with the value in `out`, when parse_double(s) would return it.
bool read_double(std::string_view s, double& out);
// The quick way of read_double for unsigned digits with a fraction and an optional exponent whose
// value two exact doubles give ("0.025", "1.308e-12"): true, with that value in `out`, only then;
// false for any other text, which read_double reads the long way.
bool read_plain_decimal(std::string_view s, double& out);
// True, with the value in `out`, when parse_bool(s) would return it.
bool read_bool(std::string_view s, bool& out);

}  // namespace quarl_detail
