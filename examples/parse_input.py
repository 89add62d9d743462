"""Parses a QEL input file through the _quarl module, with override lines applied after its text,
prints the rendering of the resulting document and reads a few typed values from it.

usage: python3 examples/parse_input.py FILE [OVERRIDE ...]
"""

import sys

import _quarl

if len(sys.argv) < 2:
    sys.exit(__doc__.strip())
fname, overrides = sys.argv[1], sys.argv[2:]
try:
    root = _quarl.parse_file(fname, post=overrides)
    print(root.render(), end="")
    print("--- typed reads")
    print("Mesh/nx =", root.param_int("Mesh/nx"))
    print("Materials/steel/values =", root.param_list_float("Materials/steel/values"))
    print("Mesh/subdomain_ids =", root.param_list_list_int("Mesh/subdomain_ids"))
    print("BoundaryConditions/left/value =", root.param_float("BoundaryConditions/left/value"))
    print("Solver/end_time =", root.param_float("Solver/end_time"))
except _quarl.Error as error:
    sys.exit(str(error))
