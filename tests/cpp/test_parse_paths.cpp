// The direct reader of simple documents against the scanner and parser: for every text, both ways
// must give the same tree (nodes, values, positions) and the same diagnostics.
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "tree_helpers.h"

namespace {

// What one way of reading made of a text, held as strings so that a mismatch prints readably.
struct Outcome {
    std::string tree;
    std::vector<std::string> errors;
};

Outcome parse_with(const std::string& text, bool simple_reader) {
    quarl_detail::ParseOptions options;
    options.direct_reader = simple_reader;
    quarl_detail::ParseDriver driver("in.i", text, options);
    Outcome outcome;
    // A failed parse leaves the tree empty even if the driver has a root, while its errors are
    // still collected below.
    if (driver.parse() && driver.root()) {
        outcome.tree = quarl_test::dump(*driver.root(), true);
    }
    for (const auto& m : driver.errors()) {
        // Gives entries such as "2:1 duplicate field ...", without the file name.
        outcome.errors.push_back(std::to_string(m.line) + ":" + std::to_string(m.column) + " " + m.message);
    }
    return outcome;
}

// Reads the text both ways and compares. Both checks are EXPECT, so a differing tree does not hide
// differing errors.
void expect_same(const std::string& text) {
    Outcome direct = parse_with(text, true);
    Outcome long_way = parse_with(text, false);
    EXPECT_EQ(direct.tree, long_way.tree) << "text:\n" << text;
    EXPECT_EQ(direct.errors, long_way.errors) << "text:\n" << text;
}

// These are C strings, so an entry ends at its first NUL; texts with NUL bytes need a std::string
// with a length.
const char* const kSimpleTexts[] = {
        "",
        "\n",
        "\n\n",
        "  \n \t \n\nx = 1\n\n\n",
        "x = 1\n[a]\n  y = 2.5e-3 # note\n  [b/c]\n    z = word_1\n  []\n[]\n",
        "[a]x = 1[]y = 2",
        "[ a/b ]\n[]\n[a]\nq := 3\n[]",
        "a/b/c = 1\na/b/d = 2\n[a]\nx = 1\n[]\n",
        "x = 1\nx := 2\nx :override= 3\n",
        "x = 1\nx = 2\n[s]\ny = 1\ny = 1\n[]\n",
        "n = 12abc\nm = -.5\nk = 1.e5\nj = +7\ni = 1e\nh = .\n",
        "v = ${a/b}\nw = pre${x}post${y ${z}}tail\nu = ${a $} b}\n",
        "v = ${a\n  b}\nafter = 1\n",
        "t = '''one\ntwo '' ' x'''\ns = \"\"\"q \"\" \"\"\"\nr = ''''''\n",
        "a = '1 2  3'\nb = \"4\t5\"\nc = '1;2 ;  3\n  4 ; 5'\nd = ''\ne = \"  \"\n",
        "a = 'x${y}z ${p q} [r]'\nb = '${m\n n}'\nc = 1\n",
        "a = '1e5 .5 -3 abc=d'",
        "x = value#c\ny = w[a]\n[]",
        "x = value\r\ny = 2\r\n\r\n[s]\r\n[]\r\n",
        "# only\n#\n  # indented\n",
        "a=1 b=2 [s] c=3 []",
        "x = unquoted",
        "x = 1",
};

TEST(ParsePaths, SimpleDocumentsGiveTheParsersTree) {
    for (const char* text : kSimpleTexts) {
        expect_same(text);
    }
}

// Texts outside the simple kind, or with faults: the direct reader gives up and the messages are
// the parser's own.
const char* const kOtherTexts[] = {
        "x\n",
        "x =\n",
        "x = \n1",
        "[a]\nx = 1\n",
        "[]\n",
        "[a b]\n[]\n",
        "[ ]\n",
        "[a\n]\n[]",
        "x = 1\n$\ny = 2\n",
        "x = '1;'\n",
        "x = ';1'\n",
        "x = '1;;2'\n",
        "x = '1 \" 2'\n",
        "y = \"1 ' 2\"\n",
        "x = '1 $ 2'\n",
        "x = '1 # 2'\n",
        "x = '1 2",
        "x = ${a",
        "x = '${a'",
        "x = '''abc",
        "x = 12${a}\n",
        "x = a'b'\n",
        "x = a\\b\n",
        "x = #c\n",
        "!include missing.i\n",
        "!other = 1\n",
        "x = 1\nx = 2\n[s]\n",
        "x = 1 = 2\n",
};

TEST(ParsePaths, OtherTextsFallBackToTheParser) {
    for (const char* text : kOtherTexts) {
        expect_same(text);
    }
    // The length 14 takes in both written NULs and the one that ends the literal. Without it the
    // text would stop after "x = a".
    expect_same(std::string("x = a\0b\n\0 = 1", 14));
}

// What the direct reader alone makes of `text` (see quarl_test::read_directly).
Outcome read_directly(const std::string& text, std::size_t piece_size) {
    // Set by the call below; it tells whether the direct reader took the text to its end.
    bool read = false;
    auto driver = quarl_test::read_directly(text, piece_size, read);
    Outcome outcome;
    if (!read) {
        // A mark of its own, since an empty document also gives an empty tree. It makes the pieces
        // test check that giving up does not depend on where the pieces end.
        outcome.tree = "(gave up)";
        return outcome;
    }
    outcome.tree = quarl_test::dump(*driver->root(), true);
    for (const auto& m : driver->errors()) {
        outcome.errors.push_back(std::to_string(m.line) + ":" + std::to_string(m.column) + " " + m.message);
    }
    return outcome;
}

// Pieces may end anywhere: inside a name, a number, a run of empty lines, a quoted array, a
// triple-quoted text or a ${...} that spans lines, or between the two bytes of "[]".
TEST(ParsePaths, ReadingInPiecesGivesTheWholeTextsTree) {
    // Copied into strings so that the longer texts built below can join the two tables.
    std::vector<std::string> texts(std::begin(kSimpleTexts), std::end(kSimpleTexts));
    texts.insert(texts.end(), std::begin(kOtherTexts), std::end(kOtherTexts));
    std::string deep;
    // The 300 headers and 300 closes come to 2100 bytes, so even pieces of 64 end many times while
    // sections are open.
    for (int i = 0; i < 300; ++i) {
        deep += "[s]\n";
    }
    for (int i = 0; i < 300; ++i) {
        deep += "[]\n";
    }
    texts.push_back(deep);
    // One long run for each kind of text that may be cut: number, triple-quoted text, expression
    // and comment. The 5000 digits alone span more than 78 pieces of 64 bytes.
    texts.push_back("a = '" + std::string(5000, '1') + " 2;\n 3'\n\n\n\n  \n[b]\n  t = '''" + std::string(3000, 'x') +
                    "'''\n  u = ${" + std::string(2000, 'y') + "}tail\n[]\n# " + std::string(4000, 'c') + "\n");
    for (const std::string& text : texts) {
        // Size 0 hands over the whole text at once. This result is the measure for the piece sizes
        // below.
        Outcome whole = read_directly(text, 0);
        // Different sizes move the cuts: in "[]\n[]" pieces of 2 leave the first pair whole and
        // split the second, while pieces of 1 split both.
        for (std::size_t piece : {1, 2, 3, 5, 8, 64}) {
            Outcome pieces = read_directly(text, piece);
            EXPECT_EQ(pieces.tree, whole.tree) << "pieces of " << piece << ", text:\n" << text;
            EXPECT_EQ(pieces.errors, whole.errors) << "pieces of " << piece << ", text:\n" << text;
        }
    }
}


}  // namespace
