// The value text an edit writes, keeping the old value's kind and look.
#include "quarl/value_kind.h"

#include <algorithm>
#include <charconv>
#include <memory>
#include <optional>
#include <vector>

#include "number_reading.h"
#include "typed_view.h"
#include "value_read_back.h"
#include "quarl/node.h"
#include "quarl/value_text.h"

namespace quarl {

namespace {

using quarl_detail::TypedValue;

// An integer may stand for a float, and one number for a list of one.
bool keeps_kind(ValueKind old_kind, ValueKind new_kind) {
    return old_kind == new_kind || (old_kind == ValueKind::Float && new_kind == ValueKind::Integer) ||
           (old_kind == ValueKind::List && (new_kind == ValueKind::Integer || new_kind == ValueKind::Float));
}

// How a float is written: in fixed or exponent notation, with how many digits after the point, and
// the exponent's letter, sign and width.
struct NumberStyle {
    bool exponent = false;
    std::size_t decimals = 0;
    char letter = 'e';
    bool plus = false;
    std::size_t exponent_digits = 1;
};

std::optional<NumberStyle> style_of(std::string_view token) {
    double value = 0;
    long long integer = 0;
    if (quarl_detail::read_int(token, integer) || !quarl_detail::read_double(token, value)) {
        return std::nullopt;
    }
    NumberStyle style;
    std::size_t mark = token.find_first_of("eE");
    std::string_view mantissa = token.substr(0, mark);
    std::size_t point = mantissa.find('.');
    style.decimals = point == std::string_view::npos ? 0 : mantissa.size() - point - 1;
    if (mark != std::string_view::npos) {
        style.exponent = true;
        style.letter = token[mark];
        std::string_view exponent = token.substr(mark + 1);
        style.plus = !exponent.empty() && exponent[0] == '+';
        style.exponent_digits = exponent.size() - (!exponent.empty() && (exponent[0] == '+' || exponent[0] == '-'));
    } else {
        style.decimals = std::max<std::size_t>(style.decimals, 1);
    }
    return style;
}

// `value` in `style`, or the shortest float text when the style does not write it exactly or would
// take more than twice its length.
std::string styled_float(double value, const NumberStyle& style) {
    const std::string shortest = float_text(value);
    char buffer[400];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value,
                                style.exponent ? std::chars_format::scientific : std::chars_format::fixed);
    if (result.ec != std::errc()) {
        return shortest;
    }
    std::string digits(buffer, result.ptr);
    std::size_t mark = digits.find('e');
    std::string mantissa = digits.substr(0, mark);
    std::size_t point = mantissa.find('.');
    std::size_t decimals = point == std::string::npos ? 0 : mantissa.size() - point - 1;
    if (decimals < style.decimals) {
        mantissa += point == std::string::npos ? "." : "";
        mantissa.append(style.decimals - decimals, '0');
    }
    std::string text = mantissa;
    if (mark != std::string::npos) {
        int exponent = std::stoi(digits.substr(mark + 1));
        std::string magnitude = std::to_string(exponent < 0 ? -exponent : exponent);
        if (magnitude.size() < style.exponent_digits) {
            magnitude.insert(0, style.exponent_digits - magnitude.size(), '0');
        }
        text += style.letter;
        text += exponent < 0 ? "-" : style.plus ? "+" : "";
        text += magnitude;
    }
    double read = 0;
    if (text.size() > 2 * shortest.size() || !quarl_detail::read_double(text, read) || read != value) {
        return shortest;
    }
    return text;
}

// Numbers of `rows` that stand where the old value had a float are written in that float's style.
void restyle(std::vector<std::vector<std::string>>& rows, const std::vector<std::vector<std::string>>& old_rows) {
    if (old_rows.empty()) {
        return;
    }
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const std::vector<std::string>& old_row = old_rows[std::min(r, old_rows.size() - 1)];
        for (std::size_t i = 0; i < rows[r].size() && !old_row.empty(); ++i) {
            std::optional<NumberStyle> style = style_of(old_row[std::min(i, old_row.size() - 1)]);
            double value = 0;
            if (style && quarl_detail::read_double(rows[r][i], value)) {
                rows[r][i] = styled_float(value, *style);
            }
        }
    }
}

// One row of a value as written: its tokens and where they stand on their lines.
struct WrittenRow {
    std::string lead;  // from the ';' (or the opening quote) to the first token
    std::vector<std::string> gaps;
    std::string trail;  // from the last token to the ';' (or the closing quote)
    std::vector<std::size_t> starts;
    std::vector<std::size_t> ends;
};

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

std::vector<WrittenRow> written_rows(std::string_view inner, std::size_t column) {
    std::vector<WrittenRow> rows(1);
    std::size_t i = 0;
    std::size_t at = column;
    auto advance = [&](std::string& into) {
        into += inner[i];
        at = inner[i] == '\n' ? 0 : at + 1;
        ++i;
    };
    while (i <= inner.size()) {
        WrittenRow& row = rows.back();
        std::string blanks;
        while (i < inner.size() && is_blank(inner[i])) {
            advance(blanks);
        }
        if (i == inner.size() || inner[i] == ';') {
            (row.starts.empty() ? row.lead : row.trail) = blanks;
            if (i == inner.size()) {
                break;
            }
            ++i;
            ++at;
            rows.emplace_back();
            continue;
        }
        if (row.starts.empty()) {
            row.lead = blanks;
        } else {
            row.gaps.push_back(blanks);
        }
        row.starts.push_back(at);
        std::string token;
        while (i < inner.size() && !is_blank(inner[i]) && inner[i] != ';') {
            advance(token);
        }
        row.ends.push_back(at);
    }
    return rows;
}

// `rows` laid out as the old rows `written` (the old value as written, starting at `column` of its
// line) were: each row where the old one stood, and columns that were aligned aligned again. Empty
// when the old value is not over several lines or the shapes differ.
std::string laid_out_rows(std::string_view written, std::size_t column, const std::vector<std::vector<std::string>>& rows) {
    if (written.size() < 2 || (written[0] != '\'' && written[0] != '"') || written.back() != written[0] ||
        written.find('\n') == std::string_view::npos) {
        return {};
    }
    std::vector<WrittenRow> old_rows = written_rows(written.substr(1, written.size() - 2), column + 1);
    if (old_rows.size() != rows.size()) {
        return {};
    }
    std::size_t width = rows[0].size();
    for (std::size_t r = 0; r < rows.size(); ++r) {
        if (old_rows[r].starts.size() != rows[r].size() || rows[r].size() != width) {
            return {};
        }
    }
    // A column is aligned when its tokens start (left) or end (right) at one place on every line.
    std::vector<char> align(width, 0);
    bool aligned = rows.size() > 1;
    for (std::size_t j = 0; j < width && aligned; ++j) {
        bool left = true;
        bool right = true;
        for (const WrittenRow& row : old_rows) {
            left = left && row.starts[j] == old_rows[0].starts[j];
            right = right && row.ends[j] == old_rows[0].ends[j];
        }
        align[j] = left ? 'l' : right ? 'r' : 0;
        aligned = align[j] != 0;
    }
    std::vector<std::size_t> new_width(width, 0);
    std::vector<std::size_t> old_width(width, 0);
    for (std::size_t r = 0; r < rows.size(); ++r) {
        for (std::size_t j = 0; j < width; ++j) {
            new_width[j] = std::max(new_width[j], rows[r][j].size());
            old_width[j] = std::max(old_width[j], old_rows[r].ends[j] - old_rows[r].starts[j]);
        }
    }
    auto old_cell_start = [&](std::size_t j) {
        return align[j] == 'l' ? old_rows[0].starts[j] : old_rows[0].ends[j] - old_width[j];
    };
    std::string out(1, written[0]);
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const WrittenRow& old = old_rows[r];
        out += r ? ";" : "";
        std::string lead = old.lead;
        if (aligned) {
            std::size_t padding = std::min(old.starts[0] - old_cell_start(0), lead.size());
            while (padding > 0 && !lead.empty() && lead.back() == ' ') {
                lead.pop_back();
                --padding;
            }
        }
        out += lead;
        for (std::size_t j = 0; j < width; ++j) {
            const std::string& token = rows[r][j];
            if (!aligned) {
                out += j ? old.gaps[j - 1] : "";
                out += token;
                continue;
            }
            if (j > 0) {
                std::size_t gap = old_cell_start(j) - (old_cell_start(j - 1) + old_width[j - 1]);
                out.append(std::max<std::size_t>(gap, 1), ' ');
            }
            std::size_t pad = new_width[j] - token.size();
            out.append(align[j] == 'r' ? pad : 0, ' ');
            out += token;
            out.append(align[j] == 'l' && j + 1 < width ? pad : 0, ' ');
        }
        out += old.trail;
    }
    return out + written[0];
}

// `value` with every number a float, to compare values whose integers may have become floats.
TypedValue as_reals(TypedValue value) {
    auto real = [](quarl_detail::TypedNumber& number) {
        if (number.is_integer) {
            number = {false, 0, static_cast<double>(number.integer)};
        }
    };
    real(value.number);
    std::for_each(value.list.begin(), value.list.end(), real);
    for (std::vector<quarl_detail::TypedNumber>& row : value.rows) {
        std::for_each(row.begin(), row.end(), real);
    }
    return value;
}

std::string joined_rows(const std::vector<std::vector<std::string>>& rows) {
    std::string out = "'";
    for (std::size_t r = 0; r < rows.size(); ++r) {
        out += r ? "; " : "";
        for (std::size_t i = 0; i < rows[r].size(); ++i) {
            out += (i ? " " : "") + rows[r][i];
        }
    }
    return out + "'";
}

}  // namespace

std::string kind_kept_text(const Field& field, const std::string& path, std::string_view written, std::size_t column,
                           const std::string& new_text, bool retype) {
    std::unique_ptr<Node> new_root = quarl_detail::read_back_as_field(new_text);
    if (retype || !new_root || new_text.find("${") != std::string::npos) {
        return new_text;
    }
    const auto& new_field = static_cast<const Field&>(*new_root->find("x"));
    TypedValue old_value;
    try {
        old_value = quarl_detail::typed_value(field);
    } catch (const Error&) {
        return new_text;
    }
    const TypedValue new_value = quarl_detail::typed_value(new_field);
    const ValueKind old_kind = quarl_detail::kind_of_value(old_value);
    const ValueKind new_kind = quarl_detail::kind_of_value(new_value);
    if (!keeps_kind(old_kind, new_kind)) {
        throw Error("'" + path + "' holds " + kind_name(old_kind) + " and '" + new_value.text + "' is " +
                        kind_name(new_kind) + ": a value keeps its kind unless it is retyped",
                    &field);
    }
    if (old_kind != ValueKind::Float && old_kind != ValueKind::List && old_kind != ValueKind::Rows) {
        return new_text;
    }
    std::vector<std::vector<std::string>> rows = Node::_row_list(&new_field);
    restyle(rows, Node::_row_list(&field));
    std::string text;
    if (new_kind == ValueKind::Rows) {
        text = laid_out_rows(written, column, rows);
    }
    if (text.empty()) {
        text = new_kind == ValueKind::Integer || new_kind == ValueKind::Float ? rows[0][0] : joined_rows(rows);
    }
    // What is written must read as what was asked, and the integer of a float field as that float.
    std::unique_ptr<Node> written_root = quarl_detail::read_back_as_field(text);
    if (!written_root) {
        return new_text;
    }
    TypedValue read = quarl_detail::typed_value(static_cast<const Field&>(*written_root->find("x")));
    return quarl_detail::same_value(as_reals(read), as_reals(new_value)) ? text : new_text;
}

}  // namespace quarl
