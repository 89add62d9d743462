/*
 * Pins how a message and its place become text. A place is printed only as far as it is known: a
 * column needs a line, and a line needs a file name. An Error may be made from plain text, from
 * text with a field that gives the place, or from a list, whose messages what() joins with line
 * feeds.
 */
#include <gtest/gtest.h>

#include "quarl/error.h"
#include "quarl/node.h"

using namespace quarl;

TEST(ErrorMessage, DisplayForm) {
    struct Case {
        ErrorMessage message;
        std::string expected;
    };
    const Case cases[] = {
        {{"a.i", 4, 7, "m"}, "a.i:4:7: m"},
        {{"a.i", 4, 0, "m"}, "a.i:4: m"},
        {{"a.i", 0, 9, "m"}, "a.i: m"},
        {{"", 12, 3, "m"}, "m"},
        {{"", 0, 0, ""}, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.message.str(), c.expected);
    }
}

TEST(Error, PlainForm) {
    Error e("unterminated brace expression");
    EXPECT_STREQ(e.what(), "unterminated brace expression");
    ASSERT_EQ(e.messages().size(), 1u);
    EXPECT_TRUE(e.messages()[0].filename.empty());
    EXPECT_EQ(e.messages()[0].line, 0);
    EXPECT_EQ(e.messages()[0].column, 0);
}

TEST(Error, LocatedForm) {
    Field parsed("x", "1", false, '\'');
    parsed._set_location("f", 3, 5);
    EXPECT_STREQ(Error("bad", &parsed).what(), "f:3:5: bad");
    EXPECT_STREQ(Error("bad", nullptr).what(), "bad");

    Field built("x", "1", false, '\'');
    built._set_location("", 7, 2);
    Error unnamed("bad", &built);
    EXPECT_STREQ(unnamed.what(), "bad");
    EXPECT_EQ(unnamed.messages()[0].line, 7);
    EXPECT_EQ(unnamed.messages()[0].column, 2);
}

TEST(Error, ListForm) {
    Error two(std::vector<ErrorMessage>{{"a", 1, 2, "first"}, {"", 0, 0, "second"}});
    EXPECT_STREQ(two.what(), "a:1:2: first\nsecond");
    EXPECT_EQ(two.messages().size(), 2u);
    Error none(std::vector<ErrorMessage>{});
    EXPECT_STREQ(none.what(), "");
    EXPECT_TRUE(none.messages().empty());
}
