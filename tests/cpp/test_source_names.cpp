// Names as written: the ${...} paths of a value with their spans, the name under an offset, every place
// that names a path (for references and rename), and the line that defines a path's effective value.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "quarl/brace.h"
#include "quarl/source.h"

namespace {

// Each expression as its text and the path it looks up ("-" for none).
std::vector<std::string> located(const std::string& text) {
    std::vector<std::string> out;
    for (const quarl::BraceLocation& expr : quarl::locate_brace_exprs(text)) {
        std::string path = expr.path_begin == expr.path_end ? "-" : text.substr(expr.path_begin, expr.path_end - expr.path_begin);
        out.push_back(text.substr(expr.begin, expr.end - expr.begin) + " " + path);
    }
    return out;
}

TEST(LocatedBraceExpressions, PathsAsTheEvaluatorLooksThemUp) {
    struct Case {
        std::string text;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"'${a/b} and ${ c }'", {"${a/b} a/b", "${ c } c"}},
        {"${replace x/y}", {"${replace x/y} x/y"}},
        {"${env HOME} ${raw a ${b}}", {"${env HOME} -", "${raw a ${b}} -", "${b} b"}},
        {"${a ${b}}", {"${a ${b}} a", "${b} b"}},
        {"${a b}", {"${a b} -"}},  // looks up "a b", which no path writes
        {"${${x}}", {"${${x}} -", "${x} x"}},
        {"${replace ${x} y}", {"${replace ${x} y} y", "${x} x"}},
        {"${ok} ${open", {"${ok} ok"}},
        {"${ok} ${open ${closed}", {"${ok} ok"}},  // the outermost expression left open ends the list
        {"x} ${a${b}}}", {"${a${b}} a", "${b} b"}},  // a brace that closes nothing is text
        {"}{$ no expression", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(located(c.text), c.expected) << c.text;
    }
}

class SourceNames : public ::testing::Test {
protected:
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() / ("quarl_names_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        std::ofstream(dir / "base.i", std::ios::binary) << "[Mesh]\n  nx = 10\n  ny = ${Mesh/nx}\n[]\n";
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    std::filesystem::path dir;
    const std::string main_text = "!include base.i\nMesh/nx := 20\n[Out]\n  f = 'r${Mesh/nx}'\n[]\n";
};

TEST_F(SourceNames, NameAtAnOffset) {
    auto doc = quarl::SourceDocument::from_file_text(dir / "main.i", main_text);
    struct Case {
        std::string before;  // the text just before the offset
        std::string kind;    // "" for none
        std::string path;
    };
    const Case cases[] = {
        {"Mesh/n", "override", "Mesh/nx"},
        {"Mesh/nx", "override", "Mesh/nx"},  // just past the name
        {"M", "override", "Mesh"},
        {"'r${Me", "reference", "Mesh"},
        {"'r${Mesh/nx", "reference", "Mesh/nx"},
        {"[O", "section", "Out"},
        {"!include ba", "include", "base.i"},
        {"!inc", "", ""},
        {"f = '", "", ""},
    };
    const char* kinds[] = {"field", "override", "section", "reference", "include"};
    const quarl::SourceFile& file = doc.files().front();
    for (const Case& c : cases) {
        std::size_t offset = main_text.find(c.before) + c.before.size();
        std::optional<quarl::NameOccurrence> name = doc.name_at(file, offset);
        EXPECT_EQ(name ? kinds[static_cast<int>(name->kind)] : "", c.kind) << c.before;
        EXPECT_EQ(name ? name->path : "", c.path) << c.before;
    }
}

TEST_F(SourceNames, OccurrencesAcrossIncludesAndTheDefinitionThatWins) {
    auto doc = quarl::SourceDocument::from_file_text(dir / "main.i", main_text);
    std::vector<std::string> seen;
    for (const quarl::NameOccurrence& name : doc.occurrences("Mesh/nx")) {
        seen.push_back(name.file->path().filename().string() + ":" + std::to_string(name.file->items()[name.item].line) +
                       " " + std::string(name.file->slice(name.span)));
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"main.i:2 nx", "main.i:4 nx", "base.i:2 nx", "base.i:3 nx"}));
    EXPECT_EQ(doc.occurrences("Mesh").size(), 4u);  // a header, "Mesh/" of the override, two references

    std::optional<quarl::NameOccurrence> defined = doc.definition("Mesh/nx");
    ASSERT_TRUE(defined);
    EXPECT_EQ(defined->file->path().filename(), "main.i");
    EXPECT_EQ(defined->kind, quarl::NameOccurrence::Kind::Override);
    EXPECT_FALSE(doc.definition("Mesh/none"));
    EXPECT_EQ(doc.include_target(doc.files().front(), 0), dir / "base.i");
}

TEST_F(SourceNames, RenameRewritesWhatRenamingLists) {
    auto doc = quarl::SourceDocument::from_file_text(dir / "main.i", main_text);
    EXPECT_EQ(doc.renaming("Mesh/nx", "cells").size(), 4u);
    EXPECT_THROW(doc.renaming("Mesh/nx", "ny"), quarl::Error);
    EXPECT_THROW(doc.renaming("Mesh/nx", "a/b"), quarl::Error);
    doc.rename("Mesh/nx", "cells");
    EXPECT_EQ(doc.files().front().text(), "!include base.i\nMesh/cells := 20\n[Out]\n  f = 'r${Mesh/cells}'\n[]\n");
}

TEST_F(SourceNames, AFileIncludedUnderTwoSectionsIsNamedAtBoth) {
    std::ofstream(dir / "p.i", std::ios::binary) << "x = 1\n";
    const std::string text = "[a]\n  !include p.i\n[]\n[b]\n  !include p.i\n[]\nuse = '${a/x} ${b/x}'\n";
    auto doc = quarl::SourceDocument::from_file_text(dir / "two.i", text);
    auto where = [&](const std::string& path) {
        std::vector<std::string> seen;
        for (const quarl::NameOccurrence& name : doc.occurrences(path)) {
            seen.push_back(name.file->path().filename().string() + ":" +
                           std::to_string(name.file->items()[name.item].line));
        }
        return seen;
    };
    EXPECT_EQ(where("a/x"), (std::vector<std::string>{"two.i:7", "p.i:1"}));
    EXPECT_EQ(where("b/x"), (std::vector<std::string>{"two.i:7", "p.i:1"}));
    EXPECT_TRUE(where("x").empty());

    // The one line writes both paths: renaming either renames both, with every reference to each.
    doc.rename("b/x", "y");
    EXPECT_EQ(doc.file(dir / "p.i").text(), "y = 1\n");
    EXPECT_EQ(doc.files().front().text(), "[a]\n  !include p.i\n[]\n[b]\n  !include p.i\n[]\nuse = '${a/y} ${b/y}'\n");
    EXPECT_EQ(doc.findings().size(), 0u);

    // ...and refuses, changing nothing, when the name is taken at the other place.
    auto taken = quarl::SourceDocument::from_file_text(dir / "two.i", "[a]\n  z = 0\n  !include p.i\n[]\n[b]\n  !include p.i\n[]\n");
    EXPECT_THROW(taken.rename("b/x", "z"), quarl::Error);
    EXPECT_FALSE(taken.file(dir / "p.i").changed());
}

TEST_F(SourceNames, NamesFollowEachFileThatChangesAndThePlacesItMoves) {
    std::ofstream(dir / "p.i", std::ios::binary) << "x = 1\n";
    auto doc = quarl::SourceDocument::from_file_text(dir / "two.i", "[a]\n  !include p.i\n[]\nuse = ${a/x}\n");
    auto count = [&](const std::string& path) { return doc.occurrences(path).size(); };
    EXPECT_EQ(count("a/x"), 2u);
    // The included file alone is read again: its names are new, the main file's stay.
    doc.update_text(dir / "p.i", "x = 1\ny = 2\n");
    EXPECT_EQ(count("a/y"), 1u);
    EXPECT_EQ(count("a/x"), 2u);
    // A rename of the section around the include line moves every name of the included file.
    doc.rename("a", "c");
    EXPECT_EQ(count("c/y"), 1u);
    EXPECT_EQ(count("c/x"), 2u);
    EXPECT_EQ(count("a/x"), 0u);
}

TEST(SourceNamesBroken, TheItemsBeforeASyntaxErrorAnswer) {
    auto doc = quarl::SourceDocument::from_text("[A]\n  x = 1\n  y = ${A/x}\n[B\n  z = 2\n");
    std::optional<quarl::NameOccurrence> defined = doc.definition("A/x");
    ASSERT_TRUE(defined);
    EXPECT_EQ(defined->file->items()[defined->item].line, 2);
    EXPECT_EQ(doc.occurrences("A/x").size(), 2u);
}

}  // namespace
