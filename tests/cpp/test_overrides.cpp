// Settling sibling lists: implicit sections merge, ":=" replaces, plain duplicates are reported.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "parse_driver.h"
#include "tree_helpers.h"
#include "node_access.h"

using quarl_detail::NodeAccess;
using quarl_test::parse_dump;
using quarl_test::parse_errors;
using Lines = std::vector<std::string>;

// In the dumps "*" marks an implicit section and each line ends with the node's line and column.
// An override removes the earlier field and stands at its own place, so "x := 3" comes after "y".
// Two sections with written headers stay apart even under one name, so an override in the second
// leaves the first alone. A field and a section may share a name, and names differ by case.
TEST(Overrides, Trees) {
    struct Case {
        std::string input;
        std::string tree;
    };
    const std::vector<Case> cases = {
        {"x = 1\ny = 2\nx := 3", "y = 2 2:1\nx = 3 3:1\n"},
        {"x = 1\nx := 2\nx := 3", "x = 3 3:1\n"},
        {"x := 1", "x = 1 1:1\n"},
        {"a/x = 1\na/y = 2", "[a]* 1:1\n  x = 1 1:1\n  y = 2 2:1\n"},
        {"[a]\nx = 1\n[]\na/x := 2", "[a] 1:1\n  x = 2 4:1\n"},
        {"[a]\nx = 1\n[]\n[a]\nx := 2\n[]", "[a] 1:1\n  x = 1 2:1\n[a] 4:1\n  x = 2 5:1\n"},
        {"[a]\nx = 1\n[]\n[a]\nx = 2\n[]", "[a] 1:1\n  x = 1 2:1\n[a] 4:1\n  x = 2 5:1\n"},
        {"[a]\n[b]\nx = 1\n[]\n[]\na/b/x := 2", "[a] 1:1\n  [b] 2:1\n    x = 2 6:1\n"},
        {"[x]\n[]\nx = 1", "[x] 1:1\nx = 1 3:1\n"},
        {"X = 1\nx = 2", "X = 1 1:1\nx = 2 2:1\n"},
        // an implicit section joins the latest explicit one of its name
        {"[a]\nx = 1\n[]\n[a]\ny = 1\n[]\na/x = 2", "[a] 1:1\n  x = 1 2:1\n[a] 4:1\n  y = 1 5:1\n  x = 2 7:1\n"},
        // a written header makes the merged section explicit, at the position of the first
        {"a/y = 1\n[a]\nx = 1\n[]", "[a] 1:1\n  y = 1 1:1\n  x = 1 3:1\n"},
        // comments and blank lines keep their places
        {"x = 1\n# c\n\n\nx := 2\n", "# c 2:1\nblank\nx = 2 5:1\n"},
        // merges reach several levels down
        {"a/b/x = 1\na/b/y = 2\na/c = 3\na/b/x := 4",
         "[a]* 1:1\n  [b]* 1:1\n    y = 2 2:1\n    x = 4 4:1\n  c = 3 3:1\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("input: " + c.input);
        EXPECT_EQ(parse_dump(c.input), c.tree);
    }
}

// The later field of a pair is the one reported, so three equal names give two errors. An override
// replaces only what stands before it: a plain "x" after "x := 1" is still a duplicate. The last
// case has no errors because each written section holds its own fields.
TEST(Overrides, Duplicates) {
    struct Case {
        std::string input;
        Lines errors;
    };
    const std::vector<Case> cases = {
        {"x = 1\nx = 2", {"2:1 duplicate field 'x': use ':=' to override"}},
        {"x := 1\nx = 2", {"2:1 duplicate field 'x': use ':=' to override"}},
        {"x = 1\nx = 2\nx = 3",
         {"2:1 duplicate field 'x': use ':=' to override", "3:1 duplicate field 'x': use ':=' to override"}},
        {"a/x := 2\n[a]\nx = 1\n[]", {"3:1 duplicate field 'x': use ':=' to override"}},
        {"[a]\nx = 1\n[]\na/x = 2", {"4:1 duplicate field 'x': use ':=' to override"}},
        // a pair inside a list that is settled again (after a merge) is still reported once
        {"[a]\nx = 1\nx = 2\n[]\na/y = 1", {"3:1 duplicate field 'x': use ':=' to override"}},
        {"[a]\n[b]\n[c]\nx = 1\nx = 2\n[]\n[]\n[]\na/b/c/y = 1", {"5:1 duplicate field 'x': use ':=' to override"}},
        {"[a]\n[b]\nx = 1\n[]\ny = 1\n[]\n[a]\n[b]\nx = 1\n[]\ny = 1\n[]", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("input: " + c.input);
        EXPECT_EQ(parse_errors(c.input), c.errors);
    }
}

// A failed parse still leaves a tree to inspect. Neither field is dropped, and the written header
// turns the section explicit while it keeps the position 1:1 of the path.
TEST(Overrides, OverrideBeforeHeaderKeepsBothAndFails) {
    quarl_detail::ParseDriver driver("", "a/x := 2\n[a]\nx = 1\n[]");
    EXPECT_FALSE(driver.parse());
    EXPECT_EQ(quarl_test::dump(*driver.root()), "[a] 1:1\n  x = 2 1:1\n  x = 1 3:1\n");
}

TEST(Overrides, PreAndPostLines) {
    const std::string main = "[a]\n  x = 1\n[]";
    EXPECT_EQ(parse_dump(main, {}, {"a/x := 2"}), "[a] 1:1\n  x = 2 4:1\n");
    EXPECT_EQ(parse_dump(main, {"a/x := 2"}, {}),
              "error: duplicate field 'x': use ':=' to override");
    EXPECT_EQ(parse_errors("a/x := 2\n" + main), (Lines{"3:3 duplicate field 'x': use ':=' to override"}));
}

namespace {

// Nodes built by hand have no location, which the dumps show as 0:0.
std::unique_ptr<quarl::Node> field(const std::string& name, const std::string& value) {
    return std::make_unique<quarl::Field>(name, value, false, '\'');
}

std::unique_ptr<quarl::Section> section(const std::string& name, bool implicit) {
    auto s = std::make_unique<quarl::Section>(name);
    NodeAccess::set_implicit(*s, implicit);
    return s;
}

// The dump needs a root, so the list is lent to a temporary one and taken back before that root is
// destroyed. Otherwise the nodes would go with it and the caller would be left with an empty list.
std::string dump_list(quarl_detail::NodeList& nodes) {
    quarl::Root root;
    NodeAccess::adopt_children(root, std::move(nodes));
    std::string text = quarl_test::dump(root);
    nodes = NodeAccess::take_children(root);
    return text;
}

}  // namespace

TEST(Overrides, HandMadeListsAreSettledAllTheWayDown) {
    // Sections that no driver built may hold lists that were never settled.
    quarl_detail::ParseDriver driver("", "");
    auto outer = section("s", false);
    auto t1 = section("t", true);
    t1->add_child(field("y", "1"));
    auto t2 = section("t", true);
    t2->add_child(field("z", "2"));
    outer->add_child(std::move(t1));
    outer->add_child(std::move(t2));
    quarl_detail::NodeList nodes;
    nodes.push_back(std::move(outer));
    // Only the outer section is in the list passed in, so the two "t" sections merge only if
    // settling descends into its children.
    driver.apply_overrides(nodes);
    EXPECT_EQ(dump_list(nodes), "[s] 0:0\n  [t]* 0:0\n    y = 1 0:0\n    z = 2 0:0\n");
    EXPECT_FALSE(driver.had_error());
}

TEST(Overrides, DroppedFieldsLeaveTheOverrideSet) {
    quarl_detail::ParseDriver driver("", "");
    quarl_detail::NodeList nodes;
    nodes.push_back(field("x", "1"));
    nodes.push_back(field("x", "2"));
    nodes.push_back(field("x", "3"));
    // Marks the second and third fields as overrides, standing in for what parsing ":=" would have
    // recorded.
    driver.add_settled_marks({nodes[1].get(), nodes[2].get()}, {});
    const quarl::Node* last = nodes[2].get();
    driver.apply_overrides(nodes);
    ASSERT_EQ(nodes.size(), 1u);
    EXPECT_EQ(nodes[0].get(), last);
    // The set holds raw pointers, so the entry of a dropped field has to go with it; one left
    // behind would point at a destroyed node.
    EXPECT_EQ(driver.override_fields().size(), 1u);
    EXPECT_EQ(driver.override_fields().count(last), 1u);
}

TEST(Overrides, DuplicateInHandMadeListUsesTheFieldsLocation) {
    quarl_detail::ParseDriver driver("driver.i", "");
    quarl_detail::NodeList nodes;
    nodes.push_back(field("x", "1"));
    nodes.push_back(field("x", "2"));
    // The file and position differ from the driver's own, so the message shows which of the two
    // was used.
    nodes[1]->_set_location(std::filesystem::path("other.i"), 7, 3);
    driver.apply_overrides(nodes);
    ASSERT_EQ(driver.errors().size(), 1u);
    EXPECT_EQ(driver.errors()[0].str(), "other.i:7:3: duplicate field 'x': use ':=' to override");
    EXPECT_TRUE(driver.had_error());
    EXPECT_EQ(nodes.size(), 2u);
}

// 100,000 nested sections, then an override that reaches the bottom through a path: every level
// merges once, and the work stays linear in the depth.
TEST(Overrides, DeepOverrideThroughAPath) {
    const int depth = 100000;
    std::string text;
    std::string path;
    for (int i = 0; i < depth; ++i) {
        text += "[s]\n";
        path += "s/";
    }
    text += "x = 1\n";
    for (int i = 0; i < depth; ++i) {
        text += "[]\n";
    }
    // The post line creates a chain of implicit sections, each of which has to join the written
    // section at its level before the two "x" fields meet in one list.
    auto root = quarl::parse_text(text, {}, {path + "x := 2"});
    const quarl::Node* x = root->find(path + "x");
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(static_cast<const quarl::Field*>(x)->raw_val(), "2");
    EXPECT_EQ(x->line(), 2 * depth + 3);  // the text ends with a line feed, and post adds one more
    EXPECT_EQ(x->parent()->children().size(), 1u);
}

TEST(Overrides, DeepDuplicateIsReportedOnce) {
    const int depth = 20000;
    std::string text;
    for (int i = 0; i < depth; ++i) {
        text += "[s]\n";
    }
    text += "x = 1\nx = 2\n";
    for (int i = 0; i < depth; ++i) {
        text += "[]\n";
    }
    std::string path;
    for (int i = 0; i < depth; ++i) {
        path += "s/";
    }
    text += path + "y = 1\n";
    EXPECT_EQ(parse_errors(text), (Lines{std::to_string(depth + 2) + ":1 duplicate field 'x': use ':=' to override"}));
}
