#include "quarl/value.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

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

// strtoll and strtod need a terminated text: a short one is copied to the stack, a longer one to
// the heap.
class TerminatedText {
public:
    explicit TerminatedText(std::string_view s) {
        if (s.size() < sizeof(_local)) {
            std::memcpy(_local, s.data(), s.size());
            _local[s.size()] = '\0';
            _text = _local;
        } else {
            _long.assign(s);
            _text = _long.c_str();
        }
    }
    TerminatedText(const TerminatedText&) = delete;
    TerminatedText& operator=(const TerminatedText&) = delete;
    const char* c_str() const { return _text; }

private:
    char _local[64];
    std::string _long;
    const char* _text;
};

// Up to 18 decimal digits after an optional sign, the form nearly every integer value has: read
// here without strtoll, whose value it always equals (18 digits cannot overflow).
bool read_plain_int(std::string_view s, long long& out) {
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

// strtoll and strtod stop at the first character they cannot use; a value must use up the whole
// text, so a byte left over (a blank, a NUL, anything) makes it invalid. Kept apart from read_int,
// whose usual case then needs no room for a copy of the text.
[[gnu::noinline]] bool read_int_with_strtoll(std::string_view t, long long& out) {
    const TerminatedText text(t);
    const char* begin = text.c_str();
    char* end = nullptr;
    errno = 0;
    out = std::strtoll(begin, &end, 10);
    return end != begin && errno != ERANGE && end == begin + t.size();
}

}  // namespace

bool read_int(std::string_view s, long long& out) {
    const std::string_view t = unquoted(s);
    return read_plain_int(t, out) || read_int_with_strtoll(t, out);
}

bool read_double(std::string_view s, double& out) {
    const std::string_view t = unquoted(s);
    const TerminatedText text(t);
    const char* begin = text.c_str();
    char* end = nullptr;
    errno = 0;
    out = std::strtod(begin, &end);
    return end != begin && errno != ERANGE && end == begin + t.size();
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
