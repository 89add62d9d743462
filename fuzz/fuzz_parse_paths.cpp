// Simple documents are read directly, others by the scanner and parser; for any text both ways must
// give the same tree (nodes, values, positions) and the same diagnostics.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tree_helpers.h"

namespace {

struct Outcome {
    bool accepted;
    std::string tree;
    std::vector<std::string> errors;

    bool operator==(const Outcome& other) const {
        return accepted == other.accepted && tree == other.tree && errors == other.errors;
    }
};

Outcome parse_with(const std::string& text, bool simple_reader) {
    quarl_detail::ParseDriver driver("in.i", text);
    driver.use_simple_reader = simple_reader;
    Outcome outcome{driver.parse(), {}, {}};
    if (driver.root) {
        outcome.tree = quarl_test::dump(*driver.root);
    }
    for (const quarl::ErrorMessage& message : driver.errors) {
        outcome.errors.push_back(message.str());
    }
    return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    Outcome direct = parse_with(text, true);
    Outcome long_way = parse_with(text, false);
    if (!(direct == long_way)) {
        std::fprintf(stderr, "the two ways differ\n--- direct ---\n%s\n--- parser ---\n%s\n", direct.tree.c_str(),
                     long_way.tree.c_str());
        std::abort();
    }
    return 0;
}
