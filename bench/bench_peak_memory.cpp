// Peak resident memory, from getrusage:
//   bench_peak_memory FILE          one parse_file, against the size of the file
//   bench_peak_memory --source FILE the document model of one file (SourceDocument::open: its text,
//                                   items and tree, and which item wrote each node), against the size
//                                   of the file
//   bench_peak_memory --small-trees 100,000 short documents kept at once, each with a copy of a
//                                   section: what a program holding many small trees pays per tree
#include <sys/resource.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "quarl/parse.h"
#include "quarl/source.h"

namespace {

double peak_mb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) * 1024 / 1e6;
}

int small_trees() {
    constexpr int kCount = 100000;
    const double before = peak_mb();
    std::vector<std::unique_ptr<quarl::Node>> kept;
    kept.reserve(2 * kCount);
    for (int i = 0; i < kCount; ++i) {
        kept.push_back(quarl::parse_text("[a]\n  x = 1\n  y = 'a b c'\n[]\n"));
        kept.push_back(kept.back()->find("a")->clone());
    }
    const double grown = peak_mb() - before;
    std::printf("%d short documents and %d copies: peak grew by %.1f MB, %.0f bytes per document and copy\n",
                kCount, kCount, grown, grown * 1e6 / kCount);
    return 0;
}

void report(const char* file) {
    double input_mb = static_cast<double>(std::filesystem::file_size(file)) / 1e6;
    double peak = peak_mb();
    std::printf("input %.1f MB, peak resident %.1f MB, ratio %.2f\n", input_mb, peak, peak / input_mb);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--small-trees") == 0) {
        return small_trees();
    }
    if (argc == 3 && std::strcmp(argv[1], "--source") == 0) {
        quarl::SourceDocument document = quarl::SourceDocument::open(argv[2]);
        document.tree();  // a file without includes: its own tree, made by the same reading
        report(argv[2]);
        return document.files().empty() ? 1 : 0;
    }
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FILE | --source FILE | --small-trees\n", argv[0]);
        return 2;
    }
    auto root = quarl::parse_file(argv[1]);
    report(argv[1]);
    return root ? 0 : 1;
}
