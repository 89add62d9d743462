// Every field of any parsed document reads through the string, list and rows accessors (brace
// expressions expanded against a fixed environment) as a value or a quarl::Error, nothing else; a
// field that the checks take as certainly readable without expanding it does read.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "brace_detail.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool environment_fixed = [] {
        setenv("QUARL_FUZZ_A", "1 2; 3", 1);
        setenv("QUARL_FUZZ_B", "${QUARL_FUZZ_A}", 1);
        unsetenv("QUARL_FUZZ_UNSET");
        return true;
    }();
    (void)environment_fixed;
    std::unique_ptr<quarl::Node> root = quarl_fuzz::parse_or_null(std::string(reinterpret_cast<const char*>(data), size));
    if (!root) {
        return 0;
    }
    std::vector<const quarl::Node*> pending{root.get()};
    while (!pending.empty()) {
        const quarl::Node* node = pending.back();
        pending.pop_back();
        for (const quarl::Node* child : node->children()) {
            pending.push_back(child);
        }
        if (node->type() != quarl::NodeType::Field) {
            continue;
        }
        if (quarl_detail::expands_plainly(static_cast<const quarl::Field&>(*node))) {
            quarl::Node::_raw_string(node);  // throws, and so fails the run, if that was wrong
        }
        const std::string path = node->fullpath();
        quarl_fuzz::ignore_errors([&] { node->param<std::string>(); });
        quarl_fuzz::ignore_errors([&] { node->param_list<std::string>(); });
        quarl_fuzz::ignore_errors([&] { node->param_rows<std::string>(); });
        quarl_fuzz::ignore_errors([&] { node->param_list<double>(); });
        quarl_fuzz::ignore_errors([&] { root->param<long long>(path); });
    }
    return 0;
}
