#include "quarl/value.h"

#include <cerrno>
#include <cstdlib>

#include "detail/number_reading.h"
#include "unquote.h"

namespace quarl_detail {

std::string unquote(const std::string& s) {
    if (s.size() >= 2 && (s.front() == '"' || s.front() == '\'') && s.back() == s.front()) {
        return s.substr(1, s.size() - 2);
    }
    return s;
}

// strtoll and strtod stop at the first character they cannot use; a value must use up the whole
// text, so a byte left over (a blank, a NUL, anything) makes it invalid.
bool read_int(const std::string& s, long long& out) {
    const std::string t = unquote(s);
    const char* begin = t.c_str();
    char* end = nullptr;
    errno = 0;
    out = std::strtoll(begin, &end, 10);
    return end != begin && errno != ERANGE && end == begin + t.size();
}

bool read_double(const std::string& s, double& out) {
    const std::string t = unquote(s);
    const char* begin = t.c_str();
    char* end = nullptr;
    errno = 0;
    out = std::strtod(begin, &end);
    return end != begin && errno != ERANGE && end == begin + t.size();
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
