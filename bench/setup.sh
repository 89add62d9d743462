#!/usr/bin/env bash
# Installs what the benchmarks need beyond scripts/setup.sh, skipping whatever is already there:
# Google Benchmark, toml++ and yaml-cpp from Debian. (bench_python.py makes its own virtual
# environment with orjson, PyYAML and tomlkit from PyPI on first use.)
set -euo pipefail

debian_packages=(libbenchmark-dev libtomlplusplus-dev libyaml-cpp-dev time)
missing=()
for package in "${debian_packages[@]}"; do
  dpkg -s "$package" >/dev/null 2>&1 || missing+=("$package")
done
if ((${#missing[@]})); then
  SUDO=$([ "$(id -u)" -eq 0 ] && echo "" || echo sudo)
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}" >/dev/null
fi
