// Texts read as numbers without an exception for a text that is not one: exactly what parse_int and
// parse_double accept, for callers that try many texts most of which are not numbers (the typed view).
#pragma once

#include <cstddef>
#include <string_view>

namespace quarl_detail {

// True, with the value in `out`, when parse_int(s) would return it.
bool read_int(std::string_view s, long long& out);
// True, with the value in `out`, when parse_double(s) would return it.
bool read_double(std::string_view s, double& out);
// True, with the value in `out`, when parse_bool(s) would return it.
bool read_bool(std::string_view s, bool& out);

// Up to 18 decimal digits after an optional sign, the form nearly every integer value has: read
// here without strtoll, whose value it always equals (18 digits cannot overflow). False for any
// other text, which read_int may still take.
inline bool read_plain_int(std::string_view s, long long& out) {
    std::size_t i = !s.empty() && (s[0] == '-' || s[0] == '+') ? 1 : 0;
    if (s.size() == i || s.size() - i > 18) {
        return false;
    }
    long long value = 0;
    for (std::size_t k = i; k < s.size(); ++k) {
        const unsigned digit = static_cast<unsigned char>(s[k]) - unsigned('0');
        if (digit > 9) {
            return false;
        }
        value = value * 10 + digit;
    }
    out = s[0] == '-' ? -value : value;
    return true;
}

}  // namespace quarl_detail
