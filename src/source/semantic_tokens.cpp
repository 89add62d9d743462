// Semantic tokens of a file as written, cut from its syntax items.
#include "quarl/semantic_tokens.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "lexical_rules.h"
#include "quarl/brace.h"

namespace quarl {

namespace {

class Tokens {
public:
    Tokens(const SourceFile& file, std::vector<SemanticToken>& out) : _file(file), _text(file.text()), _out(out) {}

    void item(const SyntaxItem& item) {
        switch (item.kind) {
            case ItemKind::Comment: break;
            case ItemKind::SectionHeader: add(item.name, TokenKind::Section); break;
            case ItemKind::Include: include(item); break;
            case ItemKind::Field: field(item); break;
            case ItemKind::Blank:
            case ItemKind::SectionEnd:
            case ItemKind::Broken: break;
        }
        add(item.comment, TokenKind::Comment);
    }

private:
    void add(Span span, TokenKind kind) {
        if (!span.empty()) {
            _out.push_back({span, kind});
        }
    }

    void include(const SyntaxItem& item) {
        const std::size_t keyword = _file.indent(item).end > item.span.begin ? _file.indent(item).end : item.span.begin;
        const std::size_t length = std::strlen("!include");
        if (_text.compare(keyword, length, "!include") == 0) {
            add({keyword, keyword + length}, TokenKind::Keyword);
        }
        add(item.name, TokenKind::IncludePath);
    }

    void field(const SyntaxItem& item) {
        // "a/b/c": the sections a and b, then the field c.
        std::string_view name = _file.slice(item.name);
        std::size_t start = item.name.begin;
        for (std::size_t slash = name.find('/'); slash != std::string_view::npos; slash = name.find('/', slash + 1)) {
            const std::size_t at = item.name.begin + slash;
            add({start, at}, TokenKind::Section);
            start = at + 1;
        }
        add({start, item.name.end}, TokenKind::Field);
        add(_file.op(item), TokenKind::Operator);
        value(item.value);
    }

    void value(Span span) {
        std::string_view text = _file.slice(span);
        if (text.empty()) {
            return;
        }
        if (text == "true" || text == "false") {
            add(span, TokenKind::Keyword);
        } else if (quarl_detail::is_number_text(text.data(), text.data() + text.size())) {
            add(span, TokenKind::Number);
        } else {
            string_with_expressions(span);
        }
    }

    // The expressions in a string, as the evaluator finds them: "${" and "}", the command word, each
    // component of the path looked up; the rest of the value is string, but for the blanks and
    // slashes between the parts of an expression.
    void string_with_expressions(Span span) {
        std::string_view text = _file.slice(span);
        if (text.find("${") == std::string_view::npos) {
            add(span, TokenKind::String);
            return;
        }
        std::vector<SemanticToken> parts;
        for (const BraceLocation& expression : locate_brace_exprs(text)) {
            const std::size_t begin = span.begin + expression.begin;
            const std::size_t end = span.begin + expression.end;
            parts.push_back({{begin, begin + 2}, TokenKind::ReferenceMark});
            parts.push_back({{end - 1, end}, TokenKind::ReferenceMark});
            const std::size_t word_end = text.find_first_of(" \t", expression.begin + 2);
            if (text[expression.begin + 2] != '$' && word_end < expression.end - 1 &&
                (expression.path_begin == expression.path_end || expression.path_begin > word_end)) {
                parts.push_back({{begin + 2, span.begin + word_end}, TokenKind::Command});
            }
            path_parts({span.begin + expression.path_begin, span.begin + expression.path_end}, parts);
        }
        std::sort(parts.begin(), parts.end(), [](const SemanticToken& a, const SemanticToken& b) { return a.span.begin < b.span.begin; });
        std::size_t at = span.begin;
        for (const SemanticToken& part : parts) {
            string_between(at, part.span.begin);
            _out.push_back(part);
            at = part.span.end;
        }
        string_between(at, span.end);
    }

    void string_between(std::size_t begin, std::size_t end) {
        if (begin < end && _file.slice({begin, end}).find_first_not_of(" \t/") != std::string_view::npos) {
            add({begin, end}, TokenKind::String);
        }
    }

    // Each component of the written path `span`.
    void path_parts(Span span, std::vector<SemanticToken>& out) const {
        std::size_t start = span.begin;
        for (std::size_t at = span.begin; at < span.end; ++at) {
            if (_text[at] == '/') {
                if (at > start) {
                    out.push_back({{start, at}, TokenKind::ReferencePart});
                }
                start = at + 1;
            }
        }
        if (span.end > start) {
            out.push_back({{start, span.end}, TokenKind::ReferencePart});
        }
    }

    const SourceFile& _file;
    const std::string& _text;
    std::vector<SemanticToken>& _out;
};

// The UTF-16 code units of the UTF-8 bytes [at, end) of `text`: a valid sequence counts 1 (2 past
// U+FFFF), any other byte 1.
std::size_t utf16_units(const std::string& text, std::size_t at, std::size_t end) {
    std::size_t units = 0;
    while (at < end) {
        const unsigned char lead = static_cast<unsigned char>(text[at]);
        std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 && lead < 0xF5 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
        bool valid = length != 0 && at + length <= end;
        for (std::size_t i = 1; valid && i < length; ++i) {
            valid = (static_cast<unsigned char>(text[at + i]) & 0xC0) == 0x80;
        }
        if (!valid) {
            length = 1;
        }
        units += length == 4 ? 2 : 1;
        at += length;
    }
    return units;
}

}  // namespace

std::vector<SemanticToken> semantic_tokens(const SourceFile& file, std::size_t begin, std::size_t end) {
    std::vector<SemanticToken> tokens;
    const std::vector<SyntaxItem>& items = file.items();
    tokens.reserve(std::min(items.size(), end - std::min(begin, end)) * 5);
    Tokens cutter(file, tokens);
    for (std::size_t index = file.item_at(begin); index < items.size() && items[index].span.begin < end; ++index) {
        cutter.item(items[index]);
    }
    const auto outside = [begin, end](const SemanticToken& token) { return token.span.end <= begin || token.span.begin >= end; };
    tokens.erase(std::remove_if(tokens.begin(), tokens.end(), outside), tokens.end());
    return tokens;
}

std::vector<std::uint32_t> relative_token_form(const SourceFile& file, const std::vector<SemanticToken>& tokens,
                                               std::size_t known_line, std::size_t known_line_start) {
    const std::string& text = file.text();
    std::vector<std::uint32_t> out;
    out.reserve(tokens.size() * 5);
    if (tokens.empty()) {
        return out;
    }
    // Where the walk stands: its line, that line's first byte and the line feed that ends it, so that
    // each line is searched once; and the token before (the first is placed from the start of the
    // text, also for a range).
    const std::size_t first = tokens.front().span.begin;
    if (known_line_start > first) {
        known_line = 0;
        known_line_start = 0;
    }
    std::size_t line = known_line;
    std::size_t line_start = known_line_start;
    std::size_t line_feed = text.find('\n', line_start);
    std::size_t last_line = 0;
    std::size_t last_start = 0;   // byte where the token before started
    std::size_t last_column = 0;  // its column in UTF-16 units
    const auto reach = [&](std::size_t at) {
        while (line_feed < at) {
            ++line;
            line_start = line_feed + 1;
            line_feed = text.find('\n', line_start);
        }
    };
    reach(first);
    // In ASCII text a byte is a code unit: most files are, and then nothing is counted.
    const std::size_t past_last = tokens.back().span.end;
    const bool ascii = std::all_of(text.begin() + static_cast<std::ptrdiff_t>(line_start),
                                   text.begin() + static_cast<std::ptrdiff_t>(past_last),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    const auto units = [&](std::size_t from, std::size_t to) { return ascii ? to - from : utf16_units(text, from, to); };
    const auto emit = [&](std::size_t from, std::size_t to, TokenKind kind) {
        const std::size_t column = line == last_line && last_start >= line_start ? last_column + units(last_start, from)
                                                                                  : units(line_start, from);
        out.push_back(static_cast<std::uint32_t>(line - last_line));
        out.push_back(static_cast<std::uint32_t>(line == last_line ? column - last_column : column));
        out.push_back(static_cast<std::uint32_t>(units(from, to)));
        out.push_back(static_cast<std::uint32_t>(kind));
        out.push_back(0);
        last_line = line;
        last_start = from;
        last_column = column;
    };
    for (const SemanticToken& token : tokens) {
        // A token over several lines (a value in triple quotes) is one token a line, line endings left out.
        for (std::size_t from = token.span.begin; from < token.span.end;) {
            reach(from);
            const std::size_t to = std::min(line_feed, static_cast<std::size_t>(token.span.end));
            const std::size_t shown = to > from && text[to - 1] == '\r' ? to - 1 : to;
            if (shown > from) {
                emit(from, shown, token.kind);
            }
            from = to + 1;
        }
    }
    return out;
}

}  // namespace quarl
