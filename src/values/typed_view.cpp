#include "typed_view.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <unordered_map>

#include "number_reading.h"
#include "quarl/json.h"

namespace quarl_detail {

namespace {

// True for text in decimal floating-point notation: digits, signs, a point or an exponent, no more.
bool is_decimal_fraction(const std::string& token) {
    return token.find_first_not_of("0123456789+-.eE") == std::string::npos &&
           token.find_first_of(".eE") != std::string::npos;
}

// The number `token` is by the rule of the typed reads: an integer when param<long long> reads it, else
// a finite float written in decimal notation with a point or an exponent. Anything else stays text:
// digits out of the integer range would lose digits as a float, and JSON has no hexadecimal numbers.
std::optional<TypedNumber> number_of(const std::string& token) {
    long long integer = 0;
    if (read_int(token, integer)) {
        return TypedNumber{true, integer, 0.0};
    }
    double value = 0;
    if (is_decimal_fraction(token) && read_double(token, value) && std::isfinite(value)) {
        return TypedNumber{false, 0, value};
    }
    return std::nullopt;
}

// The numbers of `tokens`, or nothing when any token is not a number.
std::optional<std::vector<TypedNumber>> numbers_of(const std::vector<std::string>& tokens) {
    std::vector<TypedNumber> numbers;
    for (const std::string& token : tokens) {
        std::optional<TypedNumber> number = number_of(token);
        if (!number) {
            return std::nullopt;
        }
        numbers.push_back(*number);
    }
    return numbers;
}

std::string number_text(const TypedNumber& number) {
    return number.is_integer ? std::to_string(number.integer) : quarl::json_number(number.real);
}

std::string numbers_text(const std::vector<TypedNumber>& numbers) {
    std::string out = "[";
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        out += (i ? ", " : "") + number_text(numbers[i]);
    }
    return out + ']';
}

bool same_number(const TypedNumber& a, const TypedNumber& b) {
    return a.is_integer == b.is_integer && (a.is_integer ? a.integer == b.integer : a.real == b.real);
}

bool same_numbers(const std::vector<TypedNumber>& a, const std::vector<TypedNumber>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), same_number);
}

}  // namespace

std::string typed_json(const TypedValue& value) {
    switch (value.kind) {
        case TypedValue::Kind::Boolean:
            return value.boolean ? "true" : "false";
        case TypedValue::Kind::Number:
            return number_text(value.number);
        case TypedValue::Kind::List:
            return numbers_text(value.list);
        case TypedValue::Kind::Rows: {
            std::string out = "[";
            for (std::size_t i = 0; i < value.rows.size(); ++i) {
                out += (i ? ", " : "") + numbers_text(value.rows[i]);
            }
            return out + ']';
        }
        case TypedValue::Kind::String:
            break;
    }
    return quarl::json_string(value.text);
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

TypedValue typed_value(const quarl::Field& field) {
    TypedValue value;
    value.text = quarl::Node::_raw_string(&field);
    if (field.is_verbatim()) {
        return value;
    }
    if (value.text == "true" || value.text == "false") {
        value.kind = TypedValue::Kind::Boolean;
        value.boolean = value.text == "true";
        return value;
    }
    if (std::optional<TypedNumber> number = number_of(value.text)) {
        value.kind = TypedValue::Kind::Number;
        value.number = *number;
        return value;
    }
    if (value.text.find(';') != std::string::npos) {
        std::vector<std::vector<TypedNumber>> rows;
        for (const std::vector<std::string>& tokens : quarl::Node::_row_list(&field)) {
            std::optional<std::vector<TypedNumber>> row = numbers_of(tokens);
            if (!row) {
                return value;
            }
            rows.push_back(std::move(*row));
        }
        if (!rows.empty()) {
            value.kind = TypedValue::Kind::Rows;
            value.rows = std::move(rows);
        }
        return value;
    }
    std::vector<std::string> tokens = quarl::Node::_token_list(&field);
    if (tokens.size() > 1) {
        if (std::optional<std::vector<TypedNumber>> list = numbers_of(tokens)) {
            value.kind = TypedValue::Kind::List;
            value.list = std::move(*list);
        }
    }
    return value;
}

std::vector<NamedGroup> group_children(const quarl::Node& container) {
    std::vector<NamedGroup> groups;
    std::unordered_map<std::string, std::size_t> index;
    for (const quarl::Node* child : container.children()) {
        quarl::NodeType kind = child->_kind();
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
