"""The language server's editing requests, in process (no transport), on documents of two sizes.

Requests bounded by a position or a range (completion of a value and of a path inside ${, code
actions of a line, inlay hints and semantic tokens of a 50-line screen) are timed on a 1.25 MB
document and on a 12 KB one of the same kind, and reported as the ratio of the two; whole-document requests (all semantic tokens,
workspace symbols over the whole file) as the ratio to one parse of the same text, measured in the
same run:

  PYTHONPATH=build/python python3 bench/bench_lsp_editor.py [--repeat 30]
"""

import argparse
import pathlib
import statistics
import sys
import time
from typing import Callable, Dict

from lsprotocol import types

import _quarl
from quarl.lsp import _actions, _completion_values, _hints, _symbols, _tokens
from quarl.lsp._analysis import Analysis

sys.path.insert(0, str(pathlib.Path(__file__).parent))
from bench_lsp import document  # noqa: E402  (the generated document the other server measures use)

SIZES = {"12 KB": 12 * 1024, "1.25 MB": 1_310_720}
SCREEN = 50


def text_of_size(size: int) -> str:
    per_line = len(document(10_000)) / 10_000
    return document(max(10, int(size / per_line)))


def timed(work: Callable[[], object], repeat: int) -> float:
    """The median of ``repeat`` runs of ``work``, in seconds."""
    times = []
    for _ in range(repeat):
        started = time.perf_counter()
        work()
        times.append(time.perf_counter() - started)
    return statistics.median(times)


def measure(text: str, repeat: int) -> Dict[str, float]:
    analysis = Analysis(f"file:///nonexistent/editor_{len(text)}.i", text.encode(), 1 << 26)
    assert analysis.document is not None
    analysis.positions()
    _quarl.effective_field(analysis.document._source, "top")  # the tree, built once per reading
    lines = text.splitlines()
    middle = len(lines) // 2
    while not lines[middle].startswith("  f0 = "):
        middle += 1
    value_end = types.Position(line=middle, character=len(lines[middle]))
    reference = middle + 4  # "  f4 = '${BlockN/f3} and ${top}'": the cursor after "${BlockN/"
    in_reference = types.Position(line=reference, character=lines[reference].index("/f3}") + 1)
    screen = types.Range(start=types.Position(line=middle, character=0), end=types.Position(line=middle + SCREEN, character=0))
    line = types.Range(start=types.Position(line=middle, character=0), end=types.Position(line=middle, character=len(lines[middle])))
    duplicate = types.Diagnostic(range=line, message="duplicate field 'f0': use ':=' to override", code="duplicate-field")
    actions = types.CodeActionParams(
        text_document=types.TextDocumentIdentifier(uri=analysis.uri), range=line, context=types.CodeActionContext(diagnostics=[duplicate])
    )
    files = _symbols.WorkspaceFiles()
    return {
        "completion of a value": timed(lambda: _completion_values.completion(analysis, value_end, None), repeat),
        "completion inside ${": timed(lambda: _completion_values.completion(analysis, in_reference, None), repeat),
        "code actions of a line": timed(lambda: _actions.code_actions(analysis, actions, None), repeat),
        "inlay hints of a screen": timed(lambda: _hints.inlay_hints(analysis, screen, []), repeat),
        "semantic tokens of a screen": timed(lambda: _tokens.in_range(analysis, screen), repeat),
        "all semantic tokens": timed(lambda: _tokens.full(analysis), max(3, repeat // 5)),
        "workspace symbols, no match": timed(lambda: files.symbols("zzz", {analysis.uri: analysis}), max(3, repeat // 5)),
        "workspace symbols, 500 shown": timed(lambda: files.symbols("", {analysis.uri: analysis}), max(3, repeat // 5)),
        "parse": timed(lambda: _quarl.parse_text(text), max(3, repeat // 5)),
    }


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--repeat", type=int, default=30)
    arguments = parser.parse_args()
    found = {name: measure(text_of_size(size), arguments.repeat) for name, size in SIZES.items()}
    small, large = found["12 KB"], found["1.25 MB"]
    print("bounded requests: 1.25 MB against 12 KB (target at most 1.5x)")
    for request in ("completion of a value", "completion inside ${", "code actions of a line", "inlay hints of a screen", "semantic tokens of a screen"):
        print(f"  {request:30} {small[request] * 1e3:8.3f} ms -> {large[request] * 1e3:8.3f} ms  "
              f"{large[request] / small[request]:5.2f}x")
    print(f"whole-document requests at 1.25 MB against one parse of it ({large['parse'] * 1e3:.1f} ms; target at most 2x)")
    for request in ("all semantic tokens", "workspace symbols, no match", "workspace symbols, 500 shown"):
        print(f"  {request:30} {large[request] * 1e3:8.1f} ms  {large[request] / large['parse']:5.2f}x")


if __name__ == "__main__":
    main()
