/*
 * Builds small node trees by hand and compares the exact text that rendering returns, or the
 * reason carried by the Error it throws. A helper hands each child to its parent and gives back a
 * raw pointer, so that a test can go on filling a nested section. Layout is checked for
 * indentation, quoting and blank lines, and refusals for names, values, comments and indent texts
 * that could not be read back.
 */
#include <gtest/gtest.h>

#include <limits>

#include "quarl/node.h"

using namespace quarl;

namespace {

// The raw pointer is taken before std::move empties the unique_ptr. The parent owns the child from
// then on, so the result must not be used after the parent is gone.
template <class T, class... Args>
T* add(Node& parent, Args&&... args) {
    auto child = std::make_unique<T>(std::forward<Args>(args)...);
    T* raw = child.get();
    parent.add_child(std::move(child));
    return raw;
}

}  // namespace

TEST(Render, NestedDocument) {
    Root root;
    add<Field>(root, "n", "3", false, '\'');
    auto* a = add<Section>(root, "a");
    add<Comment>(*a, "# note", false);
    add<Blank>(*a);
    auto* b = add<Section>(*a, "b");
    add<Field>(*b, "x", "1");
    // Each nested level adds one copy of the indent text, so x, two sections down, gets four
    // spaces. The Blank writes a bare line feed without indentation.
    EXPECT_EQ(root.render(0, "  "), "n = 3\n[a]\n  # note\n\n  [b]\n    x = 1\n  []\n[]\n");
    // The defaults are Python's: no indentation of the top, two spaces a level.
    EXPECT_EQ(root.render(), root.render(0, "  "));
    // The depth passed in counts, not the node's depth in its tree: b starts at depth 1 with two
    // spaces and x follows with four.
    EXPECT_EQ(b->render(1), "  [b]\n    x = 1\n  []\n");
}

TEST(Render, NodeForms) {
    struct Case {
        std::unique_ptr<Node> node;
        int indent;
        std::string expected;
    };
    // With the flag after the value set, the value is wrapped in three of the given quote
    // character; without it, the value is written as it stands, including quotes of its own. A
    // comment whose flag is set gets a single space whatever the indent, here 3.
    Case cases[] = {
        {std::make_unique<Root>(), 0, ""},
        {std::make_unique<Section>("s"), 0, "[s]\n[]\n"},
        {std::make_unique<Section>("s"), -1, "[s]\n[]\n"},
        {std::make_unique<Field>("e", "x${a b}y", false, '\''), 1, "  e = x${a b}y\n"},
        {std::make_unique<Field>("q", "'${a b} c;\n d'", false, '\''), 0, "q = '${a b} c;\n d'\n"},
        {std::make_unique<Field>("v", "a\"\"\nb", true, '"'), 0, "v = \"\"\"a\"\"\nb\"\"\"\n"},
        {std::make_unique<Field>("v", "x", true, '\''), 0, "v = '''x'''\n"},
        {std::make_unique<Comment>("# c", true), 3, " # c\n"},
        {std::make_unique<Blank>(), 5, "\n"},
        {std::make_unique<Field>("!include", "2", false, '\''), 0, "/!include = 2\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.node->render(c.indent, "  "), c.expected);
    }
}

// Text that would read back as something else is refused, naming the node and the reason; the
// constructors still take it (typed reads do not need QEL syntax).
TEST(Render, RefusesTextThatWouldNotReadBack) {
    struct Case {
        std::unique_ptr<Node> node;
        std::string reason;
    };
    // Context decides: blanks and '#' are refused outside quotes, and a row is empty both in
    // '1;;2' and in ' '. The value ends' fails because its quote would run into the closing three
    // and make four in a row.
    Case cases[] = {
        {std::make_unique<Field>("bad name", "1"), "a name holding"},
        {std::make_unique<Field>("", "1"), "an empty name"},
        {std::make_unique<Field>("a=b", "1"), "a name holding"},
        {std::make_unique<Field>("e", ""), "an empty value"},
        {std::make_unique<Field>("x", "1 2 3"), "a blank outside quotes"},
        {std::make_unique<Field>("x", "run#1"), "'#' outside quotes"},
        {std::make_unique<Field>("x", "x\n[evil]"), "a line feed in a plain value"},
        {std::make_unique<Field>("x", "'a"), "unbalanced quotes"},
        {std::make_unique<Field>("x", "'a'b'"), "unbalanced quotes"},
        {std::make_unique<Field>("x", "it's"), "unbalanced quotes"},
        {std::make_unique<Field>("x", "\"a'b\""), "inside a quoted array"},
        {std::make_unique<Field>("x", "'1;;2'"), "an empty row"},
        {std::make_unique<Field>("x", "' '"), "an empty row"},
        {std::make_unique<Field>("x", "${a"), "an unclosed"},
        {std::make_unique<Field>("x", "1${n}"), "a number directly before"},
        {std::make_unique<Field>("v", "a\"\"\"\nb", true, '"'), "its own triple quote"},
        {std::make_unique<Field>("v", "ends'", true, '\''), "ending with its own quote"},
        {std::make_unique<Field>("v", "x", true, 'x'), "a quote character other than"},
        {std::make_unique<Comment>("no marker", false), "does not start with '#'"},
        {std::make_unique<Comment>("# a\nb = 1", false), "a line feed in a comment"},
        {std::make_unique<Section>(""), "an empty name"},
        {std::make_unique<Section>("a b"), "a blank"},
        {std::make_unique<Section>("a]"), "']'"},
    };
    for (const Case& c : cases) {
        // ADD_FAILURE records the failure without throwing, so a case that renders by mistake does
        // not keep the later ones from running.
        try {
            c.node->render(0, "  ");
            ADD_FAILURE() << "rendered: " << c.reason;
        } catch (const Error& error) {
            EXPECT_NE(std::string(error.what()).find(c.reason), std::string::npos) << error.what();
        }
    }
    // The field itself is valid here, so the refusal can come from nothing but the indent text.
    try {
        Field("x", "1").render(1, "--");
        ADD_FAILURE() << "rendered with indent text '--'";
    } catch (const Error& error) {
        EXPECT_NE(std::string(error.what()).find("indent text '--'"), std::string::npos) << error.what();
    }
}

// A faulty node deep in a tree is named by its full path, and nothing is returned.
TEST(Render, RefusalNamesThePath) {
    Root root;
    auto* mesh = add<Section>(root, "Mesh");
    add<Field>(*mesh, "ok", "1");
    add<Field>(*mesh, "nx", "1 2");
    try {
        root.render();
        ADD_FAILURE() << "rendered";
    } catch (const Error& error) {
        EXPECT_NE(std::string(error.what()).find("cannot render field 'Mesh/nx': a blank outside quotes"),
                  std::string::npos)
            << error.what();
    }
}

TEST(Render, SectionDepthsAndNegativeIndent) {
    Section s("s");
    auto* inner = add<Section>(s, "t");
    add<Field>(*inner, "x", "1", false, '\'');
    add<Blank>(*inner);
    EXPECT_EQ(s.render(2, "\t"), "\t\t[s]\n\t\t\t[t]\n\t\t\t\tx = 1\n\n\t\t\t[]\n\t\t[]\n");
    // Depths below zero write no indentation but still count up: s at -1 and t at 0 start at the
    // margin, and x at 1 gets two spaces.
    EXPECT_EQ(s.render(-1, "  "), "[s]\n[t]\n  x = 1\n\n[]\n[]\n");
    // Depths at the ends of int: the depths below them do not overflow.
    EXPECT_EQ(s.render(std::numeric_limits<int>::max(), ""), "[s]\n[t]\nx = 1\n\n[]\n[]\n");
    EXPECT_EQ(s.render(std::numeric_limits<int>::min(), "  "), "[s]\n[t]\nx = 1\n\n[]\n[]\n");
}

TEST(Render, OnlyContainersWriteChildren) {
    Field f("f", "1", false, '\'');
    // The child is accepted by the field and simply left out of its text.
    f.add_child(std::make_unique<Field>("hidden", "2", false, '\''));
    EXPECT_EQ(f.render(0, "  "), "f = 1\n");
    Root root;
    auto* field = add<Field>(root, "a", "1", false, '\'');
    add<Comment>(root, "# after", true);
    (void)field;
    EXPECT_EQ(root.render(0, "  "), "a = 1\n # after\n");
}

// A single line feed at the very start of a document is not read as an empty line.
TEST(Render, DocumentStartingWithABlankLine) {
    Root root;
    add<Blank>(root);
    add<Field>(root, "x", "1", false, '\'');
    // One Blank at the start of a Root gives two line feeds, whereas at the start of a section or
    // rendered alone it gives one.
    EXPECT_EQ(root.render(0, "  "), "\n\nx = 1\n");
    Section section("s");
    add<Blank>(section);
    add<Blank>(section);  // a run of blank lines reads back as one
    EXPECT_EQ(section.render(0, "  "), "[s]\n\n[]\n");
    EXPECT_EQ(Blank().render(0, "  "), "\n");
}
