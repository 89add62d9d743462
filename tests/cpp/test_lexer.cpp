// The scanner, driven token by token through ParseDriver::lex: token kinds, texts, positions and the
// lexical diagnostics.
#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <string>
#include <vector>

#include "lex_helpers.h"
#include "lexical_rules.h"

using quarl_test::lex_errors;
using quarl_test::lex_text;
using Tokens = std::vector<std::string>;

namespace {

// Each token is written as its kind, its text in quotes where it has one, and its span as
// line:column-line:column. Columns start at 1 and the end is exclusive, so the one-character "["
// at the start of a line reads "[ 1:1-1:2". Errors carry only a start position.
struct LexCase {
    std::string input;
    Tokens tokens;
    Tokens errors;
};

// Tokens and diagnostics come from two separate calls on the same input. EXPECT rather than ASSERT
// lets the remaining cases run after a mismatch, with the trace naming the input at fault.
void check(const std::vector<LexCase>& cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE("input: " + c.input);
        EXPECT_EQ(lex_text(c.input), c.tokens);
        EXPECT_EQ(lex_errors(c.input), c.errors);
    }
}

}  // namespace

// The end-of-file token has no text of its own and repeats the span of whatever was matched last.
// After a final line feed that is the line feed (3:3-4:1 in the first case); without one it is the
// last token, as with the closing quote at 1:25-1:26. In the third case the "}" in column 12
// closes only the inner brace, so the value runs on to column 13.
TEST(Lexer, WorkedExamples) {
    check({
        {"[a/b]\n  y := 1.5e3 # c\n[]\n",
         {"[ 1:1-1:2", "section path 'a/b' 1:2-1:5", "] 1:5-1:6", "identifier 'y' 2:3-2:4", ":= 2:5-2:7",
          "floating-point number '1.5e3' 2:8-2:13", "comment '# c' 2:14-2:17", "[] 3:1-3:3", "end of file 3:3-4:1"},
         {}},
        {"arr = '1 2; 3.5 ${x}  zz'",
         {"identifier 'arr' 1:1-1:4", "= 1:5-1:6", "' 1:7-1:8", "integer '1' 1:8-1:9", "integer '2' 1:10-1:11",
          "; 1:11-1:12", "floating-point number '3.5' 1:13-1:16", "brace expression '${x}' 1:17-1:21",
          "array element 'zz' 1:23-1:25", "' 1:25-1:26", "end of file 1:25-1:26"},
         {}},
        {"v = ${a ${b}} rest",
         {"identifier 'v' 1:1-1:2", "= 1:3-1:4", "unquoted string '${a ${b}}' 1:5-1:14", "identifier 'rest' 1:15-1:19",
          "end of file 1:15-1:19"},
         {}},
    });
}

// Nothing has been matched yet, so the end-of-file span is empty and sits at the start position.
TEST(Lexer, EmptyInput) { check({{"", {"end of file 1:1-1:1"}, {}}}); }

// A "$" belongs to a value only where it opens "${", so "a$b" ends the value after "a" and reports
// the "$". A leading number is stricter: in "12${x}" the integer ends the value and the rest is
// scanned as top-level text, giving three errors and the name "x", while "a12${x}" stays one
// string. A brace expression may cross a line feed.
TEST(Lexer, UnquotedValues) {
    check({
        {"x = hello world",
         {"identifier 'x' 1:1-1:2", "= 1:3-1:4", "unquoted string 'hello' 1:5-1:10", "identifier 'world' 1:11-1:16",
          "end of file 1:11-1:16"},
         {}},
        {"x = hello#c",
         {"identifier 'x' 1:1-1:2", "= 1:3-1:4", "unquoted string 'hello' 1:5-1:10", "comment '#c' 1:10-1:12",
          "end of file 1:10-1:12"},
         {}},
        {"x = a${b}c d",
         {"identifier 'x' 1:1-1:2", "= 1:3-1:4", "unquoted string 'a${b}c' 1:5-1:11", "identifier 'd' 1:12-1:13",
          "end of file 1:12-1:13"},
         {}},
        {"x = ${a\nb} c",
         {"identifier 'x' 1:1-1:2", "= 1:3-1:4", "unquoted string '${a\nb}' 1:5-2:3", "identifier 'c' 2:4-2:5",
          "end of file 2:4-2:5"},
         {}},
        {"x = 12${x}",
         {"identifier 'x' 1:1-1:2", "= 1:3-1:4", "integer '12' 1:5-1:7", "identifier 'x' 1:9-1:10",
          "end of file 1:10-1:11"},
         {"1:7 unexpected character '$'", "1:8 unexpected character '{'", "1:10 unexpected character '}'"}},
        {"x = a12${x}",
         {"identifier 'x' 1:1-1:2", "= 1:3-1:4", "unquoted string 'a12${x}' 1:5-1:12", "end of file 1:5-1:12"},
         {}},
        {"x = a$b",
         {"identifier 'x' 1:1-1:2", "= 1:3-1:4", "unquoted string 'a' 1:5-1:6", "identifier 'b' 1:7-1:8",
          "end of file 1:7-1:8"},
         {"1:6 unexpected character '$'"}},
        {"x = abc\ny = 1",
         {"identifier 'x' 1:1-1:2", "= 1:3-1:4", "unquoted string 'abc' 1:5-1:8", "identifier 'y' 2:1-2:2",
          "= 2:3-2:4", "integer '1' 2:5-2:6", "end of file 2:5-2:6"},
         {}},
    });
}

TEST(Lexer, NumbersAndTheirLookalikes) {
    for (const std::string number : {"1.", ".5", "-.5e-3", "1e5", "1.e5", "+2.5E+10", "0.0"}) {
        SCOPED_TRACE(number);
        auto tokens = lex_text("x = " + number);
        // Name, "=", number and end of file. A number split into two tokens would fail here, and
        // ASSERT leaves the test before tokens[2] is read from a shorter list.
        ASSERT_EQ(tokens.size(), 4u);
        // Only the part before the position is compared, since the end column varies with the
        // number's length. The 24 is the 23 characters of "floating-point number '" plus the
        // closing quote; the 10 and 18 in the loops below are counted the same way.
        EXPECT_EQ(tokens[2].substr(0, 24 + number.size()), "floating-point number '" + number + "'");
    }
    for (const std::string integer : {"0", "+5", "-17", "007"}) {
        SCOPED_TRACE(integer);
        EXPECT_EQ(lex_text("x = " + integer)[2].substr(0, 10 + integer.size()), "integer '" + integer + "'");
    }
    // Text that merely starts like a number must be taken as one word, not cut after its numeric
    // prefix: "1.5.3" may not become 1.5 followed by ".3", nor "12abc" the integer 12.
    for (const std::string text : {"1e", "+.e3", "0x10", "1_000", "1.5.3", "12abc", "-", "+", ".", "e5"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(lex_text("x = " + text)[2].substr(0, 18 + text.size()), "unquoted string '" + text + "'");
    }
}

// ":override=" yields the same token as ":=", and only its ten-column span tells them apart. The
// two characters of ":=" must touch: in "x : = 5" both are reported, no value is expected
// afterwards, and so "5" comes out as an identifier.
TEST(Lexer, AssignmentOperators) {
    check({
        {"x :override= 5",
         {"identifier 'x' 1:1-1:2", ":= 1:3-1:13", "integer '5' 1:14-1:15", "end of file 1:14-1:15"},
         {}},
        {"x := 5", {"identifier 'x' 1:1-1:2", ":= 1:3-1:5", "integer '5' 1:6-1:7", "end of file 1:6-1:7"}, {}},
        {"x : = 5",
         {"identifier 'x' 1:1-1:2", "identifier '5' 1:7-1:8", "end of file 1:7-1:8"},
         {"1:3 unexpected character ':'", "1:5 unexpected character '='"}},
        {"x\ny = 1",
         {"identifier 'x' 1:1-1:2", "identifier 'y' 2:1-2:2", "= 2:3-2:4", "integer '1' 2:5-2:6",
          "end of file 2:5-2:6"},
         {}},
    });
}

// "!includes" shows that the include keyword does not match the front of a longer name. In the
// last case "!" is already a complete name, so the "x" after it is an error; scanning resumes one
// character later, which is why the next name is ".y" and not "x.y".
TEST(Lexer, Names) {
    check({
        {"!includes = 1",
         {"identifier '!includes' 1:1-1:10", "= 1:11-1:12", "integer '1' 1:13-1:14", "end of file 1:13-1:14"},
         {}},
        {"a/b/c", {"identifier 'a/b/c' 1:1-1:6", "end of file 1:1-1:6"}, {}},
        {"! x.y -n <k>",
         {"identifier '!' 1:1-1:2", "identifier '.y' 1:4-1:6", "identifier 'n' 1:8-1:9", "identifier 'k>' 1:11-1:13",
          "end of file 1:11-1:13"},
         {"1:3 unexpected character 'x'", "1:7 unexpected character '-'", "1:10 unexpected character '<'"}},
    });
}

TEST(Lexer, NamesAfterName) {
    // After a name only an assignment operator may follow on the line; anything else is an error
    // and the rest of the line is scanned again from the top level.
    check({
        {"x.y -n",
         {"identifier 'x.y' 1:1-1:4", "identifier 'n' 1:6-1:7", "end of file 1:6-1:7"},
         {"1:5 unexpected character '-'"}},
    });
    // The same characters form one whole name at the start of a line, so the error above comes
    // from the place of "-" after a name and not from the character itself.
    EXPECT_EQ(lex_text("-n")[0], "identifier '-n' 1:1-1:3");
    EXPECT_EQ(lex_text("<k>")[0], "identifier '<k>' 1:1-1:4");
    EXPECT_EQ(lex_text("x.y")[0], "identifier 'x.y' 1:1-1:4");
}

// Both quote characters give the same token, printed as "'", but an array closes only at the
// character that opened it; the other kind is reported inside. An unexpected character does not
// leave the array, so "b" after it is still an array element. Line feeds separate elements, a
// backslash escapes nothing, and inside braces spaces and a lone "$" are part of the expression.
TEST(Lexer, Arrays) {
    check({
        {"x = ''", {"identifier 'x' 1:1-1:2", "= 1:3-1:4", "' 1:5-1:6", "' 1:6-1:7", "end of file 1:6-1:7"}, {}},
        {"x = \"a#b\"",
         {"identifier 'x' 1:1-1:2", "= 1:3-1:4", "' 1:5-1:6", "array element 'a' 1:6-1:7",
          "array element 'b' 1:8-1:9", "' 1:9-1:10", "end of file 1:9-1:10"},
         {"1:7 unexpected character '#'"}},
        {"x = 'a\"b'",
         {"identifier 'x' 1:1-1:2", "= 1:3-1:4", "' 1:5-1:6", "array element 'a' 1:6-1:7",
          "array element 'b' 1:8-1:9", "' 1:9-1:10", "end of file 1:9-1:10"},
         {"1:7 unexpected character '\"'"}},
        {"x = \"a'b\"",
         {"identifier 'x' 1:1-1:2", "= 1:3-1:4", "' 1:5-1:6", "array element 'a' 1:6-1:7",
          "array element 'b' 1:8-1:9", "' 1:9-1:10", "end of file 1:9-1:10"},
         {"1:7 unexpected character '''"}},
        {"x = '${a ${b} $c}d\n e'",
         {"identifier 'x' 1:1-1:2", "= 1:3-1:4", "' 1:5-1:6", "brace expression '${a ${b} $c}' 1:6-1:18",
          "array element 'd' 1:18-1:19", "array element 'e' 2:2-2:3", "' 2:3-2:4", "end of file 2:3-2:4"},
         {}},
        {"x = '1\\2'",
         {"identifier 'x' 1:1-1:2", "= 1:3-1:4", "' 1:5-1:6", "integer '1' 1:6-1:7", "integer '2' 1:8-1:9",
          "' 1:9-1:10", "end of file 1:9-1:10"},
         {"1:7 unexpected character '\\'"}},
    });
}

// The token's text is the content without delimiters, but its span covers only the closing
// delimiter: for "'''it''s'''" that is 1:13-1:16. One or two quotes inside are content. The first
// three in a row close the string, so in "'''a''''" the fourth is left over and reported.
TEST(Lexer, VerbatimStrings) {
    check({
        {"x = \"\"\"\"\"\"",
         {"identifier 'x' 1:1-1:2", "= 1:3-1:4", "unquoted string '' 1:8-1:11", "end of file 1:8-1:11"},
         {}},
        {"x = '''a\nb'''",
         {"identifier 'x' 1:1-1:2", "= 1:3-1:4", "unquoted string 'a\nb' 2:2-2:5", "end of file 2:2-2:5"},
         {}},
        {"x = '''it''s'''",
         {"identifier 'x' 1:1-1:2", "= 1:3-1:4", "unquoted string 'it''s' 1:13-1:16", "end of file 1:13-1:16"},
         {}},
        {"x = '''a''''",
         {"identifier 'x' 1:1-1:2", "= 1:3-1:4", "unquoted string 'a' 1:9-1:12", "end of file 1:12-1:13"},
         {"1:12 unexpected character '''"}},
        {"x = \"\"\"say \"hi\" 'x'\"\"\"",
         {"identifier 'x' 1:1-1:2", "= 1:3-1:4", "unquoted string 'say \"hi\" 'x'' 1:20-1:23",
          "end of file 1:20-1:23"},
         {}},
    });
}

TEST(Lexer, VerbatimFlagAndQuote) {
    // The token text drops the delimiters, so how a value was quoted has to be read from the scan
    // state. The three calls step over the name, the "=" and the string, after which the state
    // describes that string.
    quarl_detail::ParseDriver driver("", "x = \"\"\"\"\"\"");
    driver.begin_scan();
    for (int i = 0; i < 3; ++i) {
        quarl_test::next_token(driver);
    }
    EXPECT_TRUE(driver.scan().quoting().verbatim);
    EXPECT_EQ(driver.scan().quoting().quote, '"');
}

// Inside a header only blanks separate paths, and "#" and "=" are ordinary path characters. A line
// feed abandons the header, so the "]" on the next line is unexpected at top level. A carriage
// return is merely reported and the header goes on, which is why "b" is still a section path.
TEST(Lexer, SectionHeaders) {
    check({
        {"[a b]",
         {"[ 1:1-1:2", "section path 'a' 1:2-1:3", "section path 'b' 1:4-1:5", "] 1:5-1:6", "end of file 1:5-1:6"},
         {}},
        {"[ a ]", {"[ 1:1-1:2", "section path 'a' 1:3-1:4", "] 1:5-1:6", "end of file 1:5-1:6"}, {}},
        {"[a#b=c]", {"[ 1:1-1:2", "section path 'a#b=c' 1:2-1:7", "] 1:7-1:8", "end of file 1:7-1:8"}, {}},
        {"[a\n]",
         {"[ 1:1-1:2", "section path 'a' 1:2-1:3", "end of file 2:1-2:2"},
         {"1:3 newline in section header", "2:1 unexpected character ']'"}},
        {"[a\r[b]",
         {"[ 1:1-1:2", "section path 'a' 1:2-1:3", "section path 'b' 1:5-1:6", "] 1:6-1:7", "end of file 1:6-1:7"},
         {"1:3 unexpected character '\r'", "1:4 unexpected character '['"}},
    });
}

// A path may hold inner blanks. Trailing ones are cut from the text but stay in the span: "f.i"
// starts at column 11, yet its token ends at 16 because two spaces follow. A "#" cannot begin a
// path; it sends the scanner back to top level, where "c" is a name. A missing path is no lexical
// error.
TEST(Lexer, Includes) {
    check({
        {"!include\n", {"!include 1:1-1:9", "end of file 1:9-2:1"}, {}},
        {"!include  f.i  # c",
         {"!include 1:1-1:9", "include path 'f.i' 1:11-1:16", "comment '# c' 1:16-1:19", "end of file 1:16-1:19"},
         {}},
        {"!include some file.i\n",
         {"!include 1:1-1:9", "include path 'some file.i' 1:10-1:21", "end of file 1:21-2:1"},
         {}},
        {"!include #c",
         {"!include 1:1-1:9", "identifier 'c' 1:11-1:12", "end of file 1:11-1:12"},
         {"1:10 unexpected character '#'"}},
    });
}

// A run of blank lines gives a single token that includes the line feed ending the line before,
// hence 1:6-5:1. One line feed gives none, even at the very start. With "\r\n" endings the empty
// line yields no token either, and a comment keeps its "\r" as text.
TEST(Lexer, BlankLinesAndComments) {
    check({
        {"a = 1\n\n\n  \nb = 2",
         {"identifier 'a' 1:1-1:2", "= 1:3-1:4", "integer '1' 1:5-1:6", "blank line 1:6-5:1",
          "identifier 'b' 5:1-5:2", "= 5:3-5:4", "integer '2' 5:5-5:6", "end of file 5:5-5:6"},
         {}},
        {"\nx", {"identifier 'x' 2:1-2:2", "end of file 2:1-2:2"}, {}},
        {"\n\nx", {"blank line 1:1-3:1", "identifier 'x' 3:1-3:2", "end of file 3:1-3:2"}, {}},
        {"a = 1\r\n\r\nb = 2",
         {"identifier 'a' 1:1-1:2", "= 1:3-1:4", "integer '1' 1:5-1:6", "identifier 'b' 3:1-3:2", "= 3:3-3:4",
          "integer '2' 3:5-3:6", "end of file 3:5-3:6"},
         {}},
        {"# one\r\n#two", {"comment '# one\r' 1:1-1:7", "comment '#two' 2:1-2:5", "end of file 2:1-2:5"}, {}},
    });
}

// Columns count bytes, not characters, so the two-byte letter spans 1:5-1:7. Values and section
// paths accept such bytes; at top level each byte is reported by itself.
TEST(Lexer, BytesOutsideAscii) {
    check({
        {"\xc3\xa9", {"end of file 1:2-1:3"}, {"1:1 unexpected character '\xc3'", "1:2 unexpected character '\xa9'"}},
        {"x = \xc3\xa9", {"identifier 'x' 1:1-1:2", "= 1:3-1:4", "unquoted string '\xc3\xa9' 1:5-1:7",
                           "end of file 1:5-1:7"}, {}},
        {"[\xc3\xa9]", {"[ 1:1-1:2", "section path '\xc3\xa9' 1:2-1:4", "] 1:4-1:5", "end of file 1:4-1:5"}, {}},
    });
}

TEST(Lexer, NulBytesAreOrdinary) {
    // The explicit length is needed because construction from a plain literal would stop at the
    // NUL and leave "x = a". The expected text below is built with a length for the same reason.
    std::string input("x = a\0b", 7);
    EXPECT_EQ(lex_text(input), (Tokens{"identifier 'x' 1:1-1:2", "= 1:3-1:4",
                                       "unquoted string '" + std::string("a\0b", 3) + "' 1:5-1:8",
                                       "end of file 1:5-1:8"}));
}

// A character that cannot start a value is reported and ends the wait for one, so what follows is
// read as top-level text. That makes "#c" directly after "=" an error and a name rather than a
// comment. A value that is missing altogether is no lexical error.
TEST(Lexer, ValueStartErrors) {
    check({
        {"x = #c", {"identifier 'x' 1:1-1:2", "= 1:3-1:4", "identifier 'c' 1:6-1:7", "end of file 1:6-1:7"},
         {"1:5 unexpected character '#'"}},
        {"x = [", {"identifier 'x' 1:1-1:2", "= 1:3-1:4", "end of file 1:5-1:6"}, {"1:5 unexpected character '['"}},
        {"x = $", {"identifier 'x' 1:1-1:2", "= 1:3-1:4", "end of file 1:5-1:6"}, {"1:5 unexpected character '$'"}},
        {"x =\n", {"identifier 'x' 1:1-1:2", "= 1:3-1:4", "end of file 1:4-2:1"}, {}},
    });
}

TEST(Lexer, UnterminatedConstructsEndTheInput) {
    // A lone '$' at the very end inside braces must be consumed by a rule of its own: flex's default
    // rule would echo it to stdout.
    for (const std::string input : {"x = ${a$", "x = '${a$", "x = \"${a$", "x = ${a", "x = '1 ${", "x = '''abc",
                                    "x = \"\"\"ab\"\"", "x = '1 2"}) {
        SCOPED_TRACE(input);
        testing::internal::CaptureStdout();
        auto tokens = lex_text(input);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        // The text before the position is all that is compared, as the span differs between
        // inputs; "end of file" has 11 characters.
        EXPECT_EQ(tokens.back().substr(0, 11), "end of file");
        EXPECT_EQ(lex_errors(input), Tokens{});
    }
}

// Asking for more after the end has to be harmless: six calls on three tokens give END three
// times.
TEST(Lexer, EndOfFileRepeats) {
    quarl_detail::ParseDriver driver("", "x = abc");
    driver.begin_scan();
    std::vector<int> codes;
    for (int i = 0; i < 6; ++i) {
        codes.push_back(quarl_test::next_token(driver).code);
    }
    using quarl_test::token;
    EXPECT_EQ(codes, (std::vector<int>{token::IDENTIFIER, token::ASSIGN, token::UNQUOTED_STRING, token::END,
                                       token::END, token::END}));
}

// Code that stores or compares these numbers depends on them, so a renumbering shows up here. END
// is 0, and the other codes checked lie above 255, where they cannot collide with a byte value.
TEST(Lexer, TokenCodes) {
    using quarl_test::token;
    EXPECT_EQ(token::END, 0);
    EXPECT_EQ(token::SECTION_PATH, 258);
    EXPECT_EQ(token::INCLUDE_PATH, 266);
    EXPECT_EQ(token::SECTION_BEGIN, 267);
    EXPECT_EQ(token::QUOTE, 271);
    EXPECT_EQ(token::BLANK_LINE, 274);
}

TEST(Lexer, DiagnosticsCarryTheFileName) {
    quarl_detail::ParseDriver driver("in.i", "%");
    quarl_test::lex_all(driver);
    ASSERT_EQ(driver.errors().size(), 1u);
    EXPECT_EQ(driver.errors()[0].str(), "in.i:1:1: unexpected character '%'");
    EXPECT_TRUE(driver.had_error());
}

// The exception type follows from the message: running out of memory becomes std::bad_alloc, and
// the other failure the library's own error.
TEST(Lexer, FatalScannerErrorsThrowInsteadOfExiting) {
    EXPECT_THROW(quarl_detail::scanner_fatal_error("out of dynamic memory in yy_scan_bytes()"), std::bad_alloc);
    EXPECT_THROW(quarl_detail::scanner_fatal_error("flex scanner jammed"), quarl::Error);
}

// The check takes only a size, so limits near 2 GiB are tested without allocating such a buffer.
// The limit of 2147483645 is two below the largest 32-bit signed integer, and 3 << 30 is the
// 3221225472 quoted in the message.
TEST(Lexer, TooLargeInputIsRejectedBeforeScanning) {
    EXPECT_NO_THROW(quarl_detail::check_input_size(quarl_detail::kMaxInputSize));
    EXPECT_THROW(quarl_detail::check_input_size(std::size_t{1} << 31), quarl::Error);
    try {
        quarl_detail::check_input_size(std::size_t{3} << 30);
        FAIL();
    } catch (const quarl::Error& e) {
        EXPECT_EQ(std::string(e.what()),
                  "input of 3221225472 bytes is too large to parse (at most 2147483645 bytes, just under 2 GiB)");
    }
}

// The table of byte classes that the direct reader scans by and that writers of QEL text ask is a
// second copy of the scanner's definitions: every byte, probed in the middle of a name, an unquoted
// value and an array element, reads as the table says.
TEST(Lexer, ByteClassesAgreeWithTheScannerForEveryByte) {
    // The text of the token that follows `opening` tokens of `input`, if it is of kind `code`.
    auto token_after = [](const std::string& input, std::size_t opening, int code) {
        quarl_detail::ParseDriver driver("", input);
        std::vector<quarl_test::Token> tokens = quarl_test::lex_all(driver);
        // A missing token or one of another kind gives an empty string, which can't equal the
        // three-character probe and so counts as "not in the class".
        return tokens.size() > opening && tokens[opening].code == code ? tokens[opening].text : std::string();
    };
    using quarl_test::token;
    // The counter is an int because a char could not reach 256 and the loop would not end.
    for (int byte = 0; byte < 256; ++byte) {
        const char c = static_cast<char>(byte);
        const std::string inner = std::string("a") + c + "a";
        SCOPED_TRACE("byte " + std::to_string(byte));
        EXPECT_EQ(token_after(inner + " = 1\n", 0, token::IDENTIFIER) == inner, quarl_detail::is_name_char(c));
        // Two tokens, the name and "=", come before the value; in the array probe the opening
        // quote makes it three. For "#" the value is cut to "a", which differs from "a#a", so the
        // table must say false.
        EXPECT_EQ(token_after("x = " + inner + "\n", 2, token::UNQUOTED_STRING) == inner,
                  quarl_detail::is_value_char(c));
        EXPECT_EQ(token_after("x = '" + inner + "'\n", 3, token::ARRAY_ELEMENT) == inner,
                  quarl_detail::is_element_char(c));
    }
}
