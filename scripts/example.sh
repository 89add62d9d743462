#!/usr/bin/env bash
# The main job: build, then build a small document through the Python module, edit it, render it and
# read typed values from it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh >/dev/null
PYTHONPATH="$PWD/build/python" python3 examples/edit_tree.py
