#!/usr/bin/env bash
# Builds the source distribution into DIR (default dist/). The scanner and parser are generated
# first and put into generated/ for the time of the build, so that the sdist ships them and
# installing it needs no flex or bison.
#   bash scripts/sdist.sh [DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/python_env.sh
out="${1:-dist}"
bash scripts/setup.sh
echo "== generating the scanner and the parser (build-sdist/)"
cmake -S . -B build-sdist -DCMAKE_BUILD_TYPE=Release -DQUARL_BUILD_PYTHON=OFF -DQUARL_BUILD_TESTS=OFF \
  -DQUARL_BUILD_TOOLS=OFF >/dev/null
cmake --build build-sdist --target quarl_generated_sources
trap 'rm -rf generated' EXIT
rm -rf generated
mkdir generated
cp build-sdist/generated/grammar.cpp build-sdist/generated/grammar.h build-sdist/generated/scanner.cpp generated/
echo "== building the source distribution into $out/"
python3 -c 'import sys; from scikit_build_core.build import build_sdist; print(sys.argv[1] + "/" + build_sdist(sys.argv[1]))' "$out"
