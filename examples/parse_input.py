"""Parses a QEL input file through the _quarl module, with override lines applied after its text,
and prints the rendering of the resulting document.

usage: python3 examples/parse_input.py FILE [OVERRIDE ...]
"""

import sys

import _quarl

if len(sys.argv) < 2:
    sys.exit(__doc__.strip())
fname, overrides = sys.argv[1], sys.argv[2:]
try:
    root = _quarl.parse_file(fname, post=overrides)
except _quarl.Error as error:
    sys.exit(str(error))
print(root.render(), end="")
