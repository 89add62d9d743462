#!/usr/bin/env bash
# The main job: build, then check the shipped example input (which includes examples/materials.i)
# with the quarl tool, read typed values from it, and parse it through the Python module with an
# override of the end time, printing the rendered document and typed reads. Last, a study written as
# the base input plus overrides (examples/fine_mesh.i) is checked and read.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/python_env.sh
echo "== building the library, the tool and the Python module into build/ (scripts/build.sh)"
bash scripts/build.sh
echo "== running the example"
quarl=build/tools/quarl
input=examples/heat_conduction.i
# The example names its output after the user (${env USER}); a container or CI job may not set USER,
# and the check would rightly warn that the name then reads as empty.
export USER="${USER:-$(id -un)}"
echo "\$ quarl check $input"
"$quarl" check "$input" && echo "clean"
for query in "Mesh/nx --type int" "Materials/copper/values --type list-float" \
             "Mesh/subdomain_ids --type rows-int" "BoundaryConditions/left/value --type float"; do
  echo "\$ quarl get $input $query"
  # shellcheck disable=SC2086
  "$quarl" get "$input" $query
done
echo "\$ python3 examples/parse_input.py $input 'Solver/end_time := 2.0'"
PYTHONPATH="$PWD/build/python" python3 examples/parse_input.py "$input" "Solver/end_time := 2.0"
study=examples/fine_mesh.i
echo "\$ cat $study"
grep -v '^#' "$study"
echo "\$ quarl check $study"
"$quarl" check "$study" && echo "clean"
echo "\$ quarl get $study Mesh/nx --type int"
"$quarl" get "$study" Mesh/nx --type int
echo "\$ quarl get $study Materials/steel/values --type list-float"
"$quarl" get "$study" Materials/steel/values --type list-float
