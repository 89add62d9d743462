// Texts read as numbers without an exception for a text that is not one: exactly what parse_int and
// parse_double accept, for callers that try many texts most of which are not numbers (the typed view).
#pragma once

#include <string_view>

namespace quarl_detail {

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
