"""Parses a QEL input file through the quarl package, with override lines applied after its text,
prints the rendering of the resulting document and reads a few typed values from it.

usage: python3 examples/parse_input.py FILE [OVERRIDE ...]
"""

import sys

import quarl


def main(argv: list[str]) -> int:
    if len(argv) < 2:
        print((__doc__ or "").strip(), file=sys.stderr)
        return 2
    fname, overrides = argv[1], argv[2:]
    try:
        root = quarl.load(fname, post=overrides)
        print(root.render(), end="")
        print("--- typed reads")
        print("Mesh/nx =", root.param_int("Mesh/nx"))
        print("Materials/steel/values =", root.param_list_float("Materials/steel/values"))
        print("Mesh/subdomain_ids =", root.param_list_list_int("Mesh/subdomain_ids"))
        print("BoundaryConditions/left/value =", root.param_float("BoundaryConditions/left/value"))
        print("Solver/end_time =", root.param_float("Solver/end_time"))
    except quarl.Error as error:
        print(error, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
