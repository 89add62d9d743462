// Checks: every problem of one run, warnings for probable mistakes, notes after what they explain.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "quarl/check.h"
#include "quarl/parse.h"
#include "support.h"

namespace {

// Gives each finding as "line:column: text" for the tables below. The file name is set to `f` on a
// copy, because the findings come in as const, and the substr then cuts the two characters `f:`,
// so `f:3:1: duplicate field 'a'` is compared from `3:1` on.
std::vector<std::string> shown(const std::vector<quarl::Finding>& findings) {
    std::vector<std::string> out;
    for (const quarl::Finding& finding : findings) {
        quarl::Finding located = finding;
        located.where.filename = "f";
        out.push_back(located.str().substr(2));
    }
    return out;
}

}  // namespace

TEST(Check, FindingsOfTexts) {
    // The `${env QUARL_TEST_UNSET}` case expects the variable to be missing, so a value inherited
    // from the calling shell must go first.
    set_environment("QUARL_TEST_UNSET", nullptr);
    struct Case {
        std::string text;
        std::vector<std::string> post;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"a = 1\n", {}, {}},
        {"a = 1\n", {"a := 2"}, {}},
        // A plain post line that repeats a field is a duplicate, not a field it creates.
        {"a = 1\n", {"a = 2"}, {"3:1: duplicate field 'a': use ':=' to override"}},
        {"x = 1\nx = 2\ny = '${x} ${z}'\nw = ${yy}\n",
         {},
         {"2:1: duplicate field 'x': use ':=' to override", "3:11: brace expression: no parameter 'z' found in tree",
          "4:5: brace expression: no parameter 'yy' found in tree", "4:5: note: did you mean 'y'?"}},
        {"[Solver]\n  end_time = 1\n[]\n",
         {"Solver/end_tme := 2"},
         {"5:1: warning: 'Solver/end_tme' overrides nothing: no such field was set before, so this creates it",
          "5:1: note: did you mean 'Solver/end_time'?"}},
        {"b := 1\nb := 2\n", {}, {"2:1: warning: 'b' overrides nothing: no such field was set before, so this creates it"}},
        {"v = '''a\n  ${env QUARL_TEST_UNSET}'''\n",
         {},
         {"2:3: warning: environment variable 'QUARL_TEST_UNSET' is not set: '${env QUARL_TEST_UNSET}' reads as an "
          "empty text"}},
        {"ambient = ${T} + 1\n",
         {},
         {"1:18: unexpected character '1'", "1:18: note: a value that holds blanks must be quoted: name = '...'",
          "1:19: syntax error, unexpected end of file, expecting = or :="}},
        // After a syntax error nothing past it is trusted: no reads, no warnings.
        {"q := 1\n[Mesh]\n  x = ${nope}\n", {}, {"3:14: syntax error, unexpected end of file", "2:1: note: section 'Mesh' opened here"}},
    };
    for (const Case& c : cases) {
        // Whole lists are compared, so the order counts too: a note must come directly after what
        // it explains.
        EXPECT_EQ(shown(quarl::check_text(c.text, {}, c.post)), c.expected) << c.text;
    }
}

TEST(Check, TreeFindingsMatchTheTextsAfterAParse) {
    // The parse accepts `k := 4` with no earlier `k`, and the tree must keep enough to warn of it
    // afterwards.
    auto root = quarl::parse_text("n = 3\nm = ${n}\nk := 4\n");
    EXPECT_EQ(shown(quarl::check_tree(*root)),
              std::vector<std::string>{"3:1: warning: 'k' overrides nothing: no such field was set before, so this creates it"});
}
