#!/usr/bin/env bash
# Builds the library, the module, the tool and the C++ tests with AddressSanitizer (with
# LeakSanitizer) and UndefinedBehaviorSanitizer into build-sanitize/, then runs the C++ tests and the
# Python tests against that build. Any report fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/python_env.sh
bash scripts/setup.sh
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
cmake -S . -B build-sanitize "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUARL_SANITIZE=ON \
  -DQUARL_BUILD_STUBS=OFF -DPython_EXECUTABLE="$(command -v python3)" >/dev/null
cmake --build build-sanitize --parallel
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-sanitize --output-on-failure --parallel 2
# The interpreter itself is not built with the sanitizers: the runtime is preloaded, and leak
# checking is left to the C++ tests, since the interpreter keeps memory until exit by design. The C++
# runtime is preloaded too, so that the sanitizer finds the exception functions it wraps.
LD_PRELOAD="$(g++ -print-file-name=libasan.so) $(g++ -print-file-name=libstdc++.so)" ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 \
  UBSAN_OPTIONS=print_stacktrace=1 PYTHONPATH="$PWD/build-sanitize/python" \
  QUARL_TOOL="$PWD/build-sanitize/tools/quarl" python3 -m pytest -q -p no:cacheprovider tests/python
