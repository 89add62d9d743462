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
mkdir -p "$work/deps/include"

echo "== GoogleTest for Windows (build-windows/deps)"
if [ ! -f "$work/deps/lib/cmake/GTest/GTestConfig.cmake" ]; then
  cmake -S /usr/src/googletest -B "$work/gtest" "${generator[@]}" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DBUILD_GMOCK=OFF -DCMAKE_INSTALL_PREFIX="$work/deps" -Wno-dev >/dev/null
  cmake --build "$work/gtest" --parallel >/dev/null
  cmake --install "$work/gtest" >/dev/null
fi
# The header-only libraries (schemas, configuration files): the system's copies serve, from a folder
# that holds nothing else, so that the cross compiler sees none of the host's C library headers.
for library in nlohmann valijson toml++; do
  ln -sfn "/usr/include/$library" "$work/deps/include/$library"
done

echo "== building the library, the tool and the C++ tests for Windows (build-windows/quarl)"
cmake -S . -B "$work/quarl" "${generator[@]}" "${launcher[@]}" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
  -DQUARL_BUILD_PYTHON=OFF -DQUARL_WITH_RE2=OFF -DQUARL_WITH_EDITORCONFIG=OFF \
  -DGTest_DIR="$work/deps/lib/cmake/GTest" \
  -DQUARL_NLOHMANN_JSON_INCLUDE_DIR="$work/deps/include" -DQUARL_VALIJSON_INCLUDE_DIR="$work/deps/include" \
  -DQUARL_TOMLPLUSPLUS_INCLUDE_DIR="$work/deps/include" >/dev/null
cmake --build "$work/quarl" --parallel

export WINEPREFIX="$work/wine" WINEDEBUG=-all
# Wine answers every program of the run from one server, stopped when the script ends. The prefix is
# made for the run and removed after it: its drive Z: is a link to /, which a walk of the checkout
# that follows links (the sdist's) would take through the whole file system.
rm -rf "$WINEPREFIX"
trap 'wineserver -k 2>/dev/null || true; rm -rf "$WINEPREFIX"' EXIT

echo "== the C++ tests under Wine"
wine "$work/quarl/tests/cpp/quarl_tests.exe" --gtest_brief=1

echo "== the tool's tests under Wine"
# The tests run the tool as one program: a wrapper that hands quarl.exe to Wine's loader with Wine's
# settings, since some tests run the tool in an environment of their own.
loader="$(command -v wine64 || echo /usr/lib/wine/wine64)"
printf '#!/bin/sh\nWINEPREFIX="%s" WINEDEBUG=-all WINELOADER="%s" exec "%s" "%s" "$@"\n' \
  "$WINEPREFIX" "$loader" "$loader" "$work/quarl/tools/quarl.exe" >"$work/quarl-wine"
chmod +x "$work/quarl-wine"
PYTHONPATH="$repo/build/python" QUARL_TOOL="$work/quarl-wine" \
  python3 -m pytest -q -p no:cacheprovider -m "not posix" tests/python/test_cli.py tests/python/test_cli_edits.py \
  tests/python/test_cli_reports.py tests/python/test_file_writing.py
