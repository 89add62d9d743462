#!/usr/bin/env bash
# Builds the wheel and the source distribution as a user gets them, installs each into a fresh
# virtual environment and runs a user's script there through `import quarl` and the installed
# quarl command, then type-checks that script against the installed package with mypy --strict and
# pyright. The sdist is built and installed with no flex or bison to be found. Everything goes into
# build-package/; pip's cache is used as usual. Last, the hosted workflow that builds the wheels is
# checked: actionlint (with ShellCheck on its shell steps) and the wheels cibuildwheel selects.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/python_env.sh
bash scripts/setup.sh
repo="$PWD"
work="$repo/build-package"
rm -rf "$work"
mkdir -p "$work"

echo "== wheel (pip wheel .)"
python3 -m pip wheel --no-deps -w "$work/dist" . 2>&1 | grep -E "^(Building|  Building|Created|Successfully|ERROR)" || true
echo "== source distribution (scripts/sdist.sh)"
bash scripts/sdist.sh "$work/dist" | grep -v "^\[" || true

# A PATH on which flex and bison cannot be found: the system directories through a copy of
# /usr/bin without them. CMake is also told that they do not exist, since it looks in the system
# directories whatever PATH says.
no_generators="$work/no-flex-bison"
mkdir -p "$no_generators"
for program in /usr/bin/*; do
  case "$(basename "$program")" in
    flex | flex++ | lex | bison | yacc) ;;
    *) ln -s "$program" "$no_generators/" ;;
  esac
done
sdist_path="$(echo "$PATH" | tr ':' '\n' | grep -v -x -E '/usr/bin|/bin|/usr/sbin|/sbin' | paste -sd:):$no_generators"

check_install() {  # NAME ARTIFACT [ENV...]
  local name="$1" artifact="$2"
  shift 2
  local venv="$work/venv-$name"
  echo "== installing the $name into a fresh environment"
  python3 -m venv "$venv"
  env "$@" "$venv/bin/python" -m pip install "$artifact" 2>&1 | grep -E "^(  Building|Successfully|ERROR)" || true
  "$venv/bin/python" -c "import quarl"
  # Run from outside the checkout, so that only the installed package can be imported.
  (cd "$work" && PATH="$venv/bin:$PATH" "$venv/bin/python" "$repo/tests/package/use_quarl.py" \
     "$repo/examples/heat_conduction.i")
  python3 -m mypy --strict --no-incremental --python-executable "$venv/bin/python" tests/package/use_quarl.py
  pyright --pythonpath "$venv/bin/python" tests/package/use_quarl.py | tail -n 1
}

check_install wheel "$(ls "$work"/dist/quarl-*.whl)"
check_install sdist "$(ls "$work"/dist/quarl-*.tar.gz)" PATH="$sdist_path" \
  CMAKE_ARGS="-DCMAKE_DISABLE_FIND_PACKAGE_FLEX=ON -DCMAKE_DISABLE_FIND_PACKAGE_BISON=ON"

echo "== the hosted workflow: actionlint, and the wheels cibuildwheel builds on each system"
actionlint .github/workflows/*.yml
for platform in linux macos windows; do
  echo "$platform: $(python3 -m cibuildwheel --print-build-identifiers --platform "$platform" | paste -sd' ')"
done
