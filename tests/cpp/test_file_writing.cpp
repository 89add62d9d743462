// Replacing files in place: the replacement itself (on every platform), carrying an edit over to a
// text another writer changed, and temporary names beside files of any legal name.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "file_descriptor.h"
#include "file_replacement.h"
#include "scratch_directory.h"
#include "support.h"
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

using FileReplacementTest = ScratchDirectoryTest;

std::string text_of(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Old files and new ones, under names of several scripts, with line ends kept byte for byte: each
// ends with only the new text in place and nothing else left in the folder.
TEST_F(FileReplacementTest, ReplacesOldFilesAndMakesNewOnes) {
    const std::filesystem::path names[] = {
        dir / "plain.i",
        dir / std::filesystem::u8path("\xc3\xa9tude-\xc3\xbc.i"),
        dir / std::filesystem::u8path("\xd0\xbc\xd0\xb5\xd1\x88") / std::filesystem::u8path("\xe7\xbd\x91\xe6\xa0\xbc.i"),
    };
    for (const std::filesystem::path& path : names) {
        std::filesystem::create_directories(path.parent_path());
        for (bool existed : {false, true}) {
            if (existed) {
                std::ofstream(path, std::ios::binary) << "x = 1\r\n";
            } else {
                std::filesystem::remove(path);
            }
            quarl_detail::FileReplacement replacement(path);
            replacement.lock();
            EXPECT_EQ(replacement.existed(), existed) << path.u8string();
            EXPECT_EQ(replacement.current_text(), existed ? "x = 1\r\n" : "") << path.u8string();
            replacement.stage("x = 2\r\ny = 'caf\xc3\xa9'\n");
            replacement.commit();
            EXPECT_EQ(text_of(path), "x = 2\r\ny = 'caf\xc3\xa9'\n") << path.u8string();
            for (const auto& entry : std::filesystem::directory_iterator(path.parent_path())) {
                EXPECT_NE(entry.path().filename().u8string()[0], '.') << "left behind: " << entry.path().u8string();
            }
        }
    }
}

// A name relative to the working directory is written where it names.
TEST_F(FileReplacementTest, ReplacesAFileNamedRelatively) {
    write("relative.i", "x = 1\n");
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    quarl_detail::write_file_atomically("relative.i", "x = 2\n");
    std::filesystem::current_path(before);
    EXPECT_EQ(text_of(dir / "relative.i"), "x = 2\n");
}

// A file open for reading (as a parse holds it) is replaced all the same, and the reader goes on
// reading the text it opened.
TEST_F(FileReplacementTest, ReplacesAFileWhileItIsBeingRead) {
    const std::filesystem::path path = write("read.i", "old text\n");
    const int fd = quarl_detail::open_for_reading(path);
    ASSERT_GE(fd, 0);
    quarl_detail::write_file_atomically(path, "new text\n");
    char got[8] = {};
    EXPECT_EQ(quarl_detail::read_some(fd, got, 3), 3);
    EXPECT_EQ(std::string(got, 3), "old");
    quarl_detail::close_descriptor(fd);
    EXPECT_EQ(text_of(path), "new text\n");
}

TEST_F(FileReplacementTest, RefusesWhatIsNotARegularFile) {
    std::filesystem::create_directories(dir / "folder.i");
    EXPECT_EQ(error_of([&] { quarl_detail::write_file_atomically(dir / "folder.i", "x = 1\n"); }),
              "cannot write '" + (dir / "folder.i").u8string() + "': it is not a regular file");
}

}  // namespace
