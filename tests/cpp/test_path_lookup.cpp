// Paths as the tools take them: "name[k]" for the k-th of a repeated name, a plain name for each
// occurrence, so that a section is reached past a field of its name.
#include <gtest/gtest.h>

#include "quarl/parse.h"
#include "quarl/path_lookup.h"

using namespace quarl;

namespace {

const char* const kText =
    "[Stage]\n  t = 1\n[]\n"           // lines 1-3
    "[Stage]\n  t = 2\n  u = 3\n[]\n"  // lines 4-7
    "output = x\n"                     // line 8
    "[output]\n  dir = res\n[]\n";     // lines 9-11

std::vector<int> lines_at(const Node& root, const std::string& path) {
    std::vector<int> lines;
    for (const Node* node : nodes_at(root, path)) {
        lines.push_back(node->line());
    }
    return lines;
}

}  // namespace

TEST(PathLookup, NamesEachOccurrenceOrTheOneIndexed) {
    auto root = parse_text(kText);
    const struct {
        const char* path;
        std::vector<int> lines;
    } cases[] = {
        {"Stage", {1, 4}},
        {"Stage/t", {2, 5}},
        {"Stage[2]/t", {5}},
        {"Stage[1]/t", {2}},
        {"Stage/u", {6}},           // only the second section holds it
        {"Stage[3]/t", {}},
        {"Stage[0]/t", {}},         // occurrences count from 1
        {"Stage[]/t", {}},
        {"output", {8, 9}},
        {"output/dir", {10}},       // past the field of the section's name
        {"output[2]/dir", {10}},    // as diff prints it
        {"output[1]/dir", {}},
        {"output/dir/deeper", {}},
        {"//Stage[2]//t/", {5}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(lines_at(*root, c.path), c.lines) << c.path;
    }
    EXPECT_EQ(nodes_at(*root, "").front(), root.get());
}

TEST(PathLookup, FirstPlaceAndIndexedPathReadBack) {
    auto root = parse_text(kText);
    EXPECT_EQ(node_at(*root, "Stage/t")->line(), 2);
    EXPECT_EQ(node_at(*root, "output/dir")->line(), 10);
    EXPECT_EQ(node_at(*root, "nothing"), nullptr);
    for (const char* path : {"Stage[2]/t", "Stage/t", "output[2]/dir", "output", "Stage[2]/u"}) {
        const Node* node = node_at(*root, path);
        ASSERT_NE(node, nullptr) << path;
        EXPECT_EQ(nodes_at(*root, indexed_path(*node)), std::vector<const Node*>{node}) << path;
    }
    EXPECT_EQ(indexed_path(*node_at(*root, "Stage[2]/u")), "Stage[2]/u");
    EXPECT_EQ(indexed_path(*node_at(*root, "output/dir")), "output[2]/dir");
    EXPECT_EQ(indexed_path(*node_at(*root, "Stage/t")), "Stage[1]/t");
}

TEST(PathLookup, OnePlaceRefusesAPathNamingSeveral) {
    auto root = parse_text(kText);
    EXPECT_EQ(one_node_at(*root, "Stage[2]/t")->line(), 5);
    EXPECT_EQ(one_node_at(*root, "output/dir")->line(), 10);
    EXPECT_EQ(one_node_at(*root, "Stage[2]/new"), nullptr);
    const struct {
        const char* path;
        const char* message;
    } refused[] = {
        {"Stage/t", "'Stage' names 2 places: <text>:1:1, <text>:4:1"},
        {"Stage", "'Stage' names 2 places"},
        {"Stage/new", "'Stage' names 2 places"},  // where to add it is unclear
        {"output", "'output' names 2 places: <text>:8:1, <text>:9:1"},
    };
    for (const auto& c : refused) {
        try {
            one_node_at(*root, c.path);
            ADD_FAILURE() << c.path;
        } catch (const Error& error) {
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
        }
    }
    try {
        one_node_at(*root, "Stage/t");
    } catch (const Error& error) {
        EXPECT_EQ(error.messages().back().message, "note: name one of them as 'Stage[1]', 'Stage[2]'");
    }
}
