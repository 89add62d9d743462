// The character classes and number shapes of the scanner (scanner.l), for code that writes QEL text
// and must know how the scanner will read it back.
#pragma once

#include <cstddef>
#include <string_view>

namespace quarl_detail {

// The classes of the bytes, as the scanner's definitions NAME_CHAR, VALUE_CHAR and ELEM_CHAR (in
// scanner.l) draw them. The direct reader scans by this table; a test holds it and the scanner equal
// over all 256 bytes.
enum : unsigned char {
    kNameChar = 1,   // a byte of an identifier (NAME_CHAR)
    kValueStop = 2,  // a byte that ends an unquoted value (not VALUE_CHAR)
    kArrayStop = 4,  // inside an array: neither an element byte (ELEM_CHAR) nor a blank on the same line
};

// The bytes that end an unquoted value, and those that stop the run of elements and blanks in an
// array. Any other byte (NUL included) belongs to the value or element.
inline constexpr char kValueStops[] = {' ', '\t', '\r', '\n', '"', '#', '$', '\'', '\\', '['};
inline constexpr char kArrayStops[] = {'\n', '"', '#', '$', '\'', '\\', ';'};
// The bytes of an identifier besides letters and digits.
inline constexpr char kNameExtras[] = {'_', '.', '/', '*', '<', '>', '~', '+', '-', '!'};

struct CharClassTable {
    unsigned char of[256];
};

constexpr CharClassTable make_char_classes() {
    CharClassTable table{};
    for (char c : kValueStops) {
        table.of[static_cast<unsigned char>(c)] |= kValueStop;
    }
    for (char c : kArrayStops) {
        table.of[static_cast<unsigned char>(c)] |= kArrayStop;
    }
    for (char c : kNameExtras) {
        table.of[static_cast<unsigned char>(c)] |= kNameChar;
    }
    for (int c = 0; c < 256; ++c) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
            table.of[c] |= kNameChar;
        }
    }
    return table;
}

inline constexpr CharClassTable kCharClasses = make_char_classes();

inline bool has_class(char c, unsigned char kind) { return (kCharClasses.of[static_cast<unsigned char>(c)] & kind) != 0; }

// The blanks that separate the elements of a quoted array.
inline bool is_array_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The blanks that separate the tokens of a list or a row read by the typed reads: those of isspace in
// the C locale.
inline bool is_list_blank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The blanks of a line's layout: spaces, tabs, and the carriage return of a line that ends in CR LF.
inline bool is_layout_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }
// `text` without the layout blanks at its end.
inline std::string_view trim_layout_end(std::string_view text) {
    while (!text.empty() && is_layout_blank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}
// `text` without the layout blanks at its start.
inline std::string_view trim_layout_start(std::string_view text) {
    while (!text.empty() && is_layout_blank(text.front())) {
        text.remove_prefix(1);
    }
    return text;
}

// NAME_CHAR: a character of a field name.
inline bool is_name_char(char c) { return has_class(c, kNameChar); }

// VALUE_CHAR: a character of an unquoted value outside expressions.
inline bool is_value_char(char c) { return !has_class(c, kValueStop); }

// ELEM_CHAR: a character of an element of a quoted array outside expressions.
inline bool is_element_char(char c) { return !has_class(c, kArrayStop) && !is_array_blank(c); }

// A character of a section header path.
inline bool is_header_char(char c) { return !(c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '[' || c == ']'); }

// A UTF-8 byte-order mark at the start of a text is not part of the language: reading skips it and
// counts positions as if it were not there.
inline constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
// The length of the byte-order mark that `text` starts with: 0 when it starts with none.
inline std::size_t byte_order_mark_size(std::string_view text) {
    return text.substr(0, kByteOrderMark.size()) == kByteOrderMark ? kByteOrderMark.size() : 0;
}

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
