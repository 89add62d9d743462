#!/usr/bin/env bash
# Builds the libFuzzer targets with clang into build-fuzz/ and runs each for SECONDS (default 30)
# from a seed corpus of the shipped examples and the fuzz inputs kept in fuzz/corpus/ (fuzz/schema_corpus/
# for the schema target); then drives the language server (from the regular build) with generated
# message streams for as long.
#   bash scripts/fuzz.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-30}"
bash scripts/setup.sh clang libclang-rt-14-dev
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
cmake -S . -B build-fuzz "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DQUARL_BUILD_FUZZERS=ON -DQUARL_BUILD_PYTHON=OFF -DQUARL_BUILD_TESTS=OFF -DQUARL_BUILD_TOOLS=OFF >/dev/null
cmake --build build-fuzz --parallel
# Absolute paths: the parse targets move into an empty scratch directory on their first input.
# fuzz_schema reads a schema and a document split at a NUL: its seeds and words are its own.
for target in fuzz_parse fuzz_parse_paths fuzz_params fuzz_scalars fuzz_source fuzz_format fuzz_schema; do
  corpus="$PWD/build-fuzz/corpus/$target"
  log="$PWD/build-fuzz/$target.log"
  mkdir -p "$corpus"
  seeds=(examples/*.i fuzz/corpus/*)
  dict="$PWD/fuzz/qel.dict"
  if [ "$target" = fuzz_schema ]; then
    seeds=(fuzz/schema_corpus/*)
    dict="$PWD/fuzz/schema.dict"
  fi
  cp "${seeds[@]}" "$corpus"/
  echo "== $target: ${seconds}s"
  status=0
  "build-fuzz/fuzz/$target" -dict="$dict" -max_len=4096 -max_total_time="$seconds" \
    -print_final_stats=1 -artifact_prefix="$PWD/build-fuzz/$target-" "$corpus" >"$log" 2>&1 || status=$?
  grep -E "^(stat::(number_of_executed_units|average_exec_per_sec|new_units_added)|Done)" "$log" || true
  if [ "$status" -ne 0 ]; then
    tail -n 60 "$log"
    exit "$status"
  fi
done
echo "== fuzz_lsp: ${seconds}s"
[ -d build/python/quarl ] || bash scripts/build.sh
PYTHONPATH="$PWD/build/python${PYTHONPATH:+:$PYTHONPATH}" python3 fuzz/fuzz_lsp.py "$seconds"
