// Which parameters an application never read, and the names it asked for instead.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "quarl/json.h"
#include "quarl/parse.h"
#include "quarl/usage.h"

using namespace quarl;

namespace {

// Holds five fields, the number the tests count from. The spelling "tolerence" is intended: it is
// the unread name that a lookup of "tolerance" should be matched with.
const char* const kInput =
    "n = 4\n"
    "label = run${n}\n"
    "[Solver]\n"
    "  tolerence = 1e-9\n"
    "  dt = 0.5\n"
    "  [linear]\n"
    "    iterations = 10\n"
    "  []\n"
    "[]\n";

// Flattens each message to "line:column text", leaving out the file, so whole reports can be
// compared.
std::vector<std::string> report(const Node& root) {
    std::vector<std::string> lines;
    for (const ErrorMessage& message : unused_parameters(root)) {
        lines.push_back(std::to_string(message.line) + ":" + std::to_string(message.column) + " " + message.message);
    }
    return lines;
}

}  // namespace

TEST(UnusedParameters, ReportsWhatTheApplicationNeverReadWithTheNameItAskedFor) {
    auto root = parse_text(kInput);
    EXPECT_EQ(root->param<std::string>("label"), "run4");  // reads n through the reference
    EXPECT_EQ(root->param_optional<double>("Solver/tolerance", 1e-6), 1e-6);
    // A plain find() counts as reading dt, even though its value is never asked for.
    EXPECT_EQ(root->find("Solver/dt")->path(), "dt");
    EXPECT_EQ(root->param_optional<long long>("Solver/linear/iteratoins", 5), 5);
    EXPECT_EQ(root->param_optional<long long>("Solvr/linear/restart", 5), 5);
    // The reference in label marks n as read, which leaves two fields. Each suggestion is a missed
    // name from the field's own section; the miss under "Solvr" appears only in the list of missed
    // paths.
    EXPECT_EQ(report(*root), (std::vector<std::string>{
                                 "4:3 unused parameter 'Solver/tolerence' (did you mean 'tolerance'?)",
                                 "7:5 unused parameter 'Solver/linear/iterations' (did you mean 'iteratoins'?)",
                             }));
    EXPECT_EQ(static_cast<const Root&>(*root).missed_paths(),
              (std::vector<std::string>{"Solver/tolerance", "Solver/linear/iteratoins", "Solvr/linear/restart"}));
}

TEST(UnusedParameters, EveryAccessorMarksWhatItReads) {
    auto root = parse_text("a = 1\nb = '1 2'\nc = '1; 2'\nd = 3\ne = 4\n");
    root->param<long long>("a");
    root->param_list<long long>("b");
    root->param_rows<long long>("c");
    root->param_optional<long long>("d", 0);
    EXPECT_EQ(report(*root), (std::vector<std::string>{"5:1 unused parameter 'e'"}));
    // Reading through the node itself marks it too, without a path from the root.
    root->find("e")->param<long long>();
    EXPECT_TRUE(report(*root).empty());
}

TEST(UnusedParameters, LookingAtTheDocumentReadsNothing) {
    auto root = parse_text(kInput);
    // Writing the document as JSON must neither mark a field nor record a missed path, so all five
    // remain unread, as they do in a clone.
    to_json(*root, true);
    EXPECT_EQ(report(*root).size(), 5u);
    EXPECT_TRUE(static_cast<const Root&>(*root).missed_paths().empty());
    EXPECT_EQ(unread_fields(*root->clone()).size(), 5u);
}

TEST(UnusedParameters, ReadersOnSeveralThreadsMarkAndMissSafely) {
    auto root = parse_text(kInput);
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t) {
        readers.emplace_back([&] {
            for (int i = 0; i < 200; ++i) {
                root->param<std::string>("label");
                root->find("Solver/tolerance");
            }
        });
    }
    for (std::thread& reader : readers) {
        reader.join();
    }
    // The 800 failed lookups are recorded as one path. The label reads also cover n, so three of
    // the five fields stay unread.
    EXPECT_EQ(static_cast<const Root&>(*root).missed_paths(), std::vector<std::string>{"Solver/tolerance"});
    EXPECT_EQ(report(*root).size(), 3u);
}
