// The source-preserving view: every text reads and writes back exactly, and edits touch only their lines.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "quarl/source.h"

namespace {

// Joins the slices of the items in order and checks that each span begins where the one before it
// ended, and that the last ends at the text's size. A gap or an overlap is thus reported as such,
// besides showing up in the joined text.
std::string concat(const quarl::SourceFile& file) {
    std::string out;
    std::size_t expected_begin = 0;
    for (const quarl::SyntaxItem& item : file.items()) {
        EXPECT_EQ(item.span.begin, expected_begin) << "items must cover the text without gaps or overlaps";
        expected_begin = item.span.end;
        out += file.slice(item.span);
    }
    EXPECT_EQ(expected_begin, file.text().size());
    return out;
}

TEST(SourceRoundTrip, EveryInputKindWritesBackExactly) {
    const char* texts[] = {
        "",
        "x = 1",
        "x = 1\n",
        "\n\n x = 1  # s\n\n\n",
        "x = 1\r\ny = 2\r\n",
        "\xEF\xBB\xBFx = 1\n",
        "[a]\n\tb   = 'one two'   # c\n[]\n",
        "a/b = 1\nc := 2\n[d/e]\n  f = '1 2;\n       3 4'\n[]\n",
        "t = '''multi\nline'''  # after\n",
        "x = 1 y = 2\n[s] z = 3 []\n",
        "[Mesh]\n  nx = 4\n",                   // unclosed section
        "x = 1\n%%% broken\ny = 2\n",          // lexical error
        "x = = 1\nz = 3\n",                    // syntax error
        "x = \xff\xfe\n",
        "   \t  \n#only comment",
        "!include nothing_here.i\nx = 1\n",
    };
    for (const char* text : texts) {
        // Broken inputs go through the same call as good ones: nothing here catches an exception,
        // so a throw on the unclosed section or the lexical error would fail the test.
        quarl::SourceDocument doc = quarl::SourceDocument::from_text(text);
        const quarl::SourceFile& main = doc.files().front();
        EXPECT_EQ(main.text(), text);
        EXPECT_EQ(concat(main), text) << text;
    }
}

TEST(SourceItems, PartsOfAFieldLine) {
    quarl::SourceDocument doc = quarl::SourceDocument::from_text("[a]\n  b := 'x y'  # note\r\n[]\n");
    const quarl::SourceFile& file = doc.files().front();
    // The header, the field line and the closing `[]` make three items. The assertion stops the
    // test here, because `items()[1]` below needs them.
    ASSERT_EQ(file.items().size(), 3u);
    const quarl::SyntaxItem& field = file.items()[1];
    EXPECT_EQ(field.kind, quarl::ItemKind::Field);
    EXPECT_EQ(file.slice(file.indent(field)), "  ");
    EXPECT_EQ(file.slice(field.name), "b");
    EXPECT_EQ(file.slice(file.op(field)), ":=");
    EXPECT_EQ(file.slice(field.value), "'x y'");
    EXPECT_EQ(file.slice(field.comment), "# note");
    EXPECT_EQ(file.slice(file.line_end(field)), "\r\n");
    EXPECT_EQ(field.depth, 1);
    // The effective path ends in the field's own name, while the block path stops at the section
    // around it.
    EXPECT_EQ(file.effective_path(field), "a/b");
    EXPECT_EQ(file.block_path(field), "a");
    EXPECT_EQ(field.line, 2);
    // Lines and columns count from 1, so a name after two spaces of indent stands at column 3.
    EXPECT_EQ(field.column, 3);
}

TEST(SourceEdits, SetRawChangesOnlyTheValue) {
    quarl::SourceDocument doc = quarl::SourceDocument::from_text("# top\nx = 1  # s\n[a]\n  y = 2\n[]\nx := 3\n");
    // `x` is written twice. The edit goes to the last line, `x := 3`, which gives the value in
    // effect, and `x = 1  # s` stays as it was.
    doc.set_raw("x", "42");
    EXPECT_EQ(doc.files().front().text(), "# top\nx = 1  # s\n[a]\n  y = 2\n[]\nx := 42\n");
    doc.set_raw("a/y", "'1 2'");
    EXPECT_EQ(doc.files().front().text(), "# top\nx = 1  # s\n[a]\n  y = '1 2'\n[]\nx := 42\n");
    // Raw text has to read as one value. Two words without quotes and a line break that would open
    // a section are both refused, and the text compared below shows that a refused edit leaves
    // nothing behind.
    EXPECT_THROW(doc.set_raw("a/y", "1 2"), quarl::Error);
    EXPECT_THROW(doc.set_raw("a/y", "x\n[evil]"), quarl::Error);
    EXPECT_EQ(doc.files().front().text(), "# top\nx = 1  # s\n[a]\n  y = '1 2'\n[]\nx := 42\n");
    EXPECT_EQ(doc.tree().param<long long>("x"), 42);
}

}  // namespace
