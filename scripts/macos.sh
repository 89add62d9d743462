#!/usr/bin/env bash
# Compiles and links the library and the quarl command for macOS with zig (PyPI: ziglang), so that
# code that does not build there is found here; nothing built for macOS runs here. Without RE2 and
# libeditorconfig, which are not built for macOS here (the hosted workflow's macOS wheels have both
# left out as well). The build goes to build-macos/, zig's cache to the user's cache folder.
#   bash scripts/macos.sh [TARGET]    TARGET: aarch64-macos (the default) or x86_64-macos
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/python_env.sh
bash scripts/setup.sh ccache
target="${1:-aarch64-macos}"
work="$PWD/build-macos/$target"
cache="${QUARL_MACOS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/quarl/macos}"
mkdir -p "$work/deps/include" "$cache"
export ZIG_GLOBAL_CACHE_DIR="$cache/zig" ZIG_LOCAL_CACHE_DIR="$cache/zig"

echo "== zig ($cache/venv)"
[ -x "$cache/venv/bin/python" ] || python3 -m venv "$cache/venv"
"$cache/venv/bin/python" -m pip install -q --disable-pip-version-check ziglang 2>&1 | grep -v "^WARNING: Location" || true
zig="$("$cache/venv/bin/python" -c 'import os, ziglang; print(os.path.join(os.path.dirname(ziglang.__file__), "zig"))')"
source scripts/zig_wrappers.sh
zig_wrappers "$zig" "$target" "$work/toolchain"
# The header-only libraries (schemas, configuration files): the system's copies serve, from a folder
# that holds nothing else, so that the cross compiler sees none of the host's C library headers.
for library in nlohmann valijson toml++; do
  ln -sfn "/usr/include/$library" "$work/deps/include/$library"
done

echo "== building the library and the command for $target (build-macos/$target)"
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
CCACHE_COMPILERTYPE=clang CCACHE_COMPILERCHECK=content \
cmake -S . -B "$work/quarl" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_SYSTEM_NAME=Darwin -DCMAKE_SYSTEM_PROCESSOR="${target%%-*}" \
  -DCMAKE_C_COMPILER="$work/toolchain/zig-cc" -DCMAKE_CXX_COMPILER="$work/toolchain/zig-c++" \
  -DCMAKE_AR="$work/toolchain/zig-ar" -DCMAKE_RANLIB="$work/toolchain/zig-ranlib" \
  -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache \
  -DCMAKE_FIND_ROOT_PATH="$work/deps" -DCMAKE_FIND_ROOT_PATH_MODE_PROGRAM=NEVER \
  -DCMAKE_FIND_ROOT_PATH_MODE_LIBRARY=ONLY -DCMAKE_FIND_ROOT_PATH_MODE_INCLUDE=ONLY \
  -DCMAKE_FIND_ROOT_PATH_MODE_PACKAGE=ONLY \
  -DQUARL_BUILD_PYTHON=OFF -DQUARL_BUILD_TESTS=OFF -DQUARL_WITH_RE2=OFF -DQUARL_WITH_EDITORCONFIG=OFF \
  -DQUARL_NLOHMANN_JSON_INCLUDE_DIR="$work/deps/include" -DQUARL_VALIJSON_INCLUDE_DIR="$work/deps/include" \
  -DQUARL_TOMLPLUSPLUS_INCLUDE_DIR="$work/deps/include" >/dev/null
CCACHE_COMPILERTYPE=clang CCACHE_COMPILERCHECK=content cmake --build "$work/quarl" --parallel 2 --target quarl_tool
echo "built for $target: $work/quarl/tools/quarl (not run: there is no macOS here)"
