// What an editor is told of a file as written: its semantic tokens, in byte spans and in the relative
// form of UTF-16 columns, and its symbols found by a fragment of their paths.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quarl/semantic_tokens.h"
#include "quarl/source.h"
#include "quarl/symbols.h"

namespace {

const char* const kKinds[] = {"section", "field", "operator", "number", "string", "keyword",
                              "mark", "part", "command", "comment", "include"};

// Each token as "kind:text".
std::vector<std::string> tokens_of(const std::string& text) {
    quarl::SourceDocument document = quarl::SourceDocument::from_text(text);
    const quarl::SourceFile& file = document.files().front();
    std::vector<std::string> out;
    for (const quarl::SemanticToken& token : quarl::semantic_tokens(file, 0, text.size())) {
        out.push_back(std::string(kKinds[static_cast<int>(token.kind)]) + ":" + std::string(file.slice(token.span)));
    }
    return out;
}

TEST(SemanticTokens, EachPartOfEachItem) {
    struct Case {
        std::string text;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"a/b := -1.5e3\r\n", {"section:a", "field:b", "operator::=", "number:-1.5e3"}},
        {"f = true # on\n", {"field:f", "operator:=", "keyword:true", "comment:# on"}},
        {"s = '${raw x ${y}}z'\n",
         {"field:s", "operator:=", "string:'", "mark:${", "command:raw", "string: x ", "mark:${", "part:y",
          "mark:}", "mark:}", "string:z'"}},
        {"s = 'open ${a\n", {}},  // a broken line: the quote does not end
        {"[S]\n[]\n", {"section:S"}},
        {"x = 1\n[B\n  y = 2\n", {"field:x", "operator:=", "number:1"}},  // the broken header has none
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tokens_of(c.text), c.expected) << c.text;
    }
}

TEST(SemanticTokens, RelativeFormCountsUtf16UnitsAndSplitsLines) {
    // "é" is one unit, "😀" two, a byte that is not UTF-8 one; the value over two lines is two tokens.
    const std::string text = "a = '\xC3\xA9\xF0\x9F\x98\x80\xFF' # c\nb = '''x\r\nyz'''\n";
    quarl::SourceDocument document = quarl::SourceDocument::from_text(text);
    const quarl::SourceFile& file = document.files().front();
    std::vector<std::uint32_t> form = quarl::relative_token_form(file, quarl::semantic_tokens(file, 0, text.size()));
    const std::vector<std::uint32_t> expected = {
        0, 0, 1, 1, 0,   // a
        0, 2, 1, 2, 0,   // =
        0, 2, 6, 4, 0,   // 'é😀\xFF'
        0, 7, 3, 9, 0,   // # c
        1, 0, 1, 1, 0,   // b
        0, 2, 1, 2, 0,   // =
        0, 2, 4, 4, 0,   // '''x
        1, 0, 5, 4, 0,   // yz'''
    };
    EXPECT_EQ(form, expected);
    // A range starts at its first token but places it from the start of the text, its lines counted
    // from the start or from a line known to start before it.
    const std::size_t b = text.find("b =");
    for (std::size_t known : {std::size_t{0}, b}) {
        std::vector<std::uint32_t> second =
            quarl::relative_token_form(file, quarl::semantic_tokens(file, b, text.size()), known == 0 ? 0 : 1, known);
        EXPECT_EQ(second, std::vector<std::uint32_t>(expected.begin() + 20, expected.end())) << known;
    }
}

TEST(Symbols, FoundByCharactersInOrderUpToTheLimit) {
    quarl::SourceDocument document = quarl::SourceDocument::from_text("[Mesh]\n  nx = 1\n  [Sub]\n    NY = 2\n  []\n[]\n");
    const quarl::SourceFile& file = document.files().front();
    std::vector<std::string> paths;
    for (const quarl::Symbol& symbol : quarl::find_symbols(file, "msny", 10)) {
        paths.push_back(symbol.path);
    }
    EXPECT_EQ(paths, std::vector<std::string>{"Mesh/Sub/NY"});
    EXPECT_EQ(quarl::find_symbols(file, "", 2).size(), 2u);
    EXPECT_TRUE(quarl::find_symbols(file, "zz", 10).empty());
}

}  // namespace
