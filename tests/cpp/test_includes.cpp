// parse_file, parse_text and "!include": files in a temporary directory.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "quarl/check.h"
#include "scratch_directory.h"
#include "tree_helpers.h"

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

namespace {

// Gives the tests a directory of their own for main files and includes, and a way to compare the
// diagnostics of a failed call as plain lines.
class Includes : public ScratchDirectoryTest {
protected:
    // The diagnostics of `call` as "file:line:column: message" lines.
    template <typename Call>
    static Lines errors_of(Call call) {
        // Only quarl::Error is turned into lines; another exception leaves the function and fails
        // the test.
        try {
            call();
        } catch (const quarl::Error& e) {
            Lines out;
            for (const auto& m : e.messages()) {
                out.push_back(m.str());
            }
            return out;
        }
        // A call that succeeds gives an empty list, so a test that expects a diagnostic fails on
        // it.
        return {};
    }

};

// Runs with the working directory set to `path`, and restores it.
struct WorkingDirectory {
    // The old directory is saved in the initialiser, before the body changes it. The setting
    // belongs to the whole process, so the destructor must put it back even when an ASSERT leaves
    // the test early.
    explicit WorkingDirectory(const fs::path& path) : saved(fs::current_path()) { fs::current_path(path); }
    ~WorkingDirectory() { fs::current_path(saved); }
    fs::path saved;
};

}  // namespace

TEST_F(Includes, ParseFileReadsTheFile) {
    fs::path main = write("main.i", "[a]\n  x = 1\n[]\n");
    auto root = quarl::parse_file(main);
    EXPECT_EQ(root->type(), quarl::NodeType::Root);
    EXPECT_EQ(quarl_test::dump(*root), "[a] 1:1\n  x = 1 2:3\n");
    EXPECT_EQ(root->find("a/x")->filename(), main);
}

TEST_F(Includes, PreAndPostAreJoinedAroundTheFile) {
    fs::path main = write("main.i", "x = 1");
    auto root = quarl::parse_file(main, {"y = 2"}, {"z = 3"});
    EXPECT_EQ(quarl_test::dump(*root), "y = 2 1:1\nx = 1 2:1\nz = 3 3:1\n");
    EXPECT_EQ(root->find("z")->filename(), main);
}

// A large file is read in pieces by the direct reader; the result must be the whole text's, pre and
// post lines included, for a document it takes and for one that it gives up on near the end.
TEST_F(Includes, LargeFileReadInPiecesGivesTheWholeTextsTree) {
    std::string text;
    // The length of `w` runs from 1 to 300 and starts over, so the sections differ in size and the
    // ends of the pieces can fall at different places in them: in a comment, an array or a
    // triple-quoted text.
    for (int s = 0; text.size() < 3000000; ++s) {
        text += "[s" + std::to_string(s) + "]\n  # note\n  a = '1 2 3;\n    4 5 6'\n\n\n  t = '''x\ny'''\n";
        text += "  v = ${a}" + std::to_string(s) + "\n  w = " + std::string(s % 300 + 1, 'w') + "\n[]\n";
    }
    fs::path good = write("good.i", text + "end = 1\n");
    // Compared with EXPECT_TRUE and `==`, so that a failure does not print two dumps of several
    // megabytes.
    EXPECT_TRUE(quarl_test::dump(*quarl::parse_file(good, {"p = 0"}, {"q = 9"})) ==
                quarl_test::dump(*quarl::parse_text(text + "end = 1\n", {"p = 0"}, {"q = 9"})));

    // The broken header comes after some three million characters, so most of the file has been
    // read by the time the error is met.
    fs::path bad = write("bad.i", text + "[bad\n");
    // Leaves the file name out, since a text parsed from memory has none, and keeps line, column
    // and message for the comparison.
    auto where = [](const quarl::Error& e) {
        Lines out;
        for (const auto& m : e.messages()) {
            out.push_back(std::to_string(m.line) + ":" + std::to_string(m.column) + " " + m.message);
        }
        return out;
    };
    Lines from_file;
    Lines from_text;
    try {
        quarl::parse_file(bad, {"p = 0"}, {"q = 9"});
    } catch (const quarl::Error& e) {
        from_file = where(e);
    }
    try {
        quarl::parse_text(text + "[bad\n", {"p = 0"}, {"q = 9"});
    } catch (const quarl::Error& e) {
        from_text = where(e);
    }
    // Two empty lists would be equal as well, so the next comparison means something only if the
    // file was refused.
    EXPECT_FALSE(from_file.empty());
    EXPECT_EQ(from_file, from_text);
}

// A file large enough to be read in pieces still has its include lines read, as the same text
// parsed whole has them.
TEST_F(Includes, LargeFileReadInPiecesReadsItsIncludes) {
    // The included file adds a field and also overrides one of its includer, so the test sees both
    // that it was read and that it was settled in its place.
    write("part.i", "y = 2\nx := 5\n");
    std::string text = "x = 1\n!include part.i\n";
    for (int s = 0; text.size() < 1200000; ++s) {
        text += "[s" + std::to_string(s) + "]\n  a = '1 2 3'\n  w = " + std::string(s % 300 + 1, 'w') + "\n[]\n";
    }
    fs::path big = write("big.i", text);
    auto root = quarl::parse_file(big);
    ASSERT_NE(root->find("y"), nullptr);
    // `x` is 1 in the big file, and the `x := 5` of the include after it must win.
    EXPECT_EQ(static_cast<const quarl::Field&>(*root->find("x")).raw_val(), "5");
    // The content is passed with the path of the same file, so that its include line leads to the
    // same `part.i`.
    EXPECT_TRUE(quarl_test::dump(*root) == quarl_test::dump(*quarl::parse_file_content(big, text)));
}

// Text already read from a file (a pipe can be read only once) parses as that file would, and the
// file itself is not opened.
TEST_F(Includes, FileContentParsesAsTheFileWithoutReadingIt) {
    write("sub/part.i", "y = 2\n");
    // This file does not exist, but its path still counts: `part.i` is looked for in its folder,
    // and the nodes and errors of the text carry its name.
    fs::path unread = dir / "sub" / "not_there.i";
    auto root = quarl::parse_file_content(unread, "x = 1\n!include part.i", {"w = 0"}, {"x := 3"});
    EXPECT_EQ(quarl_test::dump(*root), "w = 0 1:1\ny = 2 1:1\nx = 3 4:1\n");
    EXPECT_EQ(root->find("x")->filename(), unread);
    EXPECT_EQ(errors_of([&] { quarl::parse_file_content(unread, "x = 1\nx = 2\n"); }),
              Lines{unread.string() + ":2:1: duplicate field 'x': use ':=' to override"});
}

TEST_F(Includes, MissingFile) {
    fs::path missing = dir / "missing.i";
    // No line caused this error, so the message has no place in front of it.
    EXPECT_EQ(errors_of([&] { quarl::parse_file(missing); }), Lines{"cannot open file '" + missing.string() + "'"});
}

// On POSIX systems a directory can be opened and fails only when it is read, so the message is
// "cannot read" and not "cannot open". Taking the failed read for the end of the text would give
// an empty tree.
TEST_F(Includes, DirectoryIsAReadErrorNotAnEmptyDocument) {
    EXPECT_EQ(errors_of([&] { quarl::parse_file(dir); }), Lines{"cannot read file '" + dir.string() + "'"});
    fs::create_directories(dir / "sub");
    fs::path main = write("main.i", "x = 1\n!include sub\n");
    EXPECT_EQ(errors_of([&] { quarl::parse_file(main); }),
              Lines{main.string() + ":2:1: cannot read include file 'sub'"});
}

TEST_F(Includes, IncludeIsResolvedAgainstTheIncludingFile) {
    fs::path main = write("d/main.i", "x = 1\n!include inc.i\ny = 2\n");
    write("d/inc.i", "a = 3\n# from inc\n");
    auto root = quarl::parse_file(main);
    // Included nodes keep the positions of their own file, so `a` and `x` are both at 1:1 and only
    // filename() tells them apart. A comment in the included file comes along too.
    EXPECT_EQ(quarl_test::dump(*root), "x = 1 1:1\na = 3 1:1\n# from inc 2:1\ny = 2 3:1\n");
    EXPECT_EQ(root->find("a")->filename(), dir / "d" / "inc.i");
    EXPECT_EQ(root->find("x")->filename(), main);
}

TEST_F(Includes, BareFileNameResolvesAgainstTheWorkingDirectory) {
    write("main.i", "!include inc.i\n");
    write("inc.i", "a = 1\n");
    WorkingDirectory cwd(dir);
    auto root = quarl::parse_file("main.i");
    // The main file was named without a folder, so the included one is as well: neither `./` nor
    // the full path is put in front.
    EXPECT_EQ(root->find("a")->filename(), "inc.i");
}

TEST_F(Includes, AbsoluteIncludeIgnoresTheDirectory) {
    fs::path other = write("elsewhere/abs.i", "b = 1\n");
    // The main file lies in another folder, so joining its folder to the name would lead nowhere.
    fs::path main = write("d/main.i", "!include " + other.string() + "\n");
    auto root = quarl::parse_file(main);
    EXPECT_EQ(root->find("b")->filename(), other);
}

// Backslashes separate folders in an include line on Windows, as in every path there; elsewhere a
// backslash is a character of the file's name.
TEST_F(Includes, BackslashesSeparateFoldersOnWindowsOnly) {
#if defined(_WIN32)
    write("d/sub/inc.i", "a = 1\n");
#else
    // One file with a backslash in its name, directly in `d`; the Windows branch makes a folder
    // `sub` instead. The include line below is the same for both.
    write("d/sub\\inc.i", "a = 1\n");
#endif
    auto root = quarl::parse_file(write("d/main.i", "!include sub\\inc.i\n"));
    EXPECT_EQ(root->param<int>("a"), 1);
}

// Names are UTF-8 in the text and in messages, whatever the system's own encoding of names.
TEST_F(Includes, FileNamesOfAnyScript) {
    // The literal is split because a hex escape takes in all hex digits that follow: without the
    // break the `e` of `es` would be read as part of `\xa9`.
    const std::string folder = "donn\xc3\xa9" "es", mesh = "\xe7\xbd\x91\xe6\xa0\xbc.i";
    write(folder + "/" + mesh, "a = 1\n");
    fs::path main = write("\xc3\xa9tude.i", "!include " + folder + "/" + mesh + "\n!include \xc3\xbc.i\n");
    EXPECT_EQ(errors_of([&] { quarl::parse_file(main); }),
              Lines{main.u8string() + ":2:1: cannot open include file '\xc3\xbc.i'"});
    write("\xc3\xbc.i", "b = ${a}\n");
    auto root = quarl::parse_file(main);
    EXPECT_EQ(root->find("a")->filename(), dir / fs::u8path(folder) / fs::u8path(mesh));
    EXPECT_EQ(root->param<int>("b"), 1);
}

TEST_F(Includes, NestedIncludesResolveAgainstTheirOwnDirectory) {
    fs::path main = write("main.i", "!include sub/a.i\n");
    // `b.i` is named without a folder and lies beside `a.i`, not beside `main.i`, so the search
    // must start from the file that holds the line.
    write("sub/a.i", "!include b.i\nx = 1\n");
    write("sub/b.i", "y = 2\n");
    auto root = quarl::parse_file(main);
    EXPECT_EQ(quarl_test::dump(*root), "y = 2 1:1\nx = 1 2:1\n");
    EXPECT_EQ(root->find("y")->filename(), dir / "sub" / "b.i");
}

TEST_F(Includes, IncludeInsideASection) {
    fs::path main = write("main.i", "[s]\n  a = 1\n  !include inc.i\n  b = 2\n[]\n");
    write("inc.i", "c = 3\n[t]\n[]\n");
    auto root = quarl::parse_file(main);
    // The nodes of the include become children of `s` between `a` and `b`, where the line stood,
    // and the section `t` is nested one level deeper than in its own file.
    EXPECT_EQ(quarl_test::dump(*root), "[s] 1:1\n  a = 1 2:3\n  c = 3 1:1\n  [t] 2:1\n  b = 2 4:3\n");
}

// Included text is settled with its includer, as if it stood in place of the "!include" line:
// base-plus-overrides layouts over one and two levels of includes, with ":=" lines, post lines and
// implicit sections; a plain second assignment across files is a duplicate with a note at the first.
TEST_F(Includes, IncludedContentIsSettledWithTheIncludingText) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> files;  // the first is the main file
        Lines post;
        std::string expected;  // the dump, or the diagnostics with DIR for the directory
    };
    // In the chain case, `mid.i` opens `g` at 1:1, `base.i` replaces `i` at its own 1:1 and opens
    // `s` at 2:1, and the last line of `mid.i` replaces `l` at 3:1. A `*` in the dump marks a
    // section made by a path and not by a header. A post line after a text that ends in a line
    // feed leaves a blank node, as in the other tests.
    const std::vector<Case> cases = {
        {"override after include", {{"study.i", "!include base.i\nx := 2\n"}, {"base.i", "x = 1\ny = 3\n"}}, {},
         "y = 3 2:1\nx = 2 2:1\n"},
        {"post line over an included field", {{"study.i", "!include base.i\n"}, {"base.i", "x = 1\n"}},
         {"x := 5"}, "blank\nx = 5 3:1\n"},
        {"implicit section into an included section",
         {{"study.i", "!include plate.i\nMaterials/steel/density := 1\n"},
          {"plate.i", "[Materials]\n  [steel]\n    density = 7850\n    k = 45\n  []\n[]\n"}},
         {}, "[Materials] 1:1\n  [steel] 2:3\n    k = 45 4:5\n    density = 1 2:1\n"},
        {"post line through sections", {{"study.i", "!include plate.i\n"}, {"plate.i", "[M]\n  [s]\n    d = 7\n  []\n[]\n"}},
         {"M/s/d := 1"}, "[M] 1:1\n  [s] 2:3\n    d = 1 3:1\nblank\n"},
        {"two levels of includes",
         {{"study.i", "!include mid.i\na/x := 3\n"}, {"mid.i", "!include base.i\nb := 2\n"},
          {"base.i", "[a]\n  x = 1\n[]\nb = 1\n"}},
         {}, "[a] 1:1\n  x = 3 2:1\nb = 2 2:1\n"},
        {"include inside a section", {{"study.i", "[s]\n  !include inc.i\n  v := 2\n[]\n"}, {"inc.i", "v = 1\n"}},
         {}, "[s] 1:1\n  v = 2 3:3\n"},
        {"an included file overrides its includer", {{"study.i", "x = 1\n!include inc.i\n"}, {"inc.i", "x := 2\n"}},
         {}, "x = 2 1:1\n"},
        {"two bracketed sections stay two", {{"study.i", "!include inc.i\n[a]\n  x = 2\n[]\n"}, {"inc.i", "[a]\n  x = 1\n[]\n"}},
         {}, "[a] 1:1\n  x = 1 2:3\n[a] 2:1\n  x = 2 3:3\n"},
        {"plain assignment across files",
         {{"study.i", "!include base.i\nx = 2\n"}, {"base.i", "# base\nx = 1\n"}},
         {}, "DIR/study.i:2:1: duplicate field 'x': use ':=' to override\nDIR/base.i:2:1: note: 'x' was first assigned here\n"},
        {"override before the include",
         {{"study.i", "x := 2\n!include base.i\n"}, {"base.i", "x = 1\n"}},
         {}, "DIR/base.i:1:1: duplicate field 'x': use ':=' to override\nDIR/study.i:1:1: note: 'x' was first assigned here\n"},
        {"implicit sections across a chain keep the text's order",
         {{"study.i", "!include mid.i\n"}, {"mid.i", "g/i := 4\n!include base.i\ng/s/l := 5\n"},
          {"base.i", "g/i := 4\ng/s/l := 5\n"}},
         {}, "[g]* 1:1\n  i = 4 1:1\n  [s]* 2:1\n    l = 5 3:1\n"},
        {"an included implicit section joins the includer's bracketed one",
         {{"study.i", "[a]\n  x = 1\n[]\n!include inc.i\n"}, {"inc.i", "a/y := 2\n[a]\n  z = 3\n[]\n"}},
         {}, "[a] 1:1\n  x = 1 2:3\n  y = 2 1:1\n[a] 2:1\n  z = 3 3:3\n"},
        {"an included file's own duplicate is reported once, in it",
         {{"study.i", "!include base.i\nx := 3\n"}, {"base.i", "x = 1\nx = 2\n"}},
         {}, "DIR/base.i:2:1: duplicate field 'x': use ':=' to override\n"},
    };
    for (const Case& c : cases) {
        fs::path main;
        for (const auto& [name, text] : c.files) {
            fs::path written = write(name, text);
            // Only the first path is kept, so the order of the files in a case matters: the main
            // file must be listed first.
            main = main.empty() ? written : main;
        }
        std::string got;
        try {
            auto root = quarl::parse_file(main, {}, c.post);
            got = quarl_test::dump(*root);
            // What parsed renders into text that parses again to the same effective tree.
            std::string rendered = root->render(0, "  ");
            // If the rendered text does not parse, the error is caught below and added to `got`
            // after the dump, so the case still fails.
            EXPECT_EQ(quarl::parse_text(rendered)->render(0, "  "), rendered) << c.name;
        } catch (const quarl::Error& e) {
            for (const auto& m : e.messages()) {
                std::string line = m.str();
                // Joining an empty name adds the final separator, so the count covers the
                // directory and its slash, and the cut works with either kind of separator.
                line.replace(0, (dir / "").string().size(), "DIR/");
                got += line + "\n";
            }
        }
        EXPECT_EQ(got, c.expected) << c.name;
    }
}

// A check goes on past a duplicate and splices the includes in; settling a list again then must not
// report the duplicate a second time.
TEST_F(Includes, CheckReportsADuplicateOnceWhenIncludesAreSpliced) {
    // Both layouts pair the path line `S/y := 2` with a section `S` that holds `dt` twice. In one
    // the section is in the main file, in the other it is spliced in, so the duplicate is expected
    // at 5:3 of `main.i` and at 3:3 of `inc.i`.
    write("one.i", "a = 1\n");
    fs::path in_main = write("main.i", "!include one.i\nS/y := 2\n[S]\n  dt = 1\n  dt = 0.5\n[]\n");
    fs::path in_included = write("inc.i", "[S]\n  dt = 1\n  dt = 0.5\n[]\n");
    fs::path outer = write("outer.i", "!include inc.i\nS/y := 2\n");
    const std::vector<std::pair<fs::path, std::string>> cases = {
        {in_main, in_main.string() + ":5:3"},
        {outer, in_included.string() + ":3:3"},
    };
    for (const auto& [file, at] : cases) {
        Lines errors;
        for (const quarl::Finding& finding : quarl::check_file(file)) {
            // `S/y := 2` overrides a field that was never set, which a check may warn about; only
            // errors are counted here.
            if (finding.severity == quarl::Severity::Error) {
                errors.push_back(finding.where.str());
            }
        }
        EXPECT_EQ(errors, Lines{at + ": duplicate field 'dt': use ':=' to override"}) << file;
    }
}

TEST_F(Includes, MissingIncludeIsLocatedAtTheIncludeLine) {
    fs::path main = write("main.i", "x = 1\n  !include nope/missing.i  \n");
    // Column 3 is that of the exclamation mark after two blanks. The blanks after the name must
    // not become part of it.
    EXPECT_EQ(errors_of([&] { quarl::parse_file(main); }),
              Lines{main.string() + ":2:3: cannot open include file 'nope/missing.i'"});
}

TEST_F(Includes, DiagnosticsOfAnIncludedFileCarryItsPath) {
    fs::path main = write("main.i", "!include bad.i\n");
    write("bad.i", "x = 1\nx = 2\ny\n");
    fs::path bad = dir / "bad.i";
    EXPECT_EQ(errors_of([&] { quarl::parse_file(main); }),
              (Lines{bad.string() + ":3:2: syntax error, unexpected end of file, expecting = or :="}));
    write("bad.i", "x = 1\nx = 2\n");
    EXPECT_EQ(errors_of([&] { quarl::parse_file(main); }),
              (Lines{bad.string() + ":2:1: duplicate field 'x': use ':=' to override"}));
}

TEST_F(Includes, FailingMainTextReadsNoInclude) {
    // `missing.i` does not exist either, so a second message would show that includes were tried
    // before the whole text had parsed.
    fs::path main = write("main.i", "!include missing.i\nx\n");
    EXPECT_EQ(errors_of([&] { quarl::parse_file(main); }),
              Lines{main.string() + ":2:2: syntax error, unexpected end of file, expecting = or :="});
}

TEST_F(Includes, SectionsAreExpandedBeforeTheirLevel) {
    fs::path main = write("main.i", "!include top.i\n[s]\n!include inner.i\n[]\n");
    EXPECT_EQ(errors_of([&] { quarl::parse_file(main); }),
              Lines{main.string() + ":3:1: cannot open include file 'inner.i'"});
}

TEST_F(Includes, ParseTextResolvesAgainstTheWorkingDirectory) {
    write("inc.i", "a = 1\n");
    WorkingDirectory cwd(dir);
    auto root = quarl::parse_text("x = 1\n!include inc.i\n");
    EXPECT_EQ(quarl_test::dump(*root), "x = 1 1:1\na = 1 1:1\n");
    EXPECT_TRUE(root->find("x")->filename().empty());
    // A text has no folder of its own, so the full working directory is put in front, unlike for a
    // file given by its bare name. The expected path uses current_path() and not `dir`, because
    // the system may spell the directory another way, for example with symbolic links resolved.
    EXPECT_EQ(root->find("a")->filename(), fs::current_path() / "inc.i");
    EXPECT_TRUE(root->find("a")->filename().is_absolute());
}

TEST_F(Includes, SameFileTwiceIsNotACycle) {
    // What makes a cycle is a file that is still being included, not one seen before: the first
    // `c.i` is finished when `[b]` asks for it again, and each section gets its own `v`.
    fs::path main = write("main.i", "[a]\n!include c.i\n[]\n[b]\n!include c.i\n[]\n");
    write("c.i", "v = 1\n");
    EXPECT_EQ(quarl_test::dump(*quarl::parse_file(main)), "[a] 1:1\n  v = 1 1:1\n[b] 4:1\n  v = 1 1:1\n");
}

TEST_F(Includes, FileIncludingItself) {
    fs::path main = write("self.i", "x = 1\n!include self.i\n");
    // The error is placed at the include line that closes the circle, and the chain starts and
    // ends with the same file.
    EXPECT_EQ(errors_of([&] { quarl::parse_file(main); }),
              Lines{main.string() + ":2:1: include cycle: " + main.string() + " -> " + main.string()});
}

TEST_F(Includes, CycleThroughOtherFiles) {
    fs::path a = write("a.i", "!include sub/b.i\n");
    write("sub/b.i", "y = 1\n\n!include ../a.i\n");
    fs::path b = dir / "sub" / "b.i";
    // The paths of the cycle are shown cleaned ("sub/../a.i" as "a.i").
    EXPECT_EQ(errors_of([&] { quarl::parse_file(a); }),
              Lines{b.string() + ":3:1: include cycle: " + a.string() + " -> " + b.string() + " -> " + a.string()});
    // Reached through `dir/./a.i`, the files keep the dot in the place of the error, while the
    // chain shows the cleaned paths. The comparison of files must see through the dot, or the
    // cycle would not be noticed.
    fs::path dotted = dir / "." / "a.i";
    fs::path b_dotted = dir / "." / "sub" / "b.i";
    EXPECT_EQ(errors_of([&] { quarl::parse_file(dotted); }),
              Lines{b_dotted.string() + ":3:1: include cycle: " + a.string() + " -> " + b.string() + " -> " +
                    a.string()});
}

TEST_F(Includes, CycleFromText) {
    write("loop.i", "!include loop.i\n");
    WorkingDirectory cwd(dir);
    fs::path loop = fs::current_path() / "loop.i";
    EXPECT_EQ(errors_of([] { quarl::parse_text("!include loop.i\n"); }),
              Lines{loop.string() + ":1:1: include cycle: " + loop.string() + " -> " + loop.string()});
}

TEST_F(Includes, LongChainOfIncludes) {
    // Each file but the last includes the next, so the includes are 2000 files deep, yet the
    // result is flat: one field from each file, directly under the root.
    const int files = 2000;
    for (int i = 0; i < files; ++i) {
        write("f" + std::to_string(i) + ".i",
              "v" + std::to_string(i) + " = 1\n" + (i + 1 < files ? "!include f" + std::to_string(i + 1) + ".i\n" : ""));
    }
    auto root = quarl::parse_file(dir / "f0.i");
    EXPECT_EQ(root->children().size(), static_cast<std::size_t>(files));
}

TEST_F(Includes, DeepTreeWithIncludeAtTheBottom) {
    // At 100000 nested sections, code that called itself once per level would be likely to run out
    // of stack, whether in the parse, the search for include lines, find() or the freeing of the
    // tree.
    const int depth = 100000;
    std::string text;
    for (int i = 0; i < depth; ++i) {
        text += "[s]\n";
    }
    text += "!include leaf.i\n";
    for (int i = 0; i < depth; ++i) {
        text += "[]\n";
    }
    fs::path main = write("deep.i", text);
    write("leaf.i", "leaf = 1\n");
    auto root = quarl::parse_file(main);
    std::string path;
    for (int i = 0; i < depth; ++i) {
        path += "s/";
    }
    // The path is `s/` repeated for each level and then `leaf`, so a hit shows that the included
    // field landed in the innermost section.
    ASSERT_NE(root->find(path + "leaf"), nullptr);
}
