// Simple documents are read directly, others by the scanner and parser; for any text both ways must
// give the same tree (nodes, values, positions) and the same diagnostics. The direct reader must also
// give the same result whether it holds the whole text or gets it in small pieces.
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

Outcome outcome_of(const quarl_detail::ParseDriver& driver, bool accepted) {
    Outcome outcome{accepted, {}, {}};
    if (driver.root()) {
        outcome.tree = quarl_test::dump(*driver.root(), true);
    }
    for (const quarl::ErrorMessage& message : driver.errors()) {
        outcome.errors.push_back(message.str());
    }
    return outcome;
}

Outcome parse_with(const std::string& text, bool simple_reader) {
    quarl_detail::ParseOptions options;
    options.direct_reader = simple_reader;
    quarl_detail::ParseDriver driver("in.i", text, options);
    bool accepted = driver.parse();
    return outcome_of(driver, accepted);
}

// What the direct reader alone makes of `text` (see quarl_test::read_directly).
Outcome read_directly(const std::string& text, std::size_t piece_size) {
    bool read = false;
    auto driver = quarl_test::read_directly(text, piece_size, read);
    return outcome_of(*driver, read);
}

void expect_same(const Outcome& a, const Outcome& b, const char* what) {
    if (!(a == b)) {
        std::fprintf(stderr, "%s differ\n--- first ---\n%s\n--- second ---\n%s\n", what, a.tree.c_str(), b.tree.c_str());
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    expect_same(parse_with(text, true), parse_with(text, false), "the direct reader and the parser");
    expect_same(read_directly(text, 0), read_directly(text, 1 + size % 13), "the whole text and its pieces");
    return 0;
}
