// Parses one file and prints its size and the process's peak resident memory, so that the peak can
// be compared with the input size:  build-bench/bench/bench_peak_memory bench/documents/doc_50m.i
#include <sys/resource.h>

#include <cstdio>
#include <filesystem>

#include "quarl/parse.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
        return 2;
    }
    auto root = quarl::parse_file(argv[1]);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    double input_mb = static_cast<double>(std::filesystem::file_size(argv[1])) / 1e6;
    double peak_mb = static_cast<double>(usage.ru_maxrss) * 1024 / 1e6;
    std::printf("input %.1f MB, peak resident %.1f MB, ratio %.2f\n", input_mb, peak_mb, peak_mb / input_mb);
    return root ? 0 : 1;
}
