"""A user's script against an installed quarl: the package, its typing and the quarl command.

usage: python use_quarl.py EXAMPLE_FILE
"""

import importlib.metadata
import importlib.resources
import json
import shutil
import subprocess
import sys
from typing import Any, Dict, List

import quarl


def tool(*args: str) -> str:
    command = shutil.which("quarl")
    assert command is not None, "the quarl command is not on PATH"
    return subprocess.run([command, *args], check=True, capture_output=True, text=True).stdout


def main(path: str) -> None:
    assert tool("--version") == f"quarl {quarl.__version__}\n"

    doc: quarl.Root = quarl.load(path, post=["Mesh/nx := 80"])
    nx: int = doc.param_int("Mesh/nx")
    assert nx == 80 and "Mesh/nx" in doc and doc.get("Mesh/none") is None
    steel: List[float] = doc["Materials"]["steel"].param_list_float("values")
    assert steel == [45.0, 466.0, 7850.0]
    nz = doc["Mesh"].add_child(quarl.Field("nz", "4"))
    nz.set_val("6")
    assert doc.param_int("Mesh/nz") == 6 and len(doc["Mesh"]) > 0

    typed: Dict[str, Any] = doc.to_dict(typed=True)
    assert typed["Mesh"]["nz"] == 6
    printed = json.loads(tool("json", path, "--typed", "--post", "Mesh/nx := 80"))
    assert printed == quarl.load(path, post=["Mesh/nx := 80"]).to_dict(typed=True)
    tool("check", path)

    # The language server is installed as a command; an exit notification ends it at once.
    server = shutil.which("quarl-lsp")
    assert server is not None, "the quarl-lsp command is not on PATH"
    message = b'{"jsonrpc": "2.0", "method": "exit"}'
    framed = b"Content-Length: %d\r\n\r\n%s" % (len(message), message)
    subprocess.run([server], input=framed, capture_output=True, timeout=60)

    # Editor support: the Pygments lexer is registered, the TextMate grammar is installed.
    lexers = [entry.value for entry in importlib.metadata.entry_points(group="pygments.lexers") if entry.name == "qel"]
    assert lexers == ["quarl.pygments_lexer:QelLexer"], lexers
    assert (importlib.resources.files("quarl") / "editors" / "qel.tmLanguage.json").is_file()

    try:
        quarl.loads("x = 1\nx = 2\n")
    except quarl.Error as error:
        assert [(m.line, m.column) for m in error.messages] == [(2, 1)]
    else:
        raise AssertionError("a duplicate field parsed")
    print(f"quarl {quarl.__version__}: package and command work")


if __name__ == "__main__":
    main(sys.argv[1])
