#!/usr/bin/env bash
# Cross-compiles the library, the tool and the C++ tests for 64-bit Windows with mingw-w64 (the
# posix-threads compiler, cmake/toolchain-mingw-w64.cmake) and runs them under Wine: the C++ tests,
# then the tool's tests against quarl.exe. Everything goes into build-windows/: GoogleTest built for
# Windows (deps/), the build (quarl/) and, while it runs, a Wine prefix of its own (wine/).
# The Windows build leaves out the Python module (no Windows Python headers here; the hosted
# workflow builds it), libeditorconfig and RE2 (not built for Windows here): its tool reads no
# .editorconfig files and its schemas take no patterns, and both say so when they meet one.
#   bash scripts/windows.sh
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/python_env.sh
bash scripts/setup.sh g++-mingw-w64-x86-64-posix wine wine64 googletest
# The Linux build gives the Python module that the tool's tests import for their fixtures.
bash scripts/build.sh >/dev/null
repo="$PWD"
work="$repo/build-windows"
toolchain="$repo/cmake/toolchain-mingw-w64.cmake"
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
# The cross build takes as long as the native one: ccache, where installed, keeps its objects for the
# next run.
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
# A build for testing what differs on Windows, not for its speed: optimised little and without debug
# information (a test file compiles in about 70% of the time -O3 takes).
test_build=(-DCMAKE_BUILD_TYPE=Release "-DCMAKE_CXX_FLAGS_RELEASE=-O1 -DNDEBUG")
mkdir -p "$work/deps/include"

echo "== GoogleTest for Windows (build-windows/deps)"
if [ ! -f "$work/deps/lib/cmake/GTest/GTestConfig.cmake" ]; then
  cmake -S /usr/src/googletest -B "$work/gtest" "${generator[@]}" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    "${test_build[@]}" -DBUILD_GMOCK=OFF -DCMAKE_INSTALL_PREFIX="$work/deps" -Wno-dev >/dev/null
  cmake --build "$work/gtest" --parallel >/dev/null
  cmake --install "$work/gtest" >/dev/null
fi
# The header-only libraries (schemas, configuration files): the system's copies serve, from a folder
# that holds nothing else, so that the cross compiler sees none of the host's C library headers.
for library in nlohmann valijson toml++; do
  ln -sfn "/usr/include/$library" "$work/deps/include/$library"
done

echo "== building the library, the tool and the C++ tests for Windows (build-windows/quarl)"
cmake -S . -B "$work/quarl" "${generator[@]}" "${launcher[@]}" -DCMAKE_TOOLCHAIN_FILE="$toolchain" "${test_build[@]}" \
  -DQUARL_BUILD_PYTHON=OFF -DQUARL_WITH_RE2=OFF -DQUARL_WITH_EDITORCONFIG=OFF \
  -DGTest_DIR="$work/deps/lib/cmake/GTest" \
  -DQUARL_NLOHMANN_JSON_INCLUDE_DIR="$work/deps/include" -DQUARL_VALIJSON_INCLUDE_DIR="$work/deps/include" \
  -DQUARL_TOMLPLUSPLUS_INCLUDE_DIR="$work/deps/include" >/dev/null
cmake --build "$work/quarl" --parallel --target quarl_tests quarl_tool

# Wine's settings for every program of the run: a prefix of its own, no debugging output, and no
# offer to install Wine's .NET and HTML engines, which the programs do not use.
export WINEPREFIX="$work/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# One Wine server answers every program of the run: started once, kept running between the programs
# (each of the tool's tests starts Wine anew), stopped when the script ends. The prefix is made for the
# run and removed after it: its drive Z: is a link to /, which a walk of the checkout that follows
# links (the sdist's) would take through the whole file system.
rm -rf "$WINEPREFIX"
mkdir -p "$WINEPREFIX"
trap 'wineserver -k 2>/dev/null || true; rm -rf "$WINEPREFIX"' EXIT
wineserver -p
wine wineboot -i 2>/dev/null

echo "== the C++ tests under Wine (two shards, one a core)"
# Each shard's report is shown after both have run, so that the two do not interleave.
shards=2
for ((shard = 0; shard < shards; ++shard)); do
  GTEST_TOTAL_SHARDS=$shards GTEST_SHARD_INDEX=$shard \
    wine "$work/quarl/tests/cpp/quarl_tests.exe" --gtest_brief=1 >"$work/cpp-tests-$shard.log" 2>&1 &
done
failed=0
for ((shard = 0; shard < shards; ++shard)); do
  wait -n || failed=1
done
cat "$work"/cpp-tests-*.log
((failed == 0)) || { echo "the C++ tests failed under Wine"; exit 1; }

echo "== the tool's tests under Wine"
# The tests run the tool as one program: a wrapper that hands quarl.exe to Wine's loader with Wine's
# settings, since some tests run the tool in an environment of their own. Most of a test's time is
# Wine starting the tool, so two of them run at once (pytest-xdist).
loader="$(command -v wine64 || echo /usr/lib/wine/wine64)"
printf '#!/bin/sh\nWINEPREFIX="%s" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINELOADER="%s" exec "%s" "%s" "$@"\n' \
  "$WINEPREFIX" "$loader" "$loader" "$work/quarl/tools/quarl.exe" >"$work/quarl-wine"
chmod +x "$work/quarl-wine"
PYTHONPATH="$repo/build/python" QUARL_TOOL="$work/quarl-wine" \
  python3 -m pytest -q -p no:cacheprovider -n 2 -m "not posix" tests/python/test_cli.py tests/python/test_cli_edits.py \
  tests/python/test_cli_reports.py tests/python/test_file_writing.py
