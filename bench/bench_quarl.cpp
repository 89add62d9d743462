// The C++ library against established parsers on the same information, in one run:
//
//   build-bench/bench/bench_quarl [--benchmark_repetitions=5 --benchmark_report_aggregates_only=true]
//
// The documents come from generate_documents.py, in the directory named by QUARL_BENCH_DOCS
// (bench/documents by default). Throughput is bytes of each library's own input text per second; the
// memchr scan for line feeds over the QEL text is the bandwidth reference.
#include <benchmark/benchmark.h>
#include <simdjson.h>
#include <toml++/toml.h>
#include <yaml-cpp/yaml.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "quarl/check.h"
#include "quarl/json.h"
#include "quarl/parse.h"
#include "quarl/schema.h"

namespace {

std::string documents_dir() {
    const char* dir = std::getenv("QUARL_BENCH_DOCS");
    return dir != nullptr ? dir : QUARL_BENCH_DEFAULT_DOCS;
}

// The text of a generated document, read once per process.
const std::string& document(const std::string& name) {
    static std::map<std::string, std::string> cache;
    auto it = cache.find(name);
    if (it == cache.end()) {
        std::string path = documents_dir() + "/" + name;
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            std::cerr << "missing " << path << ": run bench/generate_documents.py first\n";
            std::exit(2);
        }
        std::ostringstream text;
        text << in.rdbuf();
        it = cache.emplace(name, text.str()).first;
    }
    return it->second;
}

// Sections nested `depth` levels around one field.
const std::string& deep_document(std::int64_t depth) {
    static std::map<std::int64_t, std::string> cache;
    std::string& text = cache[depth];
    if (text.empty()) {
        for (std::int64_t i = 0; i < depth; ++i) {
            text += "[s]\n";
        }
        text += "x = 1\n";
        for (std::int64_t i = 0; i < depth; ++i) {
            text += "[]\n";
        }
    }
    return text;
}

void count_bytes(benchmark::State& state, std::size_t bytes) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes));
}

// ---- the reference and the peers ----

void BM_MemchrLineFeeds(benchmark::State& state) {
    const std::string& text = document("doc_10m.i");
    for (auto _ : state) {
        std::size_t lines = 0;
        const char* p = text.data();
        const char* end = p + text.size();
        while ((p = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)))) != nullptr) {
            ++lines;
            ++p;
        }
        benchmark::DoNotOptimize(lines);
    }
    count_bytes(state, text.size());
}
BENCHMARK(BM_MemchrLineFeeds)->Unit(benchmark::kMillisecond);

void BM_TomlPlusPlusParse(benchmark::State& state) {
    const std::string& text = document("doc_10m.toml");
    for (auto _ : state) {
        toml::table table = toml::parse(text);
        benchmark::DoNotOptimize(table.size());
    }
    count_bytes(state, text.size());
}
BENCHMARK(BM_TomlPlusPlusParse)->Unit(benchmark::kMillisecond);

void BM_YamlCppParse(benchmark::State& state) {
    const std::string& text = document("doc_10m.yaml");
    for (auto _ : state) {
        YAML::Node node = YAML::Load(text);
        benchmark::DoNotOptimize(node.size());
    }
    count_bytes(state, text.size());
}
BENCHMARK(BM_YamlCppParse)->Unit(benchmark::kMillisecond);

// simdjson's DOM parse of the JSON text, the fastest general parser of the same information: one
// parser kept across iterations, as simdjson is meant to be used (it keeps its buffers), and the
// padded copy of the text made once outside the timing, as the peers above are given their text.
void BM_SimdjsonDomParse(benchmark::State& state) {
    const std::string& text = document("doc_10m.json");
    const simdjson::padded_string padded(text);
    simdjson::dom::parser parser;
    for (auto _ : state) {
        simdjson::dom::element root;
        if (parser.parse(padded).get(root) != simdjson::SUCCESS) {
            state.SkipWithError("simdjson could not parse doc_10m.json");
            break;
        }
        benchmark::DoNotOptimize(root.is_object());
    }
    count_bytes(state, text.size());
}
BENCHMARK(BM_SimdjsonDomParse)->Unit(benchmark::kMillisecond);

// ---- quarl ----

void BM_ParseText(benchmark::State& state) {
    const std::string& text = document("doc_10m.i");
    for (auto _ : state) {
        auto root = quarl::parse_text(text);
        benchmark::DoNotOptimize(root.get());
    }
    count_bytes(state, text.size());
}
BENCHMARK(BM_ParseText)->Unit(benchmark::kMillisecond);

// parse_text alone: the tree is destroyed outside the timed part. This is the figure to set beside
// the memchr scan, which has nothing to free; the peers above, like BM_ParseText, free what they build.
void BM_ParseTextAlone(benchmark::State& state) {
    const std::string& text = document("doc_10m.i");
    for (auto _ : state) {
        auto root = quarl::parse_text(text);
        benchmark::DoNotOptimize(root.get());
        state.PauseTiming();
        root.reset();
        state.ResumeTiming();
    }
    count_bytes(state, text.size());
}
BENCHMARK(BM_ParseTextAlone)->Unit(benchmark::kMillisecond);

void BM_Render(benchmark::State& state) {
    const std::string& text = document("doc_10m.i");
    auto root = quarl::parse_text(text);
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::string out = root->render(0, "  ");
        bytes = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    count_bytes(state, bytes);
}
BENCHMARK(BM_Render)->Unit(benchmark::kMillisecond);

void BM_Clone(benchmark::State& state) {
    const std::string& text = document("doc_10m.i");
    auto root = quarl::parse_text(text);
    for (auto _ : state) {
        auto copy = root->clone();
        benchmark::DoNotOptimize(copy.get());
    }
    count_bytes(state, text.size());
}
BENCHMARK(BM_Clone)->Unit(benchmark::kMillisecond);

// Deep documents (10,000 and 100,000 levels, to show the cost is linear): parse, render without
// indentation and destroy, separately.
void BM_DeepParse(benchmark::State& state) {
    const std::string& text = deep_document(state.range(0));
    for (auto _ : state) {
        auto root = quarl::parse_text(text);
        state.PauseTiming();
        root.reset();
        state.ResumeTiming();
    }
    count_bytes(state, text.size());
}
BENCHMARK(BM_DeepParse)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_DeepRender(benchmark::State& state) {
    auto root = quarl::parse_text(deep_document(state.range(0)));
    for (auto _ : state) {
        std::string out = root->render(0, "");
        benchmark::DoNotOptimize(out.data());
    }
    count_bytes(state, deep_document(state.range(0)).size());
}
BENCHMARK(BM_DeepRender)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_DeepDestroy(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto root = quarl::parse_text(deep_document(state.range(0)));
        state.ResumeTiming();
        root.reset();
    }
    count_bytes(state, deep_document(state.range(0)).size());
}
BENCHMARK(BM_DeepDestroy)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The wide section, cut to its first `range(0)` fields, so that 10x the fields shows whether the
// cost per read stays flat.
std::unique_ptr<quarl::Node> wide_section(std::size_t count, std::vector<std::string>& paths) {
    std::string text = "[Wide]\n";
    for (std::size_t i = 0; i < count; ++i) {
        std::string name = "f" + std::to_string(i);
        text += "  " + name + " = " + std::to_string(i * 7) + "\n";
        paths.push_back("Wide/" + name);
    }
    text += "[]\n";
    return quarl::parse_text(text);
}

void BM_ReadEveryFieldByPath(benchmark::State& state) {
    std::vector<std::string> paths;
    auto root = wide_section(static_cast<std::size_t>(state.range(0)), paths);
    for (auto _ : state) {
        std::size_t total = 0;
        for (const std::string& path : paths) {
            total += root->param<std::string>(path).size();
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * paths.size()));
}
BENCHMARK(BM_ReadEveryFieldByPath)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_FindInWideSection(benchmark::State& state) {
    std::vector<std::string> paths;
    auto root = wide_section(static_cast<std::size_t>(state.range(0)), paths);
    const quarl::Node* section = root->find("Wide");
    std::vector<std::string> names;
    for (const std::string& path : paths) {
        names.push_back(path.substr(5));
    }
    for (auto _ : state) {
        std::size_t found = 0;
        for (const std::string& name : names) {
            found += section->find(name) != nullptr;
        }
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * names.size()));
}
BENCHMARK(BM_FindInWideSection)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Shapes that once cost quadratic time, each at two sizes 10x apart: the ratio of the two medians
// shows whether the cost stays linear (about 10x).

// `count` fields written with a path ("a/f0 = 1", ...): every line is an implicit section "a" that
// settling merges into the first one.
void BM_PathFieldsMerge(benchmark::State& state) {
    std::string text;
    for (std::int64_t i = 0; i < state.range(0); ++i) {
        text += "a/f" + std::to_string(i) + " = 1\n";
    }
    for (auto _ : state) {
        auto root = quarl::parse_text(text);
        benchmark::DoNotOptimize(root.get());
    }
    count_bytes(state, text.size());
}
BENCHMARK(BM_PathFieldsMerge)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond);

// A quoted array of `count` rows read by the scanner and parser (the "!include" line keeps the direct
// reader out; /dev/null includes nothing).
void BM_ArrayRowsParsed(benchmark::State& state) {
    std::string text = "x = '1 2";
    for (std::int64_t i = 1; i < state.range(0); ++i) {
        text += "; 1 2";
    }
    text += "'\n!include /dev/null\n";
    for (auto _ : state) {
        auto root = quarl::parse_text(text);
        benchmark::DoNotOptimize(root.get());
    }
    count_bytes(state, text.size());
}
BENCHMARK(BM_ArrayRowsParsed)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond);

// parse_file of the 10 MB document written to a file, and of the same with one "!include" line
// after it (range 1): an include must not send the document to a slower reading.
void BM_ParseFileWithInclude(benchmark::State& state) {
    const std::filesystem::path directory = std::filesystem::temp_directory_path() / "quarl_bench_include";
    std::filesystem::create_directories(directory);
    {
        std::ofstream(directory / "extra.i") << "extra = 1\n";
        std::ofstream main(directory / "main.i", std::ios::binary);
        main << document("doc_10m.i") << (state.range(0) ? "!include extra.i\n" : "");
    }
    for (auto _ : state) {
        auto root = quarl::parse_file(directory / "main.i");
        benchmark::DoNotOptimize(root.get());
    }
    count_bytes(state, document("doc_10m.i").size());
    std::filesystem::remove_all(directory);
}
BENCHMARK(BM_ParseFileWithInclude)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A small file (about 2 KB): parse_file against parse_text of its text.
const std::string& small_document() {
    static std::string text;
    if (text.empty()) {
        text = "[Mesh]\n";
        for (int i = 0; text.size() < 2000; ++i) {
            text += "  p" + std::to_string(i) + " = " + std::to_string(i * 0.37) + "  # note\n";
        }
        text += "[]\n";
    }
    return text;
}

void BM_SmallParseText(benchmark::State& state) {
    for (auto _ : state) {
        auto root = quarl::parse_text(small_document());
        benchmark::DoNotOptimize(root.get());
    }
}
BENCHMARK(BM_SmallParseText)->Unit(benchmark::kMicrosecond);

void BM_SmallParseFile(benchmark::State& state) {
    const std::filesystem::path file = std::filesystem::temp_directory_path() / "quarl_bench_small.i";
    std::ofstream(file, std::ios::binary) << small_document();
    for (auto _ : state) {
        auto root = quarl::parse_file(file);
        benchmark::DoNotOptimize(root.get());
    }
    std::filesystem::remove(file);
}
BENCHMARK(BM_SmallParseFile)->Unit(benchmark::kMicrosecond);

// Learning a schema from the 1 MB document, and validating the document against it. Every section
// name of the generated documents is unique, so the schema is as large as the document gets.
void BM_SchemaInfer(benchmark::State& state) {
    const std::string& text = document("doc_1m.i");
    auto root = quarl::parse_text(text);
    for (auto _ : state) {
        benchmark::DoNotOptimize(quarl::infer_schema({root.get()}));
    }
    count_bytes(state, text.size());
}
BENCHMARK(BM_SchemaInfer)->Unit(benchmark::kMillisecond);

void BM_SchemaValidate(benchmark::State& state) {
    const std::string& text = document("doc_1m.i");
    auto root = quarl::parse_text(text);
    quarl::Schema schema = quarl::Schema::from_text(quarl::infer_schema({root.get()}));
    for (auto _ : state) {
        benchmark::DoNotOptimize(schema.validate(*root));
    }
    count_bytes(state, text.size());
}
BENCHMARK(BM_SchemaValidate)->Unit(benchmark::kMillisecond);

// Validation whose cost grew faster than the input: N required names all missing (each message
// was compared with every one before it), N levels that each reach the next twice through allOf
// (a valid value was judged 2^N times), and a value of N characters against a pattern that backtracks.
void BM_SchemaRequiredNamesMissing(benchmark::State& state) {
    std::string names;
    for (std::int64_t i = 0; i < state.range(0); ++i) {
        names += (i == 0 ? "\"n" : ", \"n") + std::to_string(i) + "\"";
    }
    quarl::Schema schema = quarl::Schema::from_text("{\"required\": [" + names + "]}");
    auto root = quarl::parse_text("x = 1\n");
    for (auto _ : state) {
        benchmark::DoNotOptimize(schema.validate(*root));
    }
}
BENCHMARK(BM_SchemaRequiredNamesMissing)->Arg(600)->Arg(6000)->Arg(60000)->Unit(benchmark::kMillisecond);

void BM_SchemaNestedAllOf(benchmark::State& state) {
    const std::int64_t levels = state.range(0);
    std::string defs;
    for (std::int64_t i = 0; i < levels; ++i) {
        const std::string next = "{\"$ref\": \"#/$defs/d" + std::to_string(i + 1) + "\"}";
        defs += "\"d" + std::to_string(i) + "\": {\"allOf\": [" + next + ", " + next + "]}, ";
    }
    defs += "\"d" + std::to_string(levels) + "\": {\"type\": \"integer\"}";
    quarl::Schema schema =
        quarl::Schema::from_text("{\"$defs\": {" + defs + "}, \"properties\": {\"n\": {\"$ref\": \"#/$defs/d0\"}}}");
    auto root = quarl::parse_text("n = 1\n");
    for (auto _ : state) {
        benchmark::DoNotOptimize(schema.validate(*root));
    }
}
BENCHMARK(BM_SchemaNestedAllOf)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_SchemaBacktrackingPattern(benchmark::State& state) {
    quarl::Schema schema = quarl::Schema::from_text(R"({"properties": {"a": {"pattern": "^(a|a)*$"}}})");
    auto root = quarl::parse_text("a = " + std::string(static_cast<std::size_t>(state.range(0)), 'a') + "!\n");
    for (auto _ : state) {
        benchmark::DoNotOptimize(schema.validate(*root));
    }
}
BENCHMARK(BM_SchemaBacktrackingPattern)->Arg(300)->Arg(3000)->Arg(30000)->Unit(benchmark::kMillisecond);

// A chain of references p0 = ${p1}, ..., pN = 42, checked and written as JSON: every field expands
// the rest of the chain, so the work stays linear only where resolved values are shared.
void BM_ReferenceChainCheckAndJson(benchmark::State& state) {
    const std::int64_t links = state.range(0);
    std::string text;
    for (std::int64_t i = 0; i < links; ++i) {
        text += "p" + std::to_string(i) + " = ${p" + std::to_string(i + 1) + "}\n";
    }
    text += "p" + std::to_string(links) + " = 42\n";
    for (auto _ : state) {
        auto findings = quarl::check_text(text);
        auto root = quarl::parse_text(text);
        benchmark::DoNotOptimize(quarl::to_json(*root, true));
        benchmark::DoNotOptimize(findings.data());
    }
    count_bytes(state, text.size());
}
BENCHMARK(BM_ReferenceChainCheckAndJson)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

// A chain of files, each including the next: the cycle check of every include must not grow with
// the depth of the chain.
void BM_IncludeChain(benchmark::State& state) {
    const std::int64_t files = state.range(0);
    const std::filesystem::path directory =
        std::filesystem::temp_directory_path() / ("quarl_include_chain_" + std::to_string(files));
    std::filesystem::create_directories(directory);
    for (std::int64_t i = 0; i < files; ++i) {
        std::ofstream out(directory / ("f" + std::to_string(i) + ".i"));
        out << "v" << i << " = " << i << "\n";
        if (i + 1 < files) {
            out << "!include f" << i + 1 << ".i\n";
        }
    }
    for (auto _ : state) {
        auto root = quarl::parse_file(directory / "f0.i");
        benchmark::DoNotOptimize(root.get());
    }
    std::filesystem::remove_all(directory);
}
BENCHMARK(BM_IncludeChain)->Arg(1000)->Arg(3000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
