// Texts read as numbers without an exception for a text that is not one: exactly what parse_int and
// parse_double accept, for callers that try many texts most of which are not numbers (the typed view).
#pragma once

#include <string>

namespace quarl_detail {

// True, with the value in `out`, when parse_int(s) would return it.
bool read_int(const std::string& s, long long& out);
// True, with the value in `out`, when parse_double(s) would return it.
bool read_double(const std::string& s, double& out);

}  // namespace quarl_detail
