// Texts read as numbers without an exception for a text that is not one: exactly what parse_int and
// parse_double accept, for callers that try many texts most of which are not numbers (the typed view).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "quarl/typed_number.h"

namespace quarl_detail {

using quarl::TypedNumber;

// The number in the plain form nearly every value is written in, read from the start of [p, end) in
// one pass: an optional sign, then up to 18 digits (an integer), or digits '.' digits with an optional
// exponent of up to four digits whose value read_plain_decimal gives. Returns the end of the number
// (the caller judges the byte there), or null when the text does not start with such a number: it may
// still be one that the long way reads. Inline, since the typed view calls it for every number of a
// list.
//
// Such a float is read without from_chars when its digits make an integer of at most 2^53 and the
// power of ten is at most 22 either way: both are then exact doubles, and one multiplication or
// division rounds correctly, so the value is the one from_chars gives.
inline const char* scan_plain_number(const char* p, const char* end, TypedNumber& number) {
    static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                         1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    constexpr std::uint64_t kExactLimit = std::uint64_t(1) << 53;
    constexpr std::ptrdiff_t kPlainDigits = 18;  // cannot overflow a long long
    constexpr std::ptrdiff_t kExactDigits = 19;  // cannot wrap the mantissa
    constexpr int kExponentDigits = 4;
    if (p == end) {
        return nullptr;
    }
    const bool negative = *p == '-';
    if (negative || *p == '+') {
        ++p;
    }
    std::uint64_t mantissa = 0;
    auto take_digits = [&] {
        const char* start = p;
        for (; p != end; ++p) {
            const unsigned digit = static_cast<unsigned char>(*p) - unsigned('0');
            if (digit > 9) {
                break;
            }
            mantissa = mantissa * 10 + digit;  // wraps harmlessly past 19 digits: refused below
        }
        return p - start;
    };
    const char* const digits = p;
    const std::ptrdiff_t whole = take_digits();
    if (whole == 0) {
        return nullptr;
    }
    if (p == end || *p != '.') {
        if (whole > kPlainDigits) {
            return nullptr;
        }
        const auto magnitude = static_cast<long long>(mantissa);
        number.is_integer = true;
        number.integer = negative ? -magnitude : magnitude;
        return p;
    }
    ++p;
    const std::ptrdiff_t fraction = take_digits();
    if (fraction == 0) {
        return nullptr;
    }
    long long scale = -static_cast<long long>(fraction);  // the power of ten the mantissa is multiplied by
    if (p != end && (*p == 'e' || *p == 'E')) {
        ++p;
        const bool negative_exponent = p != end && *p == '-';
        p += p != end && (*p == '-' || *p == '+') ? 1 : 0;
        const char* start = p;
        int exponent = 0;
        for (; p != end && p - start < kExponentDigits; ++p) {
            const unsigned digit = static_cast<unsigned char>(*p) - unsigned('0');
            if (digit > 9) {
                break;
            }
            exponent = exponent * 10 + static_cast<int>(digit);
        }
        if (p == start) {
            return nullptr;
        }
        scale += negative_exponent ? -exponent : exponent;
    }
    // Up to 19 digits cannot wrap, and leading zeros add nothing to the mantissa, so they are counted
    // out only for a longer text (rare); one longer still is left to the long way, which reads it exactly.
    if (whole + fraction > kExactDigits) {
        std::ptrdiff_t zeros = 0;
        while (digits[zeros] == '0') {
            ++zeros;
        }
        if (whole - zeros + fraction > kExactDigits) {
            return nullptr;
        }
    }
    if (mantissa > kExactLimit || scale < -22 || scale > 22) {
        return nullptr;
    }
    const double value = static_cast<double>(mantissa);
    const double magnitude = scale < 0 ? value / kPowers[-scale] : value * kPowers[scale];
    number.is_integer = false;
    number.real = negative ? -magnitude : magnitude;
    return p;
}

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
