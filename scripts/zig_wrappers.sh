# shellcheck shell=bash
# Sourced by wheel.sh and macos.sh: zig (PyPI: ziglang) as the C and C++ compiler for another system.
#   zig_wrappers ZIG TARGET DIR   writes DIR/zig-cc, zig-c++, zig-ar and zig-ranlib
# CMake takes a compiler as one program: small wrappers that call zig for the target, without the
# debug information zig adds by default (a wheel ships none; leaving it out also saves compile time).
# ccache tells one zig from another by the wrapper's text, which names zig's version.
# zig builds its C++ runtime with the optimisation and the stripping of the command that links: -O3
# and -s on every command make CMake's compiler checks and the tool's link ask for the same runtime as
# a stripped link, so that it is built once; -g0 last outdoes the checks' -g.
zig_wrappers() {
  local zig="$1" target="$2" dir="$3" zig_version tool
  zig_version="$("$zig" version)"
  mkdir -p "$dir"
  for tool in cc c++ ar ranlib; do
    case "$tool" in
      cc | c++) printf '#!/bin/sh\n# zig %s\nexec "%s" %s -target %s -O3 -s "$@" -g0\n' "$zig_version" "$zig" "$tool" "$target" ;;
      *) printf '#!/bin/sh\nexec "%s" %s "$@"\n' "$zig" "$tool" ;;
    esac >"$dir/zig-$tool"
    chmod +x "$dir/zig-$tool"
  done
}
