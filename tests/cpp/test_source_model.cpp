// One document over files and editor buffers: texts that stand in for files, a file's text changed
// in place, and the findings of the whole document.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quarl/check.h"
#include "quarl/source.h"
#include "scratch_directory.h"

namespace {

using SourceModel = ScratchDirectoryTest;

// Turns findings into their printed lines, so that one comparison covers place, message and order.
std::vector<std::string> shown(const std::vector<quarl::Finding>& findings) {
    std::vector<std::string> lines;
    for (const quarl::Finding& finding : findings) {
        lines.push_back(finding.str());
    }
    return lines;
}

// Lists the bare file names in the document's own order, so a test also pins the order in which
// includes are followed.
std::vector<std::string> paths(const quarl::SourceDocument& doc) {
    std::vector<std::string> out;
    for (const quarl::SourceFile& file : doc.files()) {
        out.push_back(file.path().filename().string());
    }
    return out;
}

TEST_F(SourceModel, OverlaysStandInForTheMainFileAndIncludedFiles) {
    // `unsaved.i` is never written to disk, so its `b` can come only from the overlay, while
    // `on_disk.i` exists with a different value, so reading 2 for `a` shows that the overlay wins
    // over the disk.
    auto main = write("main.i", "!include on_disk.i\n!include unsaved.i\n");
    write("on_disk.i", "a = 1\n");
    // Keys name the files however they are written: relative, through "..", or not on disk at all.
    quarl::Overlays overlays{{dir / "sub" / ".." / "on_disk.i", "a = 2\n"}, {dir / "unsaved.i", "b = 3\n"}};
    quarl::SourceDocument doc = quarl::SourceDocument::open(main, overlays);
    EXPECT_EQ(paths(doc), (std::vector<std::string>{"main.i", "on_disk.i", "unsaved.i"}));
    EXPECT_EQ(doc.tree().param<long long>("a"), 2);
    EXPECT_EQ(doc.tree().param<long long>("b"), 3);

    // Here the main file itself is replaced. The buffer has no include lines, so the two files
    // named on disk drop out of the document.
    quarl::SourceDocument buffer = quarl::SourceDocument::open(main, {{main, "c = 4\n"}});
    EXPECT_EQ(paths(buffer), std::vector<std::string>{"main.i"});
    EXPECT_FALSE(buffer.files().front().read_from_disk());
}

TEST_F(SourceModel, LinesJoinedAroundTheTextReadAsTheParseReadsThem) {
    const std::string text = "!include one.i\n[s]\n  x = 1\n[]\n";
    auto main = write("main.i", text);
    write("one.i", "a = 1\n");
    const std::vector<std::string> pre{"p = 0"};
    const std::vector<std::string> post{"s/x := 2", "fresh = 3"};
    quarl::SourceDocument doc = quarl::SourceDocument::with_lines(main, pre, text, post);
    EXPECT_EQ(doc.tree().param<long long>("s/x"), 2);
    EXPECT_EQ(doc.tree().find("fresh")->line(), 8) << "lines count the joined text";
    // A post line that creates a field is told apart as the parse tells it: the same findings.
    EXPECT_EQ(shown(doc.findings()), shown(quarl::check_file(main, pre, post)));
    // Two empty lists would also compare equal above, so the count makes sure there is a finding
    // to compare.
    EXPECT_EQ(shown(doc.findings()).size(), 1u);

    // The edit of a joined line is accepted in memory; it is `write()` that must throw. The catch
    // block checks the message, and the failure after the call covers the case where nothing is
    // thrown.
    doc.set_raw("p", "5");
    try {
        doc.write();
        ADD_FAILURE() << "the joined lines were written into the file";
    } catch (const quarl::Error& error) {
        EXPECT_NE(std::string(error.what()).find("joined"), std::string::npos) << error.what();
    }
    // A newly opened document reads the disk, which shows that the refused write left the file
    // alone.
    EXPECT_EQ(quarl::SourceDocument::open(main).files().front().text(), text);
}

TEST_F(SourceModel, UpdateTextReadsTheFileAgainAndFollowsItsIncludes) {
    auto main = write("main.i", "!include one.i\nx = ${a}\n");
    auto one = write("one.i", "a = 1\n");
    write("two.i", "a = 7\n");
    quarl::SourceDocument doc = quarl::SourceDocument::open(main);
    EXPECT_EQ(doc.tree().param<long long>("x"), 1);

    // The return value tells whether the path is a file of the document. The tree is settled again
    // at once, so `x` in the main file follows the new `a` without a further call.
    EXPECT_TRUE(doc.update_text(one, "a = 5\n"));
    EXPECT_EQ(doc.tree().param<long long>("x"), 5);
    EXPECT_EQ(doc.file(one).text(), "a = 5\n");
    EXPECT_FALSE(doc.file(one).changed()) << "the new text is the text as read";

    EXPECT_TRUE(doc.update_text(main, "!include two.i\nx = ${a}\n"));
    EXPECT_EQ(paths(doc), (std::vector<std::string>{"main.i", "two.i"}));
    EXPECT_EQ(doc.tree().param<long long>("x"), 7);
    // The new main text includes `two.i` in place of `one.i`, so the old file has left the
    // document and asking for it throws.
    EXPECT_THROW(doc.file(one), quarl::Error);

    EXPECT_FALSE(doc.update_text(one, "a = 9\n")) << "no longer a file of the document";
    EXPECT_FALSE(doc.update_text(dir / "elsewhere.i", ""));
    EXPECT_TRUE(doc.update_text(main, "!include one.i\nx = ${a}\n"));
    // The value tells the sources apart: 5 would be the earlier buffer, 9 the update that was
    // refused, and 1 is what the disk holds.
    EXPECT_EQ(doc.tree().param<long long>("x"), 1) << "a file included again is read from disk again";
}

TEST_F(SourceModel, AnUpdatedBufferIsWrittenAsItStands) {
    auto main = write("main.i", "!include one.i\n");
    auto one = write("one.i", "a = 1\nb = 2\n");
    quarl::SourceDocument doc = quarl::SourceDocument::open(main);
    doc.update_text(one, "a = 1\n# typed, not saved\nb = 2\n");
    doc.set_raw("a", "3");
    // The disk still has the two-line text while the buffer has three lines. Writing must carry
    // over the typed comment line as well as the edit of `a`, in memory and on disk alike.
    doc.write();
    EXPECT_EQ(doc.file(one).text(), "a = 3\n# typed, not saved\nb = 2\n");
    EXPECT_EQ(quarl::SourceDocument::open(main).file(one).text(), "a = 3\n# typed, not saved\nb = 2\n");
}

TEST_F(SourceModel, FindingsReportEachProblemOnceWithTheTextsHeld) {
    auto main = write("main.i", "!include one.i\nS/y := 2\n[S]\ndt = 1\ndt = 0.5\n[]\n");
    auto one = write("one.i", "a = 1\n");
    quarl::SourceDocument doc = quarl::SourceDocument::open(main);
    const std::vector<std::string> expected{
        main.string() + ":5:1: duplicate field 'dt': use ':=' to override",
        main.string() + ":2:1: warning: 'S/y' overrides nothing: no such field was set before, so this creates it",
    };
    EXPECT_EQ(shown(doc.findings()), expected);
    EXPECT_EQ(shown(quarl::check_file(main)), expected);

    // A buffer's problems, in an included file and in the lines it adds; none of the file on disk.
    doc.update_text(one, "a = 1\na = 2\nz = ${nothing}\n");
    // The findings of the included buffer stand between the main file's error and its warning.
    // Column 5 in `z = ${nothing}` is where the value begins.
    EXPECT_EQ(shown(doc.findings()), (std::vector<std::string>{
                                         expected[0],
                                         one.string() + ":2:1: duplicate field 'a': use ':=' to override",
                                         one.string() + ":3:5: brace expression: no parameter 'nothing' found in tree",
                                         expected[1],
                                     }));

    // Replacing the main text also drops its earlier findings, as the `dt` and `S/y` lines are
    // gone; the include that cannot be opened is reported as a finding and the update still
    // returns true.
    EXPECT_TRUE(doc.update_text(main, "!include missing.i\n"));
    EXPECT_EQ(shown(doc.findings()),
              std::vector<std::string>{main.string() + ":1:1: cannot open include file 'missing.i'"});
}

// The item that wrote `path` of the tree, as "file:line: written text".
std::string origin_of(const quarl::SourceDocument& doc, const quarl::Node* node) {
    // A missing path or origin becomes text, so a wrong case fails with a readable difference
    // instead of a null dereference.
    if (node == nullptr) {
        return "no node";
    }
    std::optional<quarl::SourceDocument::Origin> origin = doc.origin(*node);
    if (!origin) {
        return "no origin";
    }
    const quarl::SyntaxItem& item = origin->file->items()[origin->item];
    // Only the first line of the item is kept. Without a newline `find` gives `npos`, and `substr`
    // then takes the whole text.
    std::string_view written = origin->file->slice(item.span);
    return origin->file->path().filename().string() + ":" + std::to_string(item.line) + ": " +
           std::string(written.substr(0, written.find('\n')));
}

TEST_F(SourceModel, EveryNodeKnowsTheItemThatWroteIt) {
    auto main = write("main.i", "!include part.i\na/b := 3  # wins\n[s]\n  !include part.i\n[]\n[t/u]\n[]\n");
    write("part.i", "a/b = 1\nc = 2  # note\n");
    quarl::SourceDocument doc = quarl::SourceDocument::open(main);
    const quarl::Node& tree = doc.tree();
    const quarl::Node* c = tree.find("c");
    ASSERT_NE(c, nullptr);
    // The root's children begin with the section `a` made by `a/b = 1`, then `c`, then the
    // comment, hence index 2.
    const quarl::Node* note = c->parent()->child(2);  // the inline comment follows its field
    ASSERT_EQ(note->type(), quarl::NodeType::Comment);
    const std::pair<const quarl::Node*, std::string> cases[] = {
        {tree.find("a/b"), "main.i:2: a/b := 3  # wins"},  // the override that wins
        {tree.find("a"), "part.i:1: a/b = 1"},             // the implicit section of the first path
        {c, "part.i:2: c = 2  # note"},
        {note, "part.i:2: c = 2  # note"},
        {tree.find("s/c"), "part.i:2: c = 2  # note"},     // the same file spliced a second time
        {tree.find("s"), "main.i:3: [s]"},
        {tree.find("t"), "main.i:6: [t/u]"},
        {tree.find("t/u"), "main.i:6: [t/u]"},
    };
    for (const auto& [node, expected] : cases) {
        EXPECT_EQ(origin_of(doc, node), expected);
    }
}

TEST_F(SourceModel, AValueSetOnItsLineStaysSetWhenTheTreeIsSettledAgain) {
    auto main = write("main.i", "!include part.i\n[s]\n  !include part.i\n[]\n[m]\n  x = 1\n[]\nm/x := 2\n");
    auto part = write("part.i", "c = 2  # note\nd = 1\n");
    quarl::SourceDocument doc = quarl::SourceDocument::open(main);
    // The override's implicit section "m" was merged away while settling: only live nodes are touched.
    doc.set("m/x", 3);
    EXPECT_EQ(doc.tree().param<long long>("m/x"), 3);
    doc.set("c", 7);
    EXPECT_EQ(doc.tree().param<long long>("s/c"), 7) << "the edit reaches every copy of the file";
    doc.set("s/c", 8);
    EXPECT_EQ(doc.file(part).text(), "c = 8  # note\nd = 1\n");
    doc.add("s/e", 1);  // settles the tree again from the files' own trees
    EXPECT_EQ(doc.tree().param<long long>("c"), 8);
    EXPECT_EQ(doc.tree().param<long long>("s/c"), 8);
    // In `c = 8  # note` the `#` is the eighth character, and the comment node comes right after
    // `c` among the root's children.
    EXPECT_EQ(doc.tree().find("c")->parent()->child(1)->column(), 8) << "the comment moved with the value";
}

TEST_F(SourceModel, EditsAreDiffedAndMergedAgainstTheTextAsRead) {
    // The three comment lines keep `d` away from the edited lines, which leaves it outside the
    // diff's context and lets another writer's change to it merge without touching these edits.
    auto main = write("main.i", "a = 1\nb = 2\nc = 3\n# one\n# two\n# three\nd = 4\n");
    quarl::SourceDocument doc = quarl::SourceDocument::open(main);
    doc.set_raw("b", "20");
    doc.set_raw("c", "30");
    doc.remove("b");                 // overlaps the first edit
    doc.add_raw("e", "5", "", "a");  // where the removed line stood
    doc.set_raw("a", "1");           // an edit that changes nothing
    EXPECT_EQ(doc.file(main).text(), "a = 1\ne = 5\nc = 30\n# one\n# two\n# three\nd = 4\n");
    // The hunk spans six lines on both sides: `a`, two changed lines and three lines of context.
    // `a = 1` appears as context because setting it to the same text is no change.
    EXPECT_EQ(doc.diff(),
              "--- a/" + main.u8string() + "\n+++ b/" + main.u8string() +
                  "\n@@ -1,6 +1,6 @@\n a = 1\n-b = 2\n-c = 3\n+e = 5\n+c = 30\n # one\n # two\n # three\n");
    // Another writer changed a line this document did not edit: both changes are kept.
    write("main.i", "a = 1\nb = 2\nc = 3\n# one\n# two\n# three\nd = 40\n");
    doc.write();
    EXPECT_EQ(quarl::SourceDocument::open(main).file(main).text(),
              "a = 1\ne = 5\nc = 30\n# one\n# two\n# three\nd = 40\n");
    // After writing, the merged text is the new base for comparison. It includes the other
    // writer's `d = 40`, which is why setting `d` to 41 and back to 40 below ends with no change
    // and an empty diff.
    EXPECT_FALSE(doc.file(main).changed());

    doc.set_raw("d", "41");
    doc.set_raw("d", "40");
    EXPECT_FALSE(doc.file(main).changed()) << "an edit taken back leaves the text as read";
    EXPECT_EQ(doc.diff(), "");
}

}  // namespace
