/*
 * Formats a double with std::to_chars, then adjusts that text in place in the caller's buffer.
 */
#include "number_text.h"

#include <algorithm>
#include <charconv>

namespace quarl_detail {

char* shortest_number(char* out, double value, bool as_float) {
    char* end = std::to_chars(out, out + kNumberRoom, value).ptr;
    char* exponent = std::find(out, end, 'e');
    if (exponent != end) {
        char* digits = exponent + 1 + (exponent[1] == '-' || exponent[1] == '+');
        char* first = digits;
        // Stopping before the last digit keeps one even if all are zeros; 1e-05 becomes 1e-5.
        while (first + 1 < end && *first == '0') {
            ++first;
        }
        return std::copy(first, end, digits);
    }
    if (as_float && std::find_if(out, end, [](char c) { return c == '.' || c == 'n'; }) == end) {
        *end++ = '.';  // n: inf and nan
        *end++ = '0';
    }
    return end;
}

}  // namespace quarl_detail
