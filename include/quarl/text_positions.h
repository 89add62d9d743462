// Positions as editors count them: a line and a column in UTF-16 code units, each from 0 (the way the
// Language Server Protocol speaks), beside the byte offsets that the library counts in.
//
// Lines end at "\n"; a "\r" before it belongs to the line ending, not to the line. A column counts a
// character of valid UTF-8 as one unit, or as two beyond U+FFFF. A byte that does not begin a valid
// UTF-8 sequence counts as one unit of its own: it is one character to an editor that decodes the
// text with replacement characters, and one lone surrogate to Python's "surrogateescape", so any
// bytes convert both ways and no column falls inside a character. A byte-order mark at the start of
// the text is no column: the first line's column 0 is just after it, as editors show the text, and as
// the library's own line:column locations count.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace quarl {

// A line and a column, from 0; the column in UTF-16 code units.
struct TextPosition {
    std::size_t line = 0;
    std::size_t character = 0;

    bool operator==(const TextPosition& other) const { return line == other.line && character == other.character; }
};

// The lines of one text and its characters of more than one byte: made in one pass over the text, it
// converts positions without the text, in time that grows only with the characters of more than one
// byte on the line concerned.
class LineTable {
public:
    explicit LineTable(std::string_view text);

    // The number of lines: one more than the line feeds.
    std::size_t line_count() const { return _starts.size(); }
    // The position of byte `offset` (clamped to the text; an offset inside a character is taken back
    // to the character's first byte).
    TextPosition position(std::size_t offset) const;
    // The byte offset of `position`; a column past the end of its line gives the end of the line's
    // text (before its line ending), one inside a character of two units its first byte. nullopt for a
    // line past the last.
    std::optional<std::size_t> offset(TextPosition position) const;
    // The byte offset of a library location (line and column from 1, the column in bytes, a byte-order
    // mark not counted), clamped to the end of its line's text; of the end of the text for a line past
    // the last.
    std::size_t offset_of_location(int line, int column) const;
    // The byte offsets of the start of `line` and of the end of its text (before its line ending).
    // `line` must be below line_count().
    std::size_t line_start(std::size_t line) const { return _starts[line]; }
    std::size_t line_end(std::size_t line) const { return _ends[line]; }

private:
    // A character of more than one byte (or the byte-order mark, of no unit at all).
    struct Wide {
        std::uint32_t offset;
        std::uint8_t bytes;
        std::uint8_t units;
    };
    // Records the characters of more than one byte in [begin, end) of `text`.
    void record_wide(std::string_view text, std::size_t begin, std::size_t end);
    // The wide characters that begin in [begin, end), as indexes into _wide.
    std::pair<std::size_t, std::size_t> wide_between(std::size_t begin, std::size_t end) const;

    std::vector<std::uint32_t> _starts;
    std::vector<std::uint32_t> _ends;
    std::vector<Wide> _wide;
};

}  // namespace quarl
