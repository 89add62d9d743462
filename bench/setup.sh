#!/usr/bin/env bash
# Installs what the benchmarks need beyond the build's own tools, skipping whatever is already there:
# toml++, yaml-cpp, simdjson and GNU time from Debian. (bench_python.py makes its own virtual environment with
# orjson, PyYAML and tomlkit from PyPI on first use.)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh libtomlplusplus-dev libyaml-cpp-dev libsimdjson-dev time
