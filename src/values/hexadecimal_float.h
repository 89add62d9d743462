// Hexadecimal floats ("1.8p1" after the "0x") read in our own code: some standard libraries read
// them through strtod, which follows the process locale, so a comma-decimal reader refused them.
#pragma once

#include <string_view>

namespace quarl_detail {

// True, with the value in `out`, when `digits` (the text after "0x", without a sign) is a whole
// hexadecimal float: hex digits with at most one '.', then an optional binary exponent 'p' with an
// optional sign and decimal digits. The value is rounded to nearest, ties to even; one that
// overflows, or a non-zero one that rounds to zero, is out of range and refused.
bool read_hexadecimal_float(std::string_view digits, double& out);

}  // namespace quarl_detail
