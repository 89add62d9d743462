// Semantic tokens: what each part of a file as written is, for an editor's highlighting.
//
// Tokens come from a file's syntax items, so a file that does not parse still has tokens up to and
// after its broken lines. A field's name is split into the sections it passes through and the field;
// a value is a number, a boolean, or a string with each ${...} inside it cut into its delimiters, its
// command word (env, raw, replace, ...) and the components of the path it looks up.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "quarl/source.h"

namespace quarl {

enum class TokenKind : std::uint8_t {
    Section,         // a section's name: in a header, or a component of a field's path before its name
    Field,           // a field's name
    Operator,        // "=", ":=", ":override="
    Number,          // a value that reads as a number
    String,          // a value that reads as a string, quotes included (but not its ${...})
    Keyword,         // "true" and "false", "!include"
    ReferenceMark,   // the "${" and "}" around an expression
    ReferencePart,   // a component of the path an expression looks up
    Command,         // the command word of an expression ("env" in ${env HOME})
    Comment,         // a comment
    IncludePath,     // the path of an include line
};

struct SemanticToken {
    Span span;
    TokenKind kind = TokenKind::String;
};

// The tokens of `file` that hold a byte of [begin, end), in text order; found from the item at
// `begin`, so that the work follows the size of the range, not of the file.
std::vector<SemanticToken> semantic_tokens(const SourceFile& file, std::size_t begin, std::size_t end);

// `tokens` (of `file`, in text order) in the relative form editors take: five numbers a token, the
// lines since the token before, its start in UTF-16 code units (from the start of the token before
// when on the same line, else from the line start), its length in UTF-16 code units, its kind and 0.
// A token over several lines is given as one token a line. A byte that is not part of valid UTF-8
// counts as one code unit, as the editor sees it once replaced by U+FFFD.
// `known_line` is a line known to start at byte `known_line_start`, at or before the first token: lines
// are counted from there (from the start of the text by default), so that the tokens of a range
// cost in proportion to the range.
std::vector<std::uint32_t> relative_token_form(const SourceFile& file, const std::vector<SemanticToken>& tokens,
                                               std::size_t known_line = 0, std::size_t known_line_start = 0);

}  // namespace quarl
