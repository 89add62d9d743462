// The grammar: the trees it builds, the syntax-error messages and their positions, and the order in
// which it asks for tokens.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "include_node.h"
#include "parse_driver.h"
#include "tree_helpers.h"

using quarl_test::parse_dump;
using quarl_test::parse_errors;
using Lines = std::vector<std::string>;

TEST(Parser, TreeShapes) {
    struct Case {
        std::string input;
        std::string tree;
    };
    // A dump line is the node and its line:column, indented by two blanks per level. A star marks
    // a section that exists only because a path runs through it: "[x/y]" gives x a star and y
    // none. Several empty lines in a row become one blank node. Empty path parts are dropped, so
    // a//b equals a/b, but a name made only of slashes is kept.
    const std::vector<Case> cases = {
        {"", ""},
        {"# only a comment\n\n\n", "# only a comment 1:1\nblank\n"},
        {"x = 1", "x = 1 1:1\n"},
        {"x := 1", "x = 1 1:1\n"},
        {"x :override= 1", "x = 1 1:1\n"},
        {"a/b/c = 1", "[a]* 1:1\n  [b]* 1:1\n    c = 1 1:1\n"},
        {"[x/y]\n[]", "[x]* 1:1\n  [y] 1:1\n"},
        {"a//b = 1", "[a]* 1:1\n  b = 1 1:1\n"},
        {"/ = 1", "/ = 1 1:1\n"},
        {"// = 1", "// = 1 1:1\n"},
        {"b = 1 # d", "b = 1 1:1\n# d 1:7\n"},
        {"[a]\n[b]\nx = 1\n[]\n[]", "[a] 1:1\n  [b] 2:1\n    x = 1 3:1\n"},
        {"  [ a ]\n  v = +5\n[]", "[a] 1:3\n  v = +5 2:3\n"},
        {"x = '''q'''\ny = 2", "x = '''q''' 1:1\ny = 2 2:1\n"},
        {"s = \"\"\"t\"\"\"\nu = v", "s = \"\"\"t\"\"\" 1:1\nu = v 2:1\n"},
        {"x = ${a}b\ny = 1.5e3\nz = '1 2'", "x = ${a}b 1:1\ny = 1.5e3 2:1\nz = '1 2' 3:1\n"},
        {"x = 1\n\n\ny = 2\n", "x = 1 1:1\nblank\ny = 2 4:1\n"},
        {"[a]\n\n  # c\n  x = 1\n[]\n", "[a] 1:1\n  blank\n  # c 3:3\n  x = 1 4:3\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("input: " + c.input);
        EXPECT_EQ(parse_dump(c.input), c.tree);
    }
}

// Every place where the grammar can detect an error, with the tokens it admits there.
TEST(Parser, SyntaxErrors) {
    struct Case {
        std::string input;
        Lines errors;
    };
    // An error at the end of the file is placed at the last token read: in "x = hello world" that
    // is world, column 11, which starts a new item without "=". An unclosed section adds a note
    // with the place of its header. In the last case both a and d are open, and only the
    // innermost, d, is named.
    const std::vector<Case> cases = {
        // after a complete top-level item list
        {"[]", {"1:1 syntax error, unexpected [], expecting end of file"}},
        {"x = 1\n[]\n", {"2:1 syntax error, unexpected [], expecting end of file"}},
        // after an identifier
        {"x", {"1:1 syntax error, unexpected end of file, expecting = or :="}},
        {"x = hello world", {"1:11 syntax error, unexpected end of file, expecting = or :="}},
        {"x\ny = 1", {"2:1 syntax error, unexpected identifier, expecting = or :="}},
        {"x # c", {"1:3 unexpected character '#'", "1:5 syntax error, unexpected identifier, expecting = or :="}},
        // after "["
        {"[ ]", {"1:3 syntax error, unexpected ']', expecting section path"}},
        {"[", {"1:1 syntax error, unexpected end of file, expecting section path"}},
        // after "[" and a section path
        {"[a b]", {"1:4 syntax error, unexpected section path, expecting ']'"}},
        {"[a", {"1:2 syntax error, unexpected end of file, expecting ']'"}},
        // after "!include"
        {"!include\nx = 1", {"2:1 syntax error, unexpected identifier, expecting include path"}},
        // after "=" or ":="
        {"x =\n", {"1:4 syntax error, unexpected end of file"}},
        {"x := \ny = 1", {"2:1 syntax error, unexpected identifier"}},
        // after an opening array quote
        {"x = ';'", {"1:6 syntax error, unexpected ;"}},
        {"x = '", {"1:5 syntax error, unexpected end of file"}},
        // after one or more array elements
        {"x = '1 2\n", {"1:9 syntax error, unexpected end of file, expecting \"'\" or ;"}},
        {"x = '1", {"1:6 syntax error, unexpected end of file, expecting \"'\" or ;"}},
        // after ";" in an array
        {"x = '1;'", {"1:8 syntax error, unexpected \"'\", expecting integer or floating-point number or array "
                      "element or brace expression"}},
        // the item list of a section
        {"[a]\nx=1\n", {"2:4 syntax error, unexpected end of file", "1:1 note: section 'a' opened here"}},
        {"[a]\n", {"1:4 syntax error, unexpected end of file", "1:1 note: section 'a' opened here"}},
        {"[a]\n  [b/c]\n  []\n  [d]\n", {"4:6 syntax error, unexpected end of file", "4:3 note: section 'd' opened here"}},
    };
    for (const auto& c : cases) {
        // Adds the input to any failure message, since the table row is not otherwise visible.
        SCOPED_TRACE("input: " + c.input);
        EXPECT_EQ(parse_errors(c.input), c.errors);
    }
}

TEST(Parser, LexicalAndSyntaxErrorsInOrder) {
    // The number ends at 12, so the stray characters are reported one by one and skipped. The x
    // between the braces is then left as the start of an item without "=", which gives the syntax
    // error.
    EXPECT_EQ(parse_errors("x = 12${x}"),
              (Lines{"1:7 unexpected character '$'", "1:8 unexpected character '{'", "1:10 unexpected character '}'",
                     "1:10 syntax error, unexpected end of file, expecting = or :="}));
    // The newline ends the header, so the bracket on the next line is a stray character. The
    // grammar still waits for the closing one.
    EXPECT_EQ(parse_errors("[a\n]"),
              (Lines{"1:3 newline in section header", "2:1 unexpected character ']'",
                     "2:1 syntax error, unexpected end of file, expecting ']'"}));
    // A stray character by itself is skipped without disturbing the grammar, so no syntax error
    // follows.
    EXPECT_EQ(parse_errors("x = 1\n%\ny = 2\n"), (Lines{"2:1 unexpected character '%'"}));
}

// A text made of stray bytes or duplicates lists the first diagnostics and counts the rest in one
// last entry, whichever kinds they are.
TEST(Parser, DiagnosticsAreListedUpToALimit) {
    struct Case {
        std::string input;
        std::string first;
        std::string last;
    };
    // The first line is no duplicate, so 151 lines give 150 diagnostics: 100 are listed and 50
    // counted.
    std::string duplicates;
    for (int i = 0; i < 151; ++i) {
        duplicates += "x = 1\n";
    }
    // The numbers are worked out for a limit of 100 and must change with kMaxDiagnostics. At
    // exactly 100 there is no closing entry, and at 101 it uses the singular. That entry belongs
    // to no place in the text, hence 0:0.
    const Case cases[] = {
        {std::string(250, '%'), "1:1 unexpected character '%'", "0:0 150 more diagnostics not listed"},
        {std::string(101, '%'), "1:1 unexpected character '%'", "0:0 1 more diagnostic not listed"},
        {std::string(100, '%'), "1:1 unexpected character '%'", "1:100 unexpected character '%'"},
        {duplicates, "2:1 duplicate field 'x': use ':=' to override", "0:0 50 more diagnostics not listed"},
    };
    for (const Case& c : cases) {
        Lines errors = parse_errors(c.input);
        // The one extra place is for the entry that counts the rest.
        ASSERT_LE(errors.size(), quarl::kMaxDiagnostics + 1) << c.input;
        EXPECT_EQ(errors.front(), c.first);
        EXPECT_EQ(errors.back(), c.last);
    }
}

TEST(Parser, SyntaxErrorCarriesTheFileName) {
    quarl_detail::ParseDriver driver("dir/in.i", "x");
    EXPECT_FALSE(driver.parse());
    // ASSERT, because errors()[0] is read next and must exist.
    ASSERT_EQ(driver.errors().size(), 1u);
    EXPECT_EQ(driver.errors()[0].str(), "dir/in.i:1:1: syntax error, unexpected end of file, expecting = or :=");
}

TEST(Parser, StrayCloseAtTopLevelRunsSetRootFirst) {
    // The item list is complete by the time the stray close is seen, so the root is already set
    // when the error is raised. A root that is not null therefore does not mean that the parse
    // succeeded.
    quarl_detail::ParseDriver driver("", "x = 1\n[]\n");
    EXPECT_FALSE(driver.parse());
    ASSERT_NE(driver.root(), nullptr);
    EXPECT_EQ(quarl_test::dump(*driver.root()), "x = 1 1:1\n");
}

TEST(Parser, LexicalErrorAloneStillBuildsTheRoot) {
    // The grammar accepts the rest once % is skipped, yet parse() still returns false, because a
    // diagnostic was recorded.
    quarl_detail::ParseDriver driver("", "%\nx = 1\n");
    EXPECT_FALSE(driver.parse());
    ASSERT_NE(driver.root(), nullptr);
    EXPECT_EQ(quarl_test::dump(*driver.root()), "x = 1 2:1\n");
    ASSERT_EQ(driver.errors().size(), 1u);
    EXPECT_EQ(driver.errors()[0].message, "unexpected character '%'");
}

TEST(Parser, IncludePlaceholder) {
    // The path holds a blank and is followed by two more: the inner one is kept, the trailing ones
    // are cut. The indent puts the node at column 3.
    quarl_detail::ParseDriver driver("main.i", "x = 1\n  !include sub dir/f.i  \n");
    ASSERT_TRUE(driver.parse());
    auto children = driver.root()->children();
    ASSERT_EQ(children.size(), 2u);
    // The type reported below is Blank, as for an empty line, so only the cast tells an include
    // from one.
    auto* include = dynamic_cast<const quarl_detail::IncludeNode*>(children[1]);
    ASSERT_NE(include, nullptr);
    EXPECT_EQ(include->include_path(), "sub dir/f.i");
    EXPECT_EQ(include->type(), quarl::NodeType::Blank);
    // The placeholder has no path and renders to nothing, so it leaves no text of its own in the
    // output.
    EXPECT_EQ(include->path(), "");
    EXPECT_EQ(include->render(0, "  "), "");
    EXPECT_EQ(include->filename(), "main.i");
    EXPECT_EQ(include->line(), 2);
    EXPECT_EQ(include->column(), 3);
    auto copy = include->clone();
    // The cast does not check anything, so clone() has to return an IncludeNode here and not a
    // plain node.
    EXPECT_EQ(static_cast<quarl_detail::IncludeNode&>(*copy).include_path(), "sub dir/f.i");
    // A copy spliced from a held tree still places errors about the include at its line.
    EXPECT_EQ(copy->filename(), "main.i");
    EXPECT_EQ(copy->line(), 2);
    EXPECT_EQ(copy->column(), 3);
}

TEST(Parser, NodesShareOneFileName) {
    quarl_detail::ParseDriver driver("in.i", "[a]\nx = 1\n# c\n[]\ny/z = 2\n");
    ASSERT_TRUE(driver.parse());
    const quarl::Node* a = driver.root()->find("a");
    const quarl::Node* x = driver.root()->find("a/x");
    const quarl::Node* z = driver.root()->find("y/z");
    EXPECT_EQ(a->filename(), "in.i");
    // Compares addresses, not text: the nodes must refer to one stored string. This needs
    // filename() to return a reference, so returning a copy would not even compile.
    EXPECT_EQ(&a->filename(), &x->filename());
    // z comes from a path and not from inside a section, and it shares the name too.
    EXPECT_EQ(&a->filename(), &z->filename());
    EXPECT_EQ(&a->filename(), &a->children(quarl::NodeType::Comment)[0]->filename());
}

TEST(Parser, TextWithoutFileNameGivesEmptyNames) {
    quarl_detail::ParseDriver driver("", "[a]\nx = 1\n[]\n");
    ASSERT_TRUE(driver.parse());
    EXPECT_TRUE(driver.root()->find("a/x")->filename().empty());
    // The root stands for no written line, so its line is 0, while real lines count from 1.
    EXPECT_EQ(driver.root()->line(), 0);
}

TEST(Parser, VerbatimFlagBelongsToOneField) {
    // The plain y sits between two triple-quoted fields, so a flag or quote left over from x would
    // show up in it.
    auto root = quarl::parse_text("x = '''q'''\ny = 2\nz = \"\"\"w\"\"\"\n");
    auto* x = static_cast<const quarl::Field*>(root->find("x"));
    auto* y = static_cast<const quarl::Field*>(root->find("y"));
    auto* z = static_cast<const quarl::Field*>(root->find("z"));
    EXPECT_TRUE(x->is_verbatim());
    EXPECT_EQ(x->quote(), '\'');
    EXPECT_FALSE(y->is_verbatim());
    // An unquoted value still reports a quote character, the single one.
    EXPECT_EQ(y->quote(), '\'');
    EXPECT_TRUE(z->is_verbatim());
    EXPECT_EQ(z->quote(), '"');
}

TEST(Parser, DeeplyNestedSections) {
    // Deep enough that one nested call per level could use up the stack, in parsing as well as in
    // destroying the tree when root goes out of scope.
    const int depth = 100000;
    std::string text;
    for (int i = 0; i < depth; ++i) {
        text += "[s]\n";
    }
    text += "x = 1\n";
    for (int i = 0; i < depth; ++i) {
        text += "[]\n";
    }
    auto root = quarl::parse_text(text);
    // Walks down in a loop, so that the test itself does not recurse.
    const quarl::Node* node = root.get();
    int levels = 0;
    // The empty check must come first, as it guards children()[0]. The walk ends at the innermost
    // section, whose first child is the field x.
    while (!node->children().empty() && node->children()[0]->type() == quarl::NodeType::Section) {
        node = node->children()[0];
        ++levels;
    }
    EXPECT_EQ(levels, depth);
    EXPECT_EQ(node->children()[0]->line(), depth + 1);
}
