#!/usr/bin/env bash
# Builds the source distribution into DIR (default dist/), as `python -m build --sdist` does: the
# build backend (packaging/backend) generates the scanner and parser into it, so that installing it
# needs no flex or bison.
#   bash scripts/sdist.sh [DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/python_env.sh
out="${1:-dist}"
bash scripts/setup.sh
python3 -m build --sdist --no-isolation --outdir "$out" . | grep -E "^Successfully" || true
