// Reading every field of a large section by path: the cost per read must not grow with the section.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "quarl/node.h"

namespace {

// Builds one section of `count` fields before the timed loop starts, then reads each field through
// its full path from the root, so only the lookups are timed and the rates at 10,000 and 100,000
// fields can be compared.
void BM_ReadEveryFieldByPath(benchmark::State& state) {
    const auto count = static_cast<std::size_t>(state.range(0));
    quarl::Root root;
    auto section = std::make_unique<quarl::Section>("Mesh");
    std::vector<std::string> paths;
    paths.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::string name = "f" + std::to_string(i);
        // The value text carries its own quotes: f12 is given '12', with the quote character
        // passed separately.
        section->add_child(std::make_unique<quarl::Field>(name, "'" + std::to_string(i) + "'", false, '\''));
        paths.push_back("Mesh/" + name);
    }
    root.add_child(std::move(section));

    for (auto _ : state) {
        std::size_t total = 0;
        for (const std::string& path : paths) {
            total += root.param<std::string>(path).size();
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * count));
}

}  // namespace

BENCHMARK(BM_ReadEveryFieldByPath)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
