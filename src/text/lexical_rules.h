// The character classes and number shapes of the scanner (scanner.l), for code that writes QEL text
// and must know how the scanner will read it back.
#pragma once

#include <cstddef>
#include <string_view>

namespace quarl_detail {

// NAME_CHAR: a character of a field name.
inline bool is_name_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
           c == '/' || c == '*' || c == '<' || c == '>' || c == '~' || c == '+' || c == '-' || c == '!';
}

// VALUE_CHAR: a character of an unquoted value outside expressions.
inline bool is_value_char(char c) {
    return !(c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '"' || c == '#' || c == '$' || c == '\'' ||
             c == '[' || c == '\\');
}

// ELEM_CHAR: a character of an element of a quoted array outside expressions.
inline bool is_element_char(char c) { return (is_value_char(c) || c == '[') && c != ';'; }

// A character of a section header path.
inline bool is_header_char(char c) { return !(c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '[' || c == ']'); }

// The blanks that separate the elements of a quoted array.
inline bool is_array_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// A UTF-8 byte-order mark at the start of a text is not part of the language: reading skips it and
// counts positions as if it were not there.
inline constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
inline bool starts_with_byte_order_mark(std::string_view text) { return text.substr(0, 3) == kByteOrderMark; }

// True when the whole of [p, end) is an integer or floating-point number (INTEGER or FLOAT), which the
// scanner then takes for a number rather than for the start of an unquoted string.
inline bool is_number_text(const char* p, const char* end) {
    auto digits = [&p, end] {
        const char* start = p;
        while (p < end && *p >= '0' && *p <= '9') {
            ++p;
        }
        return p > start;
    };
    if (p < end && (*p == '+' || *p == '-')) {
        ++p;
    }
    bool integral = digits();
    if (p < end && *p == '.') {
        ++p;
        if (!digits() && !integral) {
            return false;
        }
    } else if (!integral) {
        return false;
    }
    if (p < end && (*p == 'e' || *p == 'E')) {
        ++p;
        if (p < end && (*p == '+' || *p == '-')) {
            ++p;
        }
        if (!digits()) {
            return false;
        }
    }
    return p == end;
}

// The length of the expression "${...}" that starts `text`, as the scanner's expression modes take
// it (a '$' always takes the next character with it), or 0 when it is not closed.
std::size_t expression_length(std::string_view text);

// True when the quoted array '<content>' reads back as exactly '<content>': elements and
// expressions in rows that neither start nor end with a blank, rows joined by "; ", no empty row.
bool is_canonical_array_text(std::string_view content);

}  // namespace quarl_detail
