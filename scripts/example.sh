#!/usr/bin/env bash
# The main job: build, then parse the example input (which includes examples/materials.i) through the
# Python module with an override of the end time, and print the rendered document.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh >/dev/null
PYTHONPATH="$PWD/build/python" python3 examples/parse_input.py examples/heat_conduction.i \
  "Executioner/end_time := 2.0"
