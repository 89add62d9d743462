#include "quarl/value.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

#include "hexadecimal_float.h"
#include "number_reading.h"
#include "unquote.h"

namespace quarl_detail {

std::string_view unquoted(std::string_view s) {
    if (s.size() >= 2 && (s.front() == '"' || s.front() == '\'') && s.back() == s.front()) {
        return s.substr(1, s.size() - 2);
    }
    return s;
}

std::string unquote(const std::string& s) { return std::string(unquoted(s)); }

namespace {

// Numbers are read by std::from_chars, which ignores the process locale: a file means the same under
// a reader whose decimal point is a comma. It reads the text where it stands, without a copy. What it
// does not take itself (leading blanks, a "+" sign, the "0x" of a hexadecimal float) is taken here,
// so the forms accepted are exactly those of strtoll and strtod in the classic locale.

// The blanks strtoll and strtod skip in the classic locale.
std::string_view without_leading_blanks(std::string_view s) {
    const std::size_t first = s.find_first_not_of(" \t\n\v\f\r");
    return first == std::string_view::npos ? std::string_view() : s.substr(first);
}

// Removes one leading sign, returning true for "-". A second sign is left for the caller to refuse.
bool take_sign(std::string_view& s) {
    const bool negative = !s.empty() && s[0] == '-';
    if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
        s.remove_prefix(1);
    }
    return negative;
}

bool starts_with_sign(std::string_view s) { return !s.empty() && (s[0] == '-' || s[0] == '+'); }

// Up to 18 decimal digits after an optional sign, the form nearly every integer value has: read
// here directly, since 18 digits cannot overflow.
bool read_plain_int(std::string_view s, long long& out) {
    const char* end = s.data() + s.size();
    TypedNumber number;
    const char* stop = scan_plain_number(s.data(), end, number);
    if (stop == nullptr || stop != end || !number.is_integer) {
        return false;
    }
    out = number.integer;
    return true;
}

// A value must use up the whole text, so a byte left over (a blank, a NUL, anything) makes it
// invalid.
bool read_any_int(std::string_view t, long long& out) {
    t = without_leading_blanks(t);
    if (!t.empty() && t[0] == '+') {
        t.remove_prefix(1);
        if (starts_with_sign(t)) {
            return false;
        }
    }
    const char* end = t.data() + t.size();
    const auto [stop, error] = std::from_chars(t.data(), end, out);
    return error == std::errc() && stop == end;
}

bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f'); }

}  // namespace

bool read_int(std::string_view s, long long& out) {
    const std::string_view t = unquoted(s);
    return read_plain_int(t, out) || read_any_int(t, out);
}

bool read_plain_decimal(std::string_view t, double& out) {
    const char* end = t.data() + t.size();
    TypedNumber number;
    if (t.empty() || t[0] == '-' || t[0] == '+') {
        return false;
    }
    const char* stop = scan_plain_number(t.data(), end, number);
    if (stop == nullptr || stop != end || number.is_integer) {
        return false;
    }
    out = number.real;
    return true;
}

// A decimal text whose value lies below the normal range is refused as out of range, like one that
// underflows to zero: its digits cannot all be kept. A hexadecimal float names its bits and is read
// as written.
bool read_double(std::string_view s, double& out) {
    std::string_view t = without_leading_blanks(unquoted(s));
    const bool negative = take_sign(t);
    const bool hexadecimal = t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X') &&
                             (is_hex_digit(t[2]) || (t[2] == '.' && t.size() > 3 && is_hex_digit(t[3])));
    if (hexadecimal) {
        t.remove_prefix(2);
    }
    if (t.empty() || starts_with_sign(t)) {
        return false;
    }
    double value = 0;
    if (hexadecimal) {
        if (!read_hexadecimal_float(t, value)) {
            return false;
        }
    } else if (!read_plain_decimal(t, value)) {
        const char* end = t.data() + t.size();
        const auto [stop, error] = std::from_chars(t.data(), end, value);
        if (error != std::errc() || stop != end) {
            return false;
        }
        if (value != 0 && std::fabs(value) < std::numeric_limits<double>::min()) {
            return false;
        }
    }
    out = negative ? -value : value;
    return true;
}

bool read_bool(std::string_view s, bool& out) {
    const std::string_view t = unquoted(s);
    if (t == "true" || t == "false") {
        out = t == "true";
        return true;
    }
    return false;
}

}  // namespace quarl_detail

namespace quarl {

bool parse_bool(const std::string& s, const Node* ctx) {
    bool value = false;
    if (quarl_detail::read_bool(s, value)) {
        return value;
    }
    throw Error("'" + s + "' is not a boolean value (expected 'true' or 'false')", ctx);
}

long long parse_int(const std::string& s, const Node* ctx) {
    long long value = 0;
    if (!quarl_detail::read_int(s, value)) {
        throw Error("'" + s + "' is not a valid integer", ctx);
    }
    return value;
}

double parse_double(const std::string& s, const Node* ctx) {
    double value = 0;
    if (!quarl_detail::read_double(s, value)) {
        throw Error("'" + s + "' is not a valid number", ctx);
    }
    return value;
}

float parse_float(const std::string& s, const Node* ctx) { return static_cast<float>(parse_double(s, ctx)); }

}  // namespace quarl
