#!/usr/bin/env bash
# Builds everything and runs every test: the C++ tests (GoogleTest through ctest) and the Python tests (pytest).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/python_env.sh
bash scripts/build.sh
ctest --test-dir build --output-on-failure --parallel 2
PYTHONPATH="$PWD/build/python${PYTHONPATH:+:$PYTHONPATH}" python3 -m pytest -q tests/python
