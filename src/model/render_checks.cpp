#include "render_checks.h"

#include "lexical_rules.h"

namespace quarl_detail {

namespace {

// Why `c` cannot stand in a plain value outside expressions.
std::string_view plain_character_fault(char c) {
    switch (c) {
        case '\n':
            return "a line feed in a plain value";
        case '\r':
            return "a carriage return in a plain value";
        case ' ':
        case '\t':
            return "a blank outside quotes";
        case '#':
            return "'#' outside quotes";
        case '\'':
        case '"':
            return "unbalanced quotes";
        case '$':
            return "a '$' that does not open a closed \"${...}\"";
        default:
            return "a '[' or '\\' outside quotes";
    }
}

std::string_view plain_value_fault(std::string_view raw) {
    std::size_t i = 0;
    while (i < raw.size()) {
        if (raw[i] == '$' && i + 1 < raw.size() && raw[i + 1] == '{') {
            std::size_t length = expression_length(raw.substr(i));
            if (length == 0) {
                return "an unclosed \"${\"";
            }
            // The number a plain value starts with is read as a value of its own when an expression
            // follows it directly ("1${n}"): the scanner takes a number before a longer plain value.
            if (i > 0 && is_number_text(raw.data(), raw.data() + i)) {
                return "a number directly before \"${\"";
            }
            i += length;
        } else if (is_value_char(raw[i])) {
            ++i;
        } else {
            return plain_character_fault(raw[i]);
        }
    }
    return {};
}

// The content of a quoted array: rows of elements and expressions separated by ';', no row empty
// (the empty array '' aside).
std::string_view array_content_fault(std::string_view content, char quote) {
    if (content.empty()) {
        return {};
    }
    bool row_has_element = false;
    std::size_t i = 0;
    while (i < content.size()) {
        char c = content[i];
        if (c == '$' && i + 1 < content.size() && content[i + 1] == '{') {
            std::size_t length = expression_length(content.substr(i));
            if (length == 0) {
                return "an unclosed \"${\"";
            }
            i += length;
            row_has_element = true;
        } else if (c == ';') {
            if (!row_has_element) {
                return "an empty row in a quoted array";
            }
            row_has_element = false;
            ++i;
        } else if (is_array_blank(c)) {
            ++i;
        } else if (c == quote) {
            return "unbalanced quotes";
        } else if (is_element_char(c)) {
            row_has_element = true;
            ++i;
        } else if (c == '#') {
            return "'#' inside a quoted array";
        } else {
            return "a quote of the other kind, '$' or '\\' inside a quoted array";
        }
    }
    return row_has_element ? std::string_view{} : std::string_view{"an empty row in a quoted array"};
}

// A name that holds a slash is a path: it reads back as the sections its components name, so no
// component may be empty (a name of slashes alone reads back as itself).
bool has_empty_component(std::string_view name) {
    if (name.find_first_not_of('/') == std::string_view::npos) {
        return false;
    }
    return name.front() == '/' || name.back() == '/' || name.find("//") != std::string_view::npos;
}

// A field name or section path: `allowed` characters only, and no empty path component.
std::string_view path_name_fault(std::string_view name, bool (*allowed)(char), std::string_view other_character) {
    if (name.empty()) {
        return "an empty name";
    }
    for (char c : name) {
        if (!allowed(c)) {
            return other_character;
        }
    }
    return has_empty_component(name) ? std::string_view("a path with an empty component") : std::string_view();
}

}  // namespace

std::string_view field_name_fault(std::string_view name) {
    return path_name_fault(name, is_name_char,
                           "a name holding characters other than letters, digits and _ . / * < > ~ + - !");
}

std::string_view section_name_fault(std::string_view name) {
    if (name.empty()) {
        return "an empty name (\"[]\" ends a section)";
    }
    return path_name_fault(name, is_header_char, "a name holding a blank, a line break, '[' or ']'");
}

std::string_view raw_value_fault(std::string_view raw) {
    if (raw.empty()) {
        return "an empty value";
    }
    char first = raw.front();
    if (first != '\'' && first != '"') {
        return plain_value_fault(raw);
    }
    if (raw.size() < 2 || raw.back() != first) {
        return "unbalanced quotes";
    }
    return array_content_fault(raw.substr(1, raw.size() - 2), first);
}

std::string_view verbatim_fault(std::string_view text, char quote) {
    if (quote != '\'' && quote != '"') {
        return "a quote character other than ' or \"";
    }
    const char triple[] = {quote, quote, quote};
    if (text.find(std::string_view(triple, 3)) != std::string_view::npos) {
        return "a verbatim value holding its own triple quote";
    }
    if (!text.empty() && text.back() == quote) {
        return "a verbatim value ending with its own quote character";
    }
    return {};
}

std::string_view comment_fault(std::string_view text) {
    if (text.empty() || text.front() != '#') {
        return "a comment that does not start with '#'";
    }
    if (text.find('\n') != std::string_view::npos) {
        return "a line feed in a comment";
    }
    return {};
}

std::string_view indent_fault(std::string_view indent_text) {
    for (char c : indent_text) {
        if (c != ' ' && c != '\t') {
            return "an indent text other than blanks and tabs";
        }
    }
    return {};
}

}  // namespace quarl_detail
