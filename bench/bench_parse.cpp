// parse_text on generated documents: a broad one of about 10 MB, and one nested 100,000 levels deep.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "quarl/parse.h"

namespace {

// A small deterministic generator, so that every run parses the same text.
class Numbers {
public:
    // A linear congruential step, where unsigned overflow wraps modulo 2^64 by definition. The
    // shift keeps the top 31 bits, because the low bits of such a generator repeat with short
    // periods.
    std::uint32_t next() {
        _state = _state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<std::uint32_t>(_state >> 33);
    }
    // Gives 0 to n - 1; n must not be zero.
    std::uint32_t below(std::uint32_t n) { return next() % n; }

private:
    std::uint64_t _state = 42;
};

// Sections two levels deep holding scalar fields (integers, floats, words, brace expressions),
// arrays with one or two rows, comments and blank lines, until the text reaches `target` bytes.
std::string broad_document(std::size_t target) {
    Numbers numbers;
    std::string text;
    // The size is tested only between blocks, so the text can run past `target` by up to one
    // block; the extra room is for that overshoot.
    text.reserve(target + 4096);
    for (int block = 0; text.size() < target; ++block) {
        text += "# block " + std::to_string(block) + "\n[Block" + std::to_string(block) + "]\n";
        for (int sub = 0; sub < 8; ++sub) {
            text += "  [sub" + std::to_string(sub) + "]\n";
            for (int f = 0; f < 12; ++f) {
                std::string name = "    p" + std::to_string(f);
                switch (numbers.below(6)) {
                    case 0:
                        text += name + " = " + std::to_string(numbers.next()) + "\n";
                        break;
                    case 1:
                        // std::to_string writes six decimals, so a draw of 10 gives 10 / 7.0 and
                        // the text 1.428571e-3.
                        text += name + " = " + std::to_string(numbers.below(100000) / 7.0) + "e-3\n";
                        break;
                    case 2:
                        text += name + " = value_" + std::to_string(numbers.below(1000)) + "  # trailing note\n";
                        break;
                    case 3:
                        text += name + " = ${Block" + std::to_string(block) + "/sub0/p0}\n";
                        break;
                    case 4: {
                        text += name + " = '";
                        for (int i = 0; i < 8; ++i) {
                            text += (i ? " " : "") + std::to_string(numbers.below(10000));
                        }
                        text += "'\n";
                        break;
                    }
                    default: {
                        // The quoted value runs over a line break, with the semicolon ending the
                        // first of two rows of three numbers.
                        text += name + " = '1.5 2.5 3.5;\n           4.5 5.5 6.5'\n";
                        break;
                    }
                }
            }
            text += "  []\n\n";
        }
        // Closes the block after its subsections have closed, so that the next block starts at the
        // top level again.
        text += "[]\n\n";
    }
    return text;
}

// All openings come before any closing, so each section holds the next and the field sits
// innermost. Depth 100,000 gives 400,000 + 6 + 300,000 = 700,006 bytes.
std::string deep_document(int depth) {
    std::string text;
    for (int i = 0; i < depth; ++i) {
        text += "[s]\n";
    }
    text += "x = 1\n";
    for (int i = 0; i < depth; ++i) {
        text += "[]\n";
    }
    return text;
}

// The tree is destroyed at the end of each iteration, so the measured time covers freeing it as
// well as parsing.
void run(benchmark::State& state, const std::string& text) {
    for (auto _ : state) {
        auto root = quarl::parse_text(text);
        benchmark::DoNotOptimize(root.get());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
    state.counters["bytes"] = static_cast<double>(text.size());
}

void BM_ParseBroad10MB(benchmark::State& state) {
    // Static because the library may call this function several times while it settles the
    // iteration count; the text is then generated only once.
    static const std::string text = broad_document(10 * 1000 * 1000);
    run(state, text);
}
BENCHMARK(BM_ParseBroad10MB)->Unit(benchmark::kMillisecond);

void BM_ParseDeep100k(benchmark::State& state) {
    static const std::string text = deep_document(100000);
    run(state, text);
}
BENCHMARK(BM_ParseDeep100k)->Unit(benchmark::kMillisecond);

}  // namespace
