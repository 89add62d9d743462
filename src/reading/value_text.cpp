/*
 * Turns a Value into the text that stands for it in a file, and checks names and section paths
 * before they are written. to_qel_text picks a form by the type held: strings go through
 * string_text, other scalars through element_text, and lists and rows join their elements inside
 * one pair of single quotes. Whatever form is picked, reads_back parses it as the field x and
 * compares the result with the value, so a text that reads differently is refused. Refusals are
 * thrown as Error, with the offending value described in the message.
 */
#include "quarl/value_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "lexical_rules.h"
#include "number_text.h"
#include "quarl/node.h"
#include "quarl/type_registry.h"
#include "quarl/value.h"
#include "value_read_back.h"

namespace quarl {

namespace {

using quarl_detail::is_element_char;
using quarl_detail::is_value_char;

// `text` in double quotes for a message, with control characters escaped and a long text cut short.
std::string shown(const std::string& text) {
    // The limit counts bytes of the input, not of the output, so escapes can make the result
    // longer. The dots follow the closing quote, which tells a cut text from one that itself ends
    // in dots.
    constexpr std::size_t kShownBytes = 60;
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size() && i < kShownBytes; ++i) {
        // Where char is signed, bytes from 0x80 up would be negative: they would pass the test for
        // control characters and index the digit table below its start.
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\n') {
            out += "\\n";
        } else if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c == 0x7F) {
            static const char* const hex = "0123456789abcdef";
            out += "\\x";
            // The high four bits give the first digit and the low four the second, so byte 0x1b is
            // shown as \x1b.
            out += hex[c >> 4];
            out += hex[c & 0xF];
        } else {
            out += static_cast<char>(c);
        }
    }
    out += text.size() > kShownBytes ? "\"..." : "\"";
    return out;
}

// The case numbers follow the order of the alternatives in Scalar: bool, long long, double, then
// string. Reordering them would make std::get throw here and in element_text, which switches the
// same way.
std::string describe(const Scalar& scalar) {
    switch (scalar.index()) {
        case 0:
            return std::string("the boolean ") + (std::get<bool>(scalar) ? "true" : "false");
        case 1:
            return "the integer " + std::to_string(std::get<long long>(scalar));
        case 2:
            return "the float " + float_text(std::get<double>(scalar));
        default:
            return "the string " + shown(std::get<std::string>(scalar));
    }
}

[[noreturn]] void refuse(const std::string& what, const std::string& reason) {
    throw Error("cannot write " + what + " as a value: " + reason);
}

// Tells string_text when a bare text would pass for a boolean or a number. Asking parse_double
// itself keeps this in step with how numbers are read; its exception is the answer "no".
bool reads_as_other_scalar(const std::string& text) {
    if (text == "true" || text == "false") {
        return true;
    }
    try {
        parse_double(text);
        return true;
    } catch (const Error&) {
        return false;
    }
}

// A string outside lists: the one form in which it reads back, preferring the plainest.
std::string string_text(const std::string& text) {
    // Must come first: the loop below would find an empty text plain, and text.back() further down
    // needs at least one character.
    if (text.empty()) {
        return "''";
    }
    if (text.find("${") != std::string::npos) {
        refuse(describe(text), "it holds \"${\", which would be read as an expression");
    }
    bool plain = true;
    for (char c : text) {
        plain = plain && is_value_char(c) && c != ';';
    }
    // The string 12 has only plain characters but reads as a number, so it goes on to the quoted
    // forms, while abc is returned bare.
    if (plain && !reads_as_other_scalar(text)) {
        return text;
    }
    // Single quotes hold a one-line array, so this form is taken only for a text already spaced as
    // the canonical array is.
    if (text.find_first_of("\r\n") == std::string::npos && quarl_detail::is_canonical_array_text(text)) {
        return "'" + text + "'";
    }
    // Verbatim text ends at the first triple quote, so the text must not hold one nor end with
    // the quote character.
    for (const char* quotes : {"'''", "\"\"\""}) {
        // A text that gets this far and ends with ' skips the first form, since its last character
        // would join the closing quotes; it is then tried between \"\"\" quotes.
        if (text.find(quotes) == std::string::npos && text.back() != quotes[0]) {
            return quotes + text + quotes;
        }
    }
    refuse(describe(text), "no triple quote can enclose it (it holds ''' and \"\"\", or one of them and ends with "
                           "the other quote)");
}

// A scalar as one element of a list: an element holds no blank and none of the characters that
// end or split an element.
std::string element_text(const Scalar& scalar) {
    switch (scalar.index()) {
        case 0:
            return std::get<bool>(scalar) ? "true" : "false";
        case 1:
            return std::to_string(std::get<long long>(scalar));
        case 2: {
            double value = std::get<double>(scalar);
            // Tested before any text is made, so an infinity or NaN is refused whether it stands
            // alone or in a list.
            if (!std::isfinite(value)) {
                refuse(describe(scalar), "it is not a finite number");
            }
            std::string text = float_text(value);
            try {
                // Only whether this throws matters here; the number it returns is compared later,
                // in reads_back.
                parse_double(text);
            } catch (const Error&) {
                // Numbers this close to zero read back only where the C library reports no range error.
                refuse(describe(scalar), "reading " + text + " reports a range error");
            }
            return text;
        }
        default: {
            const std::string& text = std::get<std::string>(scalar);
            if (text.empty()) {
                refuse("the empty string in a list", "an element of a list cannot be empty");
            }
            for (char c : text) {
                // \v and \f split a list when it is read, though the scanner keeps them in an element.
                if (!is_element_char(c) || c == '\v' || c == '\f') {
                    refuse(describe(scalar) + " in a list",
                           "an element of a list cannot hold a blank, a quote, '#', ';', '$' or '\\'");
                }
            }
            // Unlike string_text, this leaves a string such as 12 or true bare, because the quotes
            // around the list leave no way to quote a single element. The check still passes, as
            // each element is converted back as the type it had.
            return text;
        }
    }
}

// Puts one blank between elements and none at the ends. An empty row adds nothing, so an empty
// list is written as '', the same text string_text gives the empty string; the type is not
// recorded in the text.
void append_row(std::string& out, const Value::List& row) {
    for (std::size_t i = 0; i < row.size(); ++i) {
        if (i > 0) {
            out += ' ';
        }
        out += element_text(row[i]);
    }
}

std::string list_text(const Value::List& list) {
    std::string out = "'";
    append_row(out, list);
    out += '\'';
    return out;
}

std::string rows_text(const Value::Rows& rows) {
    std::string out = "'";
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // Checked here rather than in append_row because an empty list is not refused there, while
        // a missing row would shift the ones after it. Rows {1, 2} and {3} give '1 2; 3', and the
        // message counts rows from 1.
        if (rows[i].empty()) {
            refuse("row " + std::to_string(i + 1) + " of rows", "an empty row is dropped when rows are read");
        }
        if (i > 0) {
            out += "; ";
        }
        append_row(out, rows[i]);
    }
    out += '\'';
    return out;
}

template <class T>
bool same(const T& expected, const T& read) {
    // -0.0 equals 0.0 under ==, so the sign bit is compared as well; otherwise a lost minus sign
    // would go unnoticed.
    if constexpr (std::is_same_v<T, double>) {
        return read == expected && std::signbit(read) == std::signbit(expected);
    } else {
        return read == expected;
    }
}

// True when `token`, converted as the type of `expected` is, gives `expected`.
bool reads_as(const Scalar& expected, const std::string& token) {
    // The expected element chooses the conversion, so a list that mixes integers, floats and
    // strings is checked element by element, each as its own type.
    return std::visit(
        [&](const auto& held) {
            using T = std::decay_t<decltype(held)>;
            return same(held, TypeRegistry::convert<T>(token, nullptr));
        },
        expected);
}

bool row_reads_as(const Value::List& expected, const std::vector<std::string>& tokens) {
    // Comparing the sizes first keeps the index below in range and catches an element that was
    // split in two or dropped on reading.
    if (tokens.size() != expected.size()) {
        return false;
    }
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        if (!reads_as(expected[i], tokens[i])) {
            return false;
        }
    }
    return true;
}

// True when the field `x = <text>` reads back as `value` through the typed accessors: param<T> for
// a scalar, param_list and param_rows with each element converted as its own type.
bool reads_back(const Value& value, const std::string& text) {
    std::unique_ptr<Node> root = quarl_detail::read_back_as_field(text);
    if (root == nullptr) {
        return false;
    }
    try {
        // A root that is not null is known to hold x, so the result of find can be dereferenced.
        // The field belongs to the root, which must stay alive until the visit ends.
        const Node& field = *root->find("x");
        return std::visit(
            [&](const auto& held) {
                using T = std::decay_t<decltype(held)>;
                if constexpr (std::is_same_v<T, Value::List>) {
                    // Elements are fetched as strings, not as one common type, since a list may
                    // mix types; reads_as then converts each.
                    return row_reads_as(held, field.param_list<std::string>());
                } else if constexpr (std::is_same_v<T, Value::Rows>) {
                    std::vector<std::vector<std::string>> read = field.param_rows<std::string>();
                    if (read.size() != held.size()) {
                        return false;
                    }
                    for (std::size_t i = 0; i < read.size(); ++i) {
                        if (!row_reads_as(held[i], read[i])) {
                            return false;
                        }
                    }
                    return true;
                } else {
                    return same(held, field.param<T>());
                }
            },
            value.data());
    } catch (const Error&) {
        // An accessor or conversion that throws means the text does not read as the value, so the
        // caller refuses it with its own message.
        return false;
    }
}

std::string describe(const Value& value) {
    return std::visit(
        [](const auto& held) -> std::string {
            using T = std::decay_t<decltype(held)>;
            if constexpr (std::is_same_v<T, Value::List>) {
                return "a list of " + std::to_string(held.size()) + " elements";
            } else if constexpr (std::is_same_v<T, Value::Rows>) {
                return "rows of " + std::to_string(held.size()) + " rows";
            } else {
                // The explicit Scalar selects the overload for scalars, so the wording is the same
                // as in the messages of string_text and element_text.
                return describe(Scalar(held));
            }
        },
        value.data());
}

}  // namespace

std::string float_text(double value) {
    // The call that fills the buffer is an argument of the string constructor, so it has finished
    // before the constructor copies from the buffer.
    char buffer[quarl_detail::kNumberRoom];
    return std::string(buffer, quarl_detail::shortest_number(buffer, value, true));
}

std::string to_qel_text(const Value& value) {
    const Value::Data& data = value.data();
    std::string text;
    if (const auto* list = std::get_if<Value::List>(&data)) {
        text = list_text(*list);
    } else if (const auto* rows = std::get_if<Value::Rows>(&data)) {
        text = rows_text(*rows);
    } else if (const auto* string = std::get_if<std::string>(&data)) {
        text = string_text(*string);
    } else if (const auto* boolean = std::get_if<bool>(&data)) {
        text = element_text(*boolean);
    } else if (const auto* integer = std::get_if<long long>(&data)) {
        text = element_text(*integer);
    } else {
        // The alternatives tested above leave only double; a type added to Value::Data without a
        // branch of its own would make std::get throw here.
        text = element_text(std::get<double>(data));
    }
    // The forms above are built to read back; reading each back keeps a mistake in them from ever
    // reaching a file.
    if (!reads_back(value, text)) {
        refuse(describe(value), "its text " + shown(text) + " does not read back as it");
    }
    return text;
}

void check_name(const std::string& name) {
    auto refuse_name = [&](const std::string& reason) {
        throw Error("cannot write " + shown(name) + " as a field name: " + reason);
    };
    if (name.empty()) {
        refuse_name("it is empty");
    }
    for (char c : name) {
        // Tested ahead of is_name_char so that a path given as a name gets the message about
        // components.
        if (c == '/') {
            refuse_name("'/' separates the components of a path");
        }
        if (!quarl_detail::is_name_char(c)) {
            refuse_name("it holds " + shown(std::string(1, c)) +
                        ", and a name holds only letters, digits and _ . * < > ~ + - !");
        }
    }
    // Each character of !include is allowed in a name, so the loop lets it through and the whole
    // word has to be compared. Only the exact word is refused.
    if (name == "!include") {
        refuse_name("it would read as an include line");
    }
}

void check_section_path(const std::string& path) {
    auto refuse_path = [&](const std::string& reason) {
        throw Error("cannot write " + shown(path) + " as a section path: " + reason);
    };
    std::size_t start = 0;
    while (true) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos) {
            end = path.size();
        }
        // Runs before the test for the end of the path, so a trailing slash is caught too: for
        // "a/" the second round starts at 2, finds no slash, sets end to 2 and refuses the empty
        // component. "/a" and "a//b" fail the same way.
        if (end == start) {
            refuse_path(path.empty() ? "it is empty" : "it has an empty component");
        }
        for (std::size_t i = start; i < end; ++i) {
            if (!quarl_detail::is_header_char(path[i])) {
                refuse_path("it holds " + shown(std::string(1, path[i])) +
                            ", and a section path holds no blank, line feed, carriage return, '[' or ']'");
            }
        }
        if (end == path.size()) {
            return;
        }
        start = end + 1;
    }
}

}  // namespace quarl

