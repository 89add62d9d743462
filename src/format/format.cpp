// The formatter writes each item of the file anew from its parts (indentation from its depth, then
// name, operator, value and comment as written), one item a line, and then reads the result back to
// prove it says what the original said.
#include "quarl/format.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <vector>

#include "lexical_rules.h"
#include "same_meaning.h"
#include "source_reading.h"
#include "quarl/parse.h"

namespace quarl {

using quarl_detail::FileReading;
using quarl_detail::trim_layout_end;
using quarl_detail::trim_layout_start;

namespace {

// Columns a text takes on screen, counting code points (continuation bytes of UTF-8 take none).
std::size_t columns(std::string_view text) {
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

bool is_triple_quoted(std::string_view value) {
    return value.size() >= 3 && (value[0] == '\'' || value[0] == '"') && value[1] == value[0] && value[2] == value[0];
}

// A quoted value over several lines whose line feeds all stand outside "${...}": its rows can be
// moved without touching what an expression reads.
bool has_movable_rows(std::string_view value) {
    if (value.empty() || (value[0] != '\'' && value[0] != '"') || is_triple_quoted(value) ||
        value.find('\n') == std::string_view::npos) {
        return false;
    }
    int braces = 0;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '$' && i + 1 < value.size() && value[i + 1] == '{') {
            ++braces;
            ++i;
        } else if (value[i] == '}' && braces > 0) {
            --braces;
        } else if (value[i] == '\n' && braces > 0) {
            return false;
        }
    }
    return true;
}

// The comment lines that turn formatting off and on again for the lines between them.
enum class Switch { None, Off, On };

class Formatter {
public:
    Formatter(const std::string& text, const std::vector<SyntaxItem>& items, const FormatOptions& options)
        : _text(text), _items(items), _options(options), _line_end(line_end_of(text, items)) {}

    std::string run() {
        check_size();
        _out.append(_text, 0, quarl_detail::byte_order_mark_size(_text));
        const std::vector<bool> as_written = left_as_written();
        const std::vector<Alignment> alignments = _options.align ? align_runs(as_written) : std::vector<Alignment>();
        bool wrote_item = false;
        bool blank_pending = false;
        for (std::size_t i = 0; i < _items.size(); ++i) {
            const SyntaxItem& item = _items[i];
            if (as_written[i]) {
                _out += part(item.span);
                blank_pending = false;
                wrote_item = true;
                continue;
            }
            if (item.kind == ItemKind::Blank) {
                blank_pending = wrote_item;
                continue;
            }
            if (blank_pending) {
                _out += _line_end;
                blank_pending = false;
            }
            write_item(item, _options.align ? alignments[i] : Alignment{});
            _out += _line_end;
            wrote_item = true;
        }
        return std::move(_out);
    }

private:
    Switch switch_of(const SyntaxItem& item) const {
        if (item.kind != ItemKind::Comment) {
            return Switch::None;
        }
        std::string_view words = trim_layout_start(trim_layout_end(part(item.comment)).substr(1));
        return words == "quarl: fmt off" ? Switch::Off : words == "quarl: fmt on" ? Switch::On : Switch::None;
    }

    // Which items stand between a "fmt off" comment line and the next "fmt on" one, to be copied as
    // they are.
    std::vector<bool> left_as_written() const {
        std::vector<bool> out(_items.size(), false);
        bool off = false;
        for (std::size_t i = 0; i < _items.size(); ++i) {
            const Switch turn = switch_of(_items[i]);
            if (turn == Switch::On) {
                off = false;
            }
            out[i] = off;
            if (turn == Switch::Off) {
                off = true;
            }
        }
        return out;
    }

    // Where a field's operator ends and its comment begins, in columns after its indentation; zero
    // for one blank around the operator and before the comment.
    struct Alignment {
        std::size_t operator_end = 0;
        std::size_t comment_at = 0;
    };

    static std::string_view line_end_of(const std::string& text, const std::vector<SyntaxItem>& items) {
        // Lines may end in a carriage return alone (as old Mac files have them): the reader takes it as
        // a line break, so the file keeps it.
        if (text.find('\n') == std::string::npos && text.find('\r') != std::string::npos) {
            return "\r";
        }
        for (const SyntaxItem& item : items) {
            Span line_end = quarl_detail::item_line_end(text, item);
            if (!line_end.empty()) {
                return std::string_view(text).substr(line_end.begin, line_end.size());
            }
        }
        return "\n";
    }

    std::string_view part(Span span) const { return std::string_view(_text).substr(span.begin, span.size()); }

    std::size_t head_columns(const SyntaxItem& field) const { return columns(part(field.name)) + part(op_of(field)).size(); }

    Span op_of(const SyntaxItem& field) const { return quarl_detail::item_op(_text, field); }

    bool single_line(const SyntaxItem& field) const { return part(field.value).find('\n') == std::string_view::npos; }

    // Runs of consecutive fields in one block (comment lines between them do not break a run; blank
    // lines, headers, section ends and include lines do), each lined up on its widest member.
    // A block left as written, and the comment lines around it, end a run.
    std::vector<Alignment> align_runs(const std::vector<bool>& as_written) const {
        std::vector<Alignment> alignments(_items.size());
        std::size_t i = 0;
        while (i < _items.size()) {
            if (_items[i].kind != ItemKind::Field || as_written[i]) {
                ++i;
                continue;
            }
            std::size_t end = i;
            std::size_t operator_end = 0;
            for (; end < _items.size(); ++end) {
                const SyntaxItem& item = _items[end];
                const bool same_block = item.block == _items[i].block && !as_written[end];
                if (item.kind == ItemKind::Field && same_block) {
                    operator_end = std::max(operator_end, head_columns(item) + 1);
                } else if (item.kind != ItemKind::Comment || !same_block || switch_of(item) != Switch::None) {
                    break;
                }
            }
            std::size_t comment_at = 0;
            for (std::size_t k = i; k < end; ++k) {
                const SyntaxItem& item = _items[k];
                if (item.kind == ItemKind::Field && !item.comment.empty() && single_line(item)) {
                    comment_at = std::max(comment_at, operator_end + 1 + columns(part(item.value)) + 1);
                }
            }
            for (std::size_t k = i; k < end; ++k) {
                alignments[k] = {operator_end, comment_at};
            }
            i = end;
        }
        return alignments;
    }

    void indent(int depth) {
        if (_options.indent_text.empty()) {
            return;
        }
        for (int level = 0; level < depth; ++level) {
            _out += _options.indent_text;
        }
    }

    // Deep nesting makes the indentation grow with the square of the depth: a text that would
    // outgrow what quarl reads is refused before any of it is written.
    void check_size() const {
        std::size_t size = _text.size();
        for (const SyntaxItem& item : _items) {
            size += static_cast<std::size_t>(item.depth) * _options.indent_text.size();
            if (size > kMaxTextSize) {
                throw Error("the formatted text would be longer than the longest text quarl reads (" +
                            std::to_string(kMaxTextSize) + " bytes)");
            }
        }
    }

    void pad_to(std::size_t line_start, std::size_t column) {
        std::size_t at = columns(std::string_view(_out).substr(line_start));
        _out.append(column > at ? column - at : 1, ' ');
    }

    void write_comment(const SyntaxItem& item, std::size_t line_start, std::size_t column) {
        if (item.comment.empty()) {
            return;
        }
        pad_to(line_start, column);
        _out += trim_layout_end(part(item.comment));
    }

    void write_item(const SyntaxItem& item, const Alignment& alignment) {
        indent(item.depth);
        const std::size_t line_start = _out.size();
        switch (item.kind) {
            case ItemKind::Field:
                write_field(item, alignment);
                return;
            case ItemKind::Comment:
                _out += trim_layout_end(part(item.comment));
                return;
            case ItemKind::SectionHeader:
                _out += '[';
                _out += part(item.name);
                _out += ']';
                break;
            case ItemKind::SectionEnd:
                _out += "[]";
                break;
            case ItemKind::Include:
                _out += "!include ";
                _out += part(item.name);
                break;
            case ItemKind::Blank:
            case ItemKind::Broken:
                // A text with broken items never reaches the formatter; write it as it stands.
                _out += trim_layout_end(part({item.span.begin, quarl_detail::item_line_end(_text, item).begin}));
                return;
        }
        write_comment(item, line_start, 0);
    }

    // With keep_alignment, the blanks written between two parts of a field where they are more than
    // one space; otherwise (or for none, or a single space) one space.
    void write_gap(std::size_t from, std::size_t to) {
        const std::string_view gap = part({from, to});
        const bool kept = _options.keep_alignment && !_options.align && !gap.empty() && gap != " " &&
                          gap.find_first_not_of(" \t") == std::string_view::npos;
        _out += kept ? gap : std::string_view(" ");
    }

    void write_field(const SyntaxItem& item, const Alignment& alignment) {
        const std::size_t line_start = _out.size();
        const Span op = op_of(item);
        _out += part(item.name);
        if (alignment.operator_end > 0) {
            pad_to(line_start, alignment.operator_end - std::min(alignment.operator_end, op.size()));
        } else {
            write_gap(item.name.end, op.begin);
        }
        _out += part(op);
        const std::string_view value = part(item.value);
        if (value.empty()) {
            write_trailing_comment(item, item.name.end, line_start, 0);
            return;
        }
        write_gap(op.end, item.value.begin);
        if (has_movable_rows(value)) {
            write_rows(item, value, line_start);
            write_trailing_comment(item, item.value.end, line_start, 0);
            return;
        }
        _out += value;
        write_trailing_comment(item, item.value.end, line_start, single_line(item) ? alignment.comment_at : 0);
    }

    // A field's comment, at `column` when aligned, else after the blanks that follow `after` as
    // write_gap writes them.
    void write_trailing_comment(const SyntaxItem& item, std::size_t after, std::size_t line_start, std::size_t column) {
        if (item.comment.empty() || column > 0 || !_options.keep_alignment || _options.align) {
            write_comment(item, line_start, column);
            return;
        }
        write_gap(std::max<std::size_t>(after, op_of(item).end), item.comment.begin);
        _out += trim_layout_end(part(item.comment));
    }

    // The rows of a quoted value one a line: the second and later rows start under the first, a
    // closing quote alone on its line under the opening one, and no row keeps blanks at its ends.
    void write_rows(const SyntaxItem& item, std::string_view value, std::size_t line_start) {
        const std::size_t quote_column = columns(std::string_view(_out).substr(line_start));
        std::size_t feed = value.find('\n');
        std::string_view first = trim_layout_end(value.substr(0, feed));
        const std::size_t first_row_column =
            quote_column + 1 + (first.size() > 1 ? first.size() - 1 - trim_layout_start(first.substr(1)).size() : 0);
        _out += first;
        while (feed != std::string_view::npos) {
            _out += _line_end;
            const std::size_t begin = feed + 1;
            feed = value.find('\n', begin);
            std::string_view row =
                trim_layout_start(trim_layout_end(value.substr(begin, feed == std::string_view::npos ? feed : feed - begin)));
            if (row.empty()) {
                continue;
            }
            indent(item.depth);
            const bool closing_quote_alone = feed == std::string_view::npos && row.size() == 1;
            _out.append(closing_quote_alone ? quote_column : first_row_column, ' ');
            _out += row;
        }
    }

    const std::string& _text;
    const std::vector<SyntaxItem>& _items;
    const FormatOptions& _options;
    const std::string_view _line_end;
    std::string _out;
};

std::string display_name(const std::filesystem::path& filename) {
    return filename.empty() ? std::string("the text") : "'" + filename.string() + "'";
}

}  // namespace

std::string format_text(const std::string& text, const FormatOptions& options, const std::filesystem::path& filename) {
    if (options.indent_text.find_first_not_of(" \t") != std::string::npos) {
        throw Error("the indentation text may hold only blanks and tabs");
    }
    FileReading original = quarl_detail::read_items(filename, text);
    if (!original.diagnostics.empty()) {
        throw Error(original.diagnostics);
    }
    if (!original.tree.root) {
        throw Error(display_name(filename) + " does not parse");
    }
    std::string formatted = Formatter(text, original.items, options).run();
    FileReading reread = quarl_detail::read_items(filename, formatted);
    std::optional<ErrorMessage> difference;
    if (!reread.diagnostics.empty() || !reread.tree.root) {
        difference = ErrorMessage{{}, 0, 0, "the formatted text would not parse"};
    } else {
        difference = quarl_detail::first_difference(text, original, formatted, reread);
    }
    if (difference) {
        difference->filename = filename;
        difference->message = "formatting " + display_name(filename) + " would change what it says (" +
                              difference->message + "); it is left as it is";
        throw Error(std::vector<ErrorMessage>{*difference});
    }
    return formatted;
}

}  // namespace quarl
