#include "typed_view.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <unordered_map>

#include "brace_detail.h"
#include "lexical_rules.h"
#include "number_reading.h"
#include "number_text.h"
#include "quarl/json_text.h"
#include "unquote.h"
#include "node_access.h"

namespace quarl_detail {

namespace {

// The number `token` is by the rule of the typed reads when it is not in the plain form
// scan_plain_number reads: an integer when param<long long> reads it, else a finite float written in
// decimal notation with a point or an exponent. Anything else stays text: digits out of the integer
// range would lose digits as a float, and JSON has no hexadecimal numbers. A text of digits, signs,
// points and exponents alone is a float exactly when it holds a point or an exponent (read_int takes
// neither), so one look at its characters picks the one reading to try.
bool read_unusual_number(std::string_view token, TypedNumber& number) {
    bool decimal = true;
    bool fraction = false;
    for (char c : token) {
        if (c == '.' || c == 'e' || c == 'E') {
            fraction = true;
        } else if ((c < '0' || c > '9') && c != '+' && c != '-') {
            decimal = false;
            break;
        }
    }
    number.is_integer = !(decimal && fraction);
    if (number.is_integer) {
        return read_int(token, number.integer);
    }
    return read_double(token, number.real) && std::isfinite(number.real);
}

// How the plain reading of the number at the start of a text ended.
enum class PlainStart {
    whole_text,    // the text is that number
    before_blank,  // a number, then more after a blank: no reading takes the whole text
    unusual,       // no plain number: the long way decides
};

// `stop` is where the plain number ends.
PlainStart scan_start(std::string_view text, TypedNumber& number, const char*& stop) {
    const char* end = text.data() + text.size();
    stop = scan_plain_number(text.data(), end, number);
    if (stop == nullptr || (stop != end && !is_list_blank(*stop))) {
        return PlainStart::unusual;
    }
    return stop == end ? PlainStart::whole_text : PlainStart::before_blank;
}

bool read_number(std::string_view token, TypedNumber& number) {
    const char* stop = nullptr;
    switch (scan_start(token, number, stop)) {
        case PlainStart::whole_text:
            return true;
        case PlainStart::before_blank:
            return false;
        case PlainStart::unusual:
            break;
    }
    return read_unusual_number(token, number);
}

// The blank-separated numbers of [p, end) appended to `numbers`; false when a token is not a number.
// A number in the plain form is read as the blanks are looked for; only another token is cut out
// first and read the long way.
bool read_numbers(const char* p, const char* const end, std::vector<TypedNumber>& numbers) {
    for (;;) {
        while (p != end && is_list_blank(*p)) {
            ++p;
        }
        if (p == end) {
            return true;
        }
        TypedNumber& number = numbers.emplace_back();
        const char* stop = scan_plain_number(p, end, number);
        if (stop == end) {
            return true;
        }
        if (stop == nullptr || !is_list_blank(*stop)) {
            stop = p;
            while (stop != end && !is_list_blank(*stop)) {
                ++stop;
            }
            if (!read_number(std::string_view(p, static_cast<std::size_t>(stop - p)), number)) {
                return false;
            }
            p = stop;
            continue;
        }
        p = stop + 1;  // past the blank that ends the number
    }
}

bool read_numbers(std::string_view text, std::vector<TypedNumber>& numbers) {
    return read_numbers(text.data(), text.data() + text.size(), numbers);
}

// Reads `text` (the value without outer quotes, expanded) into `value`'s kind and contents.
void read_typed(std::string_view text, TypedValue& value) {
    if (text == "true" || text == "false") {
        value.kind = TypedValue::Kind::Boolean;
        value.boolean = text == "true";
        return;
    }
    // The first number is read once, whether the value is that number or a list that starts with it.
    const char* stop = nullptr;
    const PlainStart start = scan_start(text, value.number, stop);
    if (start == PlainStart::whole_text || (start == PlainStart::unusual && read_unusual_number(text, value.number))) {
        value.kind = TypedValue::Kind::Number;
        return;
    }
    if (text.find(';') != std::string_view::npos) {
        std::size_t begin = 0;
        // Each row is read into the list's room first, so that it is made once at its size.
        std::vector<TypedNumber>& row = value.list;
        while (begin < text.size()) {
            std::size_t end = std::min(text.find(';', begin), text.size());
            row.clear();
            if (!read_numbers(text.substr(begin, end - begin), row)) {
                row.clear();
                value.rows.clear();
                return;
            }
            if (!row.empty()) {
                value.rows.emplace_back(row.begin(), row.end());
            }
            begin = end + 1;
        }
        row.clear();
        if (!value.rows.empty()) {
            value.kind = TypedValue::Kind::Rows;
        }
        return;
    }
    bool numbers = false;
    if (start == PlainStart::before_blank) {
        value.list.push_back(value.number);
        numbers = read_numbers(stop, text.data() + text.size(), value.list);
    } else {
        numbers = read_numbers(text, value.list);
    }
    if (numbers && value.list.size() > 1) {
        value.kind = TypedValue::Kind::List;
        return;
    }
    value.list.clear();
}

void append_number(std::string& out, const TypedNumber& number) {
    char buffer[kNumberRoom];
    char* end = number.is_integer ? std::to_chars(buffer, buffer + sizeof buffer, number.integer).ptr
                                  : shortest_number(buffer, number.real, true);
    out.append(buffer, end);
}

void append_numbers(std::string& out, const std::vector<TypedNumber>& numbers) {
    out += '[';
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        if (i) {
            out += ", ";
        }
        append_number(out, numbers[i]);
    }
    out += ']';
}

bool same_number(const TypedNumber& a, const TypedNumber& b) {
    return a.is_integer == b.is_integer && (a.is_integer ? a.integer == b.integer : a.real == b.real);
}

bool same_numbers(const std::vector<TypedNumber>& a, const std::vector<TypedNumber>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), same_number);
}

}  // namespace

void append_typed_json(std::string& out, const TypedValue& value) {
    switch (value.kind) {
        case TypedValue::Kind::Boolean:
            out += value.boolean ? "true" : "false";
            return;
        case TypedValue::Kind::Number:
            append_number(out, value.number);
            return;
        case TypedValue::Kind::List:
            append_numbers(out, value.list);
            return;
        case TypedValue::Kind::Rows:
            out += '[';
            for (std::size_t i = 0; i < value.rows.size(); ++i) {
                if (i) {
                    out += ", ";
                }
                append_numbers(out, value.rows[i]);
            }
            out += ']';
            return;
        case TypedValue::Kind::String:
            break;
    }
    out += quarl::json_string(value.text);
}

std::string typed_json(const TypedValue& value) {
    std::string out;
    append_typed_json(out, value);
    return out;
}

quarl::ValueKind kind_of_value(const TypedValue& value) {
    using quarl::ValueKind;
    switch (value.kind) {
        case TypedValue::Kind::Boolean:
            return ValueKind::Boolean;
        case TypedValue::Kind::Number:
            return value.number.is_integer ? ValueKind::Integer : ValueKind::Float;
        case TypedValue::Kind::List:
            return ValueKind::List;
        case TypedValue::Kind::Rows:
            return ValueKind::Rows;
        case TypedValue::Kind::String:
            break;
    }
    return ValueKind::String;
}

bool same_value(const TypedValue& a, const TypedValue& b) {
    if (a.kind != b.kind) {
        return false;
    }
    switch (a.kind) {
        case TypedValue::Kind::Boolean:
            return a.boolean == b.boolean;
        case TypedValue::Kind::Number:
            return same_number(a.number, b.number);
        case TypedValue::Kind::List:
            return same_numbers(a.list, b.list);
        case TypedValue::Kind::Rows:
            return std::equal(a.rows.begin(), a.rows.end(), b.rows.begin(), b.rows.end(), same_numbers);
        case TypedValue::Kind::String:
            break;
    }
    return a.text == b.text;
}

void read_typed_value(const quarl::Field& field, TypedValue& value, bool keep_text) {
    value.kind = TypedValue::Kind::String;
    value.list.clear();
    value.rows.clear();
    if (field.is_verbatim()) {
        value.text = quarl::Node::_raw_string(&field);
        return;
    }
    // A value without "${" is its own expansion, and a plain reference that of the field it names:
    // either is read where it stands.
    std::string_view text = unquoted(field.raw_val());
    if (text.find("${") != std::string_view::npos && !plain_reference_value(field, text, text)) {
        value.text = quarl::Node::_raw_string(&field);
        text = value.text;
        read_typed(text, value);
        return;
    }
    read_typed(text, value);
    if (keep_text || value.kind == TypedValue::Kind::String) {
        value.text.assign(text);
    }
}

TypedValue typed_value(const quarl::Field& field) {
    TypedValue value;
    read_typed_value(field, value, true);
    return value;
}

std::vector<NamedGroup> group_children(const quarl::Node& container) {
    std::vector<NamedGroup> groups;
    std::unordered_map<std::string, std::size_t> index;
    for (const quarl::Node* child : container.children()) {
        quarl::NodeType kind = NodeAccess::kind(*child);
        if (kind != quarl::NodeType::Section && kind != quarl::NodeType::Field) {
            continue;
        }
        auto [it, inserted] = index.try_emplace(child->path(), groups.size());
        if (inserted) {
            groups.push_back({child->path(), {}});
        }
        groups[it->second].nodes.push_back(child);
    }
    return groups;
}

}  // namespace quarl_detail
