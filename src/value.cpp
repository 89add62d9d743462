#include "quarl/value.h"

#include <cerrno>
#include <cstdlib>

#include "unquote.h"

namespace quarl_detail {

std::string unquote(const std::string& s) {
    if (s.size() >= 2 && (s.front() == '"' || s.front() == '\'') && s.back() == s.front()) {
        return s.substr(1, s.size() - 2);
    }
    return s;
}

}  // namespace quarl_detail

namespace quarl {

bool parse_bool(const std::string& s, const Node* ctx) {
    const std::string t = quarl_detail::unquote(s);
    if (t == "true") {
        return true;
    }
    if (t == "false") {
        return false;
    }
    throw Error("'" + s + "' is not a boolean value (expected 'true' or 'false')", ctx);
}

// strtoll and strtod stop at the first character they cannot use; a value must use up the whole
// text, so a byte left over (a blank, a NUL, anything) makes it invalid.

long long parse_int(const std::string& s, const Node* ctx) {
    const std::string t = quarl_detail::unquote(s);
    const char* begin = t.c_str();
    char* end = nullptr;
    errno = 0;
    const long long value = std::strtoll(begin, &end, 10);
    if (end == begin || errno == ERANGE || end != begin + t.size()) {
        throw Error("'" + s + "' is not a valid integer", ctx);
    }
    return value;
}

double parse_double(const std::string& s, const Node* ctx) {
    const std::string t = quarl_detail::unquote(s);
    const char* begin = t.c_str();
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod(begin, &end);
    if (end == begin || errno == ERANGE || end != begin + t.size()) {
        throw Error("'" + s + "' is not a valid number", ctx);
    }
    return value;
}

float parse_float(const std::string& s, const Node* ctx) { return static_cast<float>(parse_double(s, ctx)); }

}  // namespace quarl
