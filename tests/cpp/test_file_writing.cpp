// Replacing files in place: carrying an edit over to a text another writer changed, and temporary
// names beside files of any legal name.
#include <gtest/gtest.h>

#include <string>

#include "file_replacement.h"
#include "text_merge.h"

namespace {

struct MergeCase {
    const char* name;
    const char* base;
    const char* ours;
    const char* theirs;
    const char* merged;  // null: a conflict
};

class MergeEdits : public ::testing::TestWithParam<MergeCase> {};

TEST_P(MergeEdits, CarriesOursOverToTheirs) {
    const MergeCase& c = GetParam();
    std::size_t line = 0;
    std::optional<std::string> merged = quarl_detail::merge_edits(c.base, c.ours, c.theirs, line);
    if (c.merged == nullptr) {
        EXPECT_FALSE(merged) << *merged;
        EXPECT_GT(line, 0u);
    } else {
        ASSERT_TRUE(merged);
        EXPECT_EQ(*merged, c.merged);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MergeEdits,
    ::testing::Values(
        MergeCase{"untouched", "a = 1\nb = 2\n", "a = 5\nb = 2\n", "a = 1\nb = 2\n", "a = 5\nb = 2\n"},
        MergeCase{"neighbouring_lines", "a = 1\nb = 2\nc = 3\n", "a = 5\nb = 2\nc = 3\n", "a = 1\nb = 7\nc = 3\n",
                  "a = 5\nb = 7\nc = 3\n"},
        MergeCase{"line_appended_there", "a = 1\nb = 2\n", "a = 5\nb = 2\n", "a = 1\nb = 2\nc = 3\n",
                  "a = 5\nb = 2\nc = 3\n"},
        MergeCase{"lines_removed_there", "a = 1\nb = 2\nc = 3\nd = 4\n", "a = 1\nb = 2\nc = 3\nd = 9\n",
                  "a = 1\nd = 4\n", "a = 1\nd = 9\n"},
        MergeCase{"both_insert_at_one_place", "[s]\n[]\n", "[s]\nx = 1\n[]\n", "[s]\ny = 2\n[]\n",
                  "[s]\ny = 2\nx = 1\n[]\n"},
        MergeCase{"same_change_on_both_sides", "a = 1\n", "a = 2\n", "a = 2\n", "a = 2\n"},
        MergeCase{"one_line_changed_on_both", "a = 1\nb = 2\n", "a = 5\nb = 2\n", "a = 6\nb = 2\n", nullptr},
        MergeCase{"line_removed_there", "a = 1\nb = 2\n", "a = 5\nb = 2\n", "b = 2\n", nullptr},
        MergeCase{"insert_inside_our_change", "a = 1\nb = 2\nc = 3\n", "a = 1\nx = 0\n", "a = 1\nb = 2\nz = 9\nc = 3\n",
                  nullptr}),
    [](const ::testing::TestParamInfo<MergeCase>& info) { return std::string(info.param.name); });

TEST(TemporaryName, FitsTheLimitAndCutsAtACharacterBoundary) {
    const std::string suffix = ".abcdefgh.tmp";
    EXPECT_EQ(quarl_detail::temporary_name("run.i", suffix, 255), ".run.i" + suffix);
    const std::string longest(255, 'n');
    EXPECT_EQ(quarl_detail::temporary_name(longest, suffix, 255).size(), 255u);
    // "é" is two bytes: a cut between them moves back before the first.
    std::string accented = std::string(240, 'a') + "\xc3\xa9" + "bc";
    std::string name = quarl_detail::temporary_name(accented, suffix, 255);
    EXPECT_LE(name.size(), 255u);
    EXPECT_EQ(name, "." + std::string(240, 'a') + suffix);
}

}  // namespace
