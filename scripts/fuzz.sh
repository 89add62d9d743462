#!/usr/bin/env bash
# Builds the libFuzzer targets with clang into build-fuzz/ and runs each for SECONDS (default 30)
# from a seed corpus of the shipped examples and the fuzz inputs kept in fuzz/corpus/.
#   bash scripts/fuzz.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-30}"
missing=()
for package in clang libclang-rt-14-dev; do
  dpkg -s "$package" >/dev/null 2>&1 || missing+=("$package")
done
if ((${#missing[@]})); then
  SUDO=$([ "$(id -u)" -eq 0 ] && echo "" || echo sudo)
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}" >/dev/null
fi
bash scripts/setup.sh
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
cmake -S . -B build-fuzz "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DQUARL_BUILD_FUZZERS=ON -DQUARL_BUILD_PYTHON=OFF -DQUARL_BUILD_TESTS=OFF -DQUARL_BUILD_TOOLS=OFF >/dev/null
cmake --build build-fuzz --parallel
for target in fuzz_parse fuzz_params fuzz_scalars; do
  corpus="build-fuzz/corpus/$target"
  mkdir -p "$corpus"
  cp examples/*.i fuzz/corpus/* "$corpus"/ 2>/dev/null || true
  echo "== $target: ${seconds}s"
  "build-fuzz/fuzz/$target" -dict=fuzz/qel.dict -max_len=4096 -max_total_time="$seconds" \
    -print_final_stats=1 -artifact_prefix="build-fuzz/$target-" "$corpus" 2>&1 | grep -E "^(stat::|Done)|ERROR|SUMMARY" || true
  test "${PIPESTATUS[0]}" -eq 0
done
