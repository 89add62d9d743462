"""Instructions of a fresh Python interpreter running a script, as callgrind (valgrind) counts them:
repeatable from run to run on a shared machine, where processor time is not."""

import re
import subprocess
import sys
import tempfile


def interpreter_instructions(script: str) -> int:
    with tempfile.TemporaryDirectory() as scratch:
        result = subprocess.run(["valgrind", "--tool=callgrind", f"--callgrind-out-file={scratch}/out",
                                 sys.executable, "-c", script], capture_output=True, text=True, check=True)
    found = re.search(r"Collected : ([0-9]+)", result.stderr)
    if found is None:
        raise SystemExit("callgrind reported no count:\n" + result.stderr)
    return int(found.group(1))
