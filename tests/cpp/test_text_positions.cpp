// Positions as editors count them: lines and UTF-16 columns from byte offsets and back, over ASCII,
// characters of two and four bytes, a byte-order mark, CRLF line endings and bytes that are not UTF-8.
#include <gtest/gtest.h>

#include <string>

#include "quarl/source.h"
#include "quarl/text_positions.h"

namespace {

using quarl::LineTable;
using quarl::TextPosition;

// "\xEF\xBB\xBF" mark, "a", "é" (2 bytes), "😀" (4 bytes, two units), "b", CRLF, "x", a stray byte, "y", LF.
const std::string kMixed = "\xEF\xBB\xBF" "a\xC3\xA9\xF0\x9F\x98\x80" "b\r\nx\xFFy\n";

TEST(LineTable, PositionsOfOffsets) {
    LineTable lines(kMixed);
    ASSERT_EQ(lines.line_count(), 3u);
    struct Case {
        std::size_t offset;
        TextPosition expected;
    };
    const Case cases[] = {
        {0, {0, 0}},  {2, {0, 0}},  // inside the mark: no column of its own
        {3, {0, 0}},  {4, {0, 1}},  {5, {0, 1}},   // the second byte of "é" goes back to its first
        {6, {0, 2}},  {8, {0, 2}},  {10, {0, 4}},  // the emoji takes two units
        {11, {0, 5}}, {13, {1, 0}}, {14, {1, 1}}, {15, {1, 2}},  // the stray byte is one unit
        {17, {2, 0}}, {99, {2, 0}},                // past the end: the end
    };
    for (const Case& c : cases) {
        EXPECT_EQ(lines.position(c.offset), c.expected) << "offset " << c.offset;
    }
}

TEST(LineTable, OffsetsOfPositions) {
    LineTable lines(kMixed);
    struct Case {
        TextPosition position;
        std::size_t expected;
    };
    const Case cases[] = {
        {{0, 0}, 3},   // after the mark
        {{0, 2}, 6},  {{0, 3}, 6},  // inside the surrogate pair: the character's first byte
        {{0, 4}, 10}, {{0, 5}, 11}, {{0, 50}, 11},  // past the end of the line: before its CRLF
        {{1, 2}, 15}, {{1, 9}, 16}, {{2, 0}, 17},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(lines.offset(c.position), c.expected) << c.position.line << ":" << c.position.character;
    }
    EXPECT_FALSE(lines.offset({3, 0}).has_value());
}

TEST(LineTable, LibraryLocationsCountBytesAfterTheMark) {
    LineTable lines(kMixed);
    EXPECT_EQ(lines.offset_of_location(1, 1), 3u);
    EXPECT_EQ(lines.offset_of_location(1, 3), 5u);
    EXPECT_EQ(lines.offset_of_location(2, 2), 14u);
    EXPECT_EQ(lines.offset_of_location(2, 40), 16u);  // clamped to the line's text
    EXPECT_EQ(lines.offset_of_location(9, 1), kMixed.size());
    EXPECT_EQ(lines.line_end(0), 11u);
    EXPECT_EQ(lines.line_end(2), kMixed.size());
}

TEST(LineTable, EveryCharacterBoundaryGoesBothWays) {
    // Truncated, overlong and surrogate sequences among valid ones: every byte counts, none crashes.
    const std::string text = "\xE2\x82 \xC0\xAF\n\xED\xA0\x80 \xF4\x90\x80\x80 \xE2\x82\xAC\xF0\x9F\x98\n\x80";
    LineTable lines(text);
    std::size_t last_line = 0;
    std::size_t last_character = 0;
    for (std::size_t offset = 0; offset <= text.size(); ++offset) {
        TextPosition position = lines.position(offset);
        ASSERT_TRUE(position.line > last_line || position.character >= last_character) << offset;
        last_line = position.line;
        last_character = position.character;
        std::size_t back = *lines.offset(position);
        EXPECT_LE(back, offset);
        EXPECT_EQ(lines.position(back), position);
    }
    // "€" (3 bytes) is one unit; every byte of the broken sequences is a unit of its own.
    EXPECT_EQ(lines.position(text.find(' ', 7)), (TextPosition{1, 3}));
    EXPECT_EQ(lines.position(text.find("\xE2\x82\xAC")), (TextPosition{1, 9}));
    EXPECT_EQ(lines.position(text.find("\xE2\x82\xAC") + 3), (TextPosition{1, 10}));
}

TEST(LineTable, ADocumentKeepsOneTablePerReading) {
    quarl::SourceDocument document = quarl::SourceDocument::from_text("x = 1\n# é\n");
    const quarl::SourceFile& file = document.files().front();
    std::shared_ptr<const LineTable> lines = file.lines();
    EXPECT_EQ(file.lines(), lines);
    document.set("x", quarl::Value(22LL));
    std::shared_ptr<const LineTable> edited = file.lines();
    EXPECT_NE(edited, lines);
    EXPECT_EQ(edited->position(file.text().find('#') + 2), (TextPosition{1, 2}));
    EXPECT_EQ(lines->position(10), (TextPosition{1, 3}));  // the old table still answers for the old text
}

}  // namespace
