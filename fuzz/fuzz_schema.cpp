// Any bytes as a schema and a document, split at the first NUL: loading the schema and validating
// the document against it give findings or a quarl::Error, never a crash, a hang or a stack
// overflow, whatever the patterns, combinators and references. A schema learnt from the document
// always loads.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "fuzz_support.h"
#include "quarl/schema.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::size_t split = input.find('\0');
    const std::string schema_text = input.substr(0, split);
    std::unique_ptr<quarl::Node> root =
        quarl_fuzz::parse_or_null(split == std::string::npos ? std::string() : input.substr(split + 1));
    if (!root) {
        return 0;
    }
    std::optional<quarl::Schema> schema;
    quarl_fuzz::ignore_errors([&] { schema.emplace(quarl::Schema::from_text(schema_text, "fuzz.json")); });
    if (schema) {
        quarl_fuzz::ignore_errors([&] { schema->validate(*root); });
        quarl_fuzz::ignore_errors([&] { schema->names_at("a/b"); });
    }
    std::string learnt;
    quarl_fuzz::ignore_errors([&] { learnt = quarl::infer_schema({root.get()}); });
    if (!learnt.empty()) {
        quarl::Schema::from_text(learnt, "learnt.json");  // an Error here is a fault: it reaches the fuzzer
    }
    return 0;
}
