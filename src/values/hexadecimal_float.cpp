#include "hexadecimal_float.h"

#include <cmath>
#include <cstdint>

namespace quarl_detail {

namespace {

int hex_digit_value(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    const char lower = static_cast<char>(c | 0x20);
    return lower >= 'a' && lower <= 'f' ? lower - 'a' + 10 : -1;
}

int top_bit(std::uint64_t m) {
    int top = 63;
    while (!(m >> top)) {
        --top;
    }
    return top;
}

// Reads "p[+-]digits" to its end; exponents far beyond a double's range are held at a bound that
// still overflows or underflows, so no digit count can overflow the sum.
bool read_binary_exponent(std::string_view s, std::int64_t& exponent) {
    std::size_t i = 0;
    const bool negative = i < s.size() && s[i] == '-';
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) {
        ++i;
    }
    if (i == s.size()) {
        return false;
    }
    std::int64_t value = 0;
    for (; i < s.size(); ++i) {
        if (s[i] < '0' || s[i] > '9') {
            return false;
        }
        value = value < 100000 ? value * 10 + (s[i] - '0') : value;
    }
    exponent = negative ? -value : value;
    return true;
}

}  // namespace

bool read_hexadecimal_float(std::string_view digits, double& out) {
    // The first 15 significant hex digits (60 bits) are kept; any non-zero digit after them only
    // decides rounding, as a sticky bit far below the 53 bits a double keeps.
    std::uint64_t mantissa = 0;
    int significant = 0;
    bool sticky = false;
    std::int64_t exponent = 0;
    bool seen_digit = false;
    bool seen_point = false;
    std::size_t i = 0;
    for (; i < digits.size(); ++i) {
        const char c = digits[i];
        if (c == '.' && !seen_point) {
            seen_point = true;
            continue;
        }
        const int digit = hex_digit_value(c);
        if (digit < 0) {
            break;
        }
        seen_digit = true;
        if (significant < 15) {
            if (mantissa != 0 || digit != 0) {
                mantissa = mantissa << 4 | static_cast<unsigned>(digit);
                ++significant;
            }
            exponent -= seen_point ? 4 : 0;
        } else {
            sticky = sticky || digit != 0;
            exponent += seen_point ? 0 : 4;
        }
    }
    if (!seen_digit) {
        return false;
    }
    if (i < digits.size()) {
        std::int64_t written_exponent = 0;
        if ((digits[i] != 'p' && digits[i] != 'P') ||
            !read_binary_exponent(digits.substr(i + 1), written_exponent)) {
            return false;
        }
        exponent += written_exponent;
    }
    if (mantissa == 0) {
        out = 0.0;
        return true;
    }
    const int top = top_bit(mantissa);
    const std::int64_t leading_exponent = top + exponent;
    if (leading_exponent > 1023) {
        return false;
    }
    // Bits of precision left at this magnitude: 53 for a normal double, fewer below 2^-1022.
    const std::int64_t kept = leading_exponent >= -1022 ? 53 : 53 - (-1022 - leading_exponent);
    if (kept < 0) {
        return false;
    }
    if (kept == 0) {
        // Between half the smallest subnormal and the smallest: exactly half rounds to even, zero.
        const bool exactly_half = mantissa == std::uint64_t(1) << top && !sticky;
        if (exactly_half) {
            return false;
        }
        out = std::ldexp(1.0, -1074);
        return true;
    }
    const std::int64_t dropped = top + 1 - kept;
    if (dropped > 0) {
        const std::uint64_t below = mantissa & ((std::uint64_t(1) << dropped) - 1);
        const std::uint64_t half = std::uint64_t(1) << (dropped - 1);
        mantissa >>= dropped;
        exponent += dropped;
        if (below > half || (below == half && (sticky || (mantissa & 1)))) {
            ++mantissa;
        }
    }
    const double value = std::ldexp(static_cast<double>(mantissa), static_cast<int>(exponent));
    if (std::isinf(value)) {
        return false;
    }
    out = value;
    return true;
}

}  // namespace quarl_detail
