"""Time from a didChange to the diagnostics the language server publishes for it.

Starts ``python -m quarl.lsp`` (the module from build/python or an installed quarl), opens a generated
document of each size, then makes 20 one-line edits (a value changed, alternately breaking and mending
a ${...} reference) and reports the median and the worst wait for the publish that answers each:

  PYTHONPATH=build/python python3 bench/bench_lsp.py [--lines 5000,50000] [--changes 20]

First, in this process (--in-process 750,75000, about 12 KB and 1.25 MB): one change of a buffer to
its diagnostics as a ratio to one parse_text of it (with a "#:schema" line, to that parse and one
validation) and the split of that change into the document's reading, its findings and the rest, and
hover and definition at each size as a ratio to their time at the first.

With --instructions, the change and its split, and the first hover after a change, are also counted
in instructions by callgrind (each work in a fresh interpreter, less one that only opens the buffer),
which hold still on a loaded machine.

Then, at 1x/10x/100x sizes (--scaling), the wait for the diagnostics of the last of 100 one-character
edits sent back to back (the server takes the edits that arrive during an analysis together) and the
time of a documentSymbol request, each as a ratio to the first analysis of the same buffer.
"""

import argparse
import asyncio
import pathlib
import shutil
import statistics
import sys
import tempfile
import time

from lsprotocol import types
from pygls import uris
from pygls.lsp.client import LanguageClient

from callgrind_count import interpreter_instructions


def document(lines: int) -> str:
    """About ``lines`` lines: sections of fields, some looking up earlier fields, comments and blanks."""
    out = ["# generated", "top = 1"]
    section = 0
    while len(out) < lines - 2:
        out.append(f"[Block{section}]")
        out.append("  # fields of one block")
        for field in range(20):
            if field % 5 == 4:
                out.append(f"  f{field} = '${{Block{section}/f{field - 1}}} and ${{top}}'")
            else:
                out.append(f"  f{field} = {section * 20 + field}")
        out.append("[]")
        out.append("")
        section += 1
    return "\n".join(out) + "\n"


async def started_server() -> tuple:
    """A client of a server just started, and the queue of (arrival time, params) of what it publishes."""
    client = LanguageClient("bench", "1")
    published: asyncio.Queue = asyncio.Queue()

    @client.feature(types.TEXT_DOCUMENT_PUBLISH_DIAGNOSTICS)
    def on_diagnostics(params: types.PublishDiagnosticsParams) -> None:
        published.put_nowait((time.perf_counter(), params))

    await client.start_io(sys.executable, "-m", "quarl.lsp")
    return client, published


async def measure(lines: int, changes: int) -> list:
    client, published = await started_server()
    with tempfile.TemporaryDirectory() as folder:
        path = pathlib.Path(folder) / f"doc_{lines}.i"
        text = document(lines)
        path.write_text(text)
        uri = uris.from_fs_path(str(path))
        await client.initialize_async(types.InitializeParams(capabilities=types.ClientCapabilities()))
        client.initialized(types.InitializedParams())
        client.text_document_did_open(
            types.DidOpenTextDocumentParams(
                text_document=types.TextDocumentItem(uri=uri, language_id="qel", version=1, text=text)
            )
        )
        await published.get()
        line = text.splitlines().index("  f4 = '${Block0/f3} and ${top}'")
        waits = []
        for change in range(changes):
            name = "f3" if change % 2 else "f33"  # f33 does not exist: a diagnostic appears and goes
            new_line = f"  f4 = '${{Block0/{name}}} and ${{top}}'"
            edit = types.TextDocumentContentChangePartial(
                range=types.Range(
                    start=types.Position(line=line, character=0),
                    end=types.Position(line=line, character=len(text.splitlines()[line])),
                ),
                text=new_line,
            )
            text_lines = text.splitlines()
            text_lines[line] = new_line
            text = "\n".join(text_lines) + "\n"
            sent = time.perf_counter()
            client.text_document_did_change(
                types.DidChangeTextDocumentParams(
                    text_document=types.VersionedTextDocumentIdentifier(uri=uri, version=change + 2),
                    content_changes=[edit],
                )
            )
            arrived, params = await published.get()
            assert (len(params.diagnostics) > 0) == (name == "f33"), params.diagnostics
            waits.append((arrived - sent) * 1000)
        await client.shutdown_async(None)
        client.exit(None)
    await client.stop()
    return waits


async def measure_bursts_and_symbols(lines: int, edits: int) -> dict:
    """At one size: the wait for the diagnostics of the last of ``edits`` one-character changes sent
    back to back, the answer to a documentSymbol request, and as the peer both are measured against,
    the first analysis (didOpen to its publish) of the same buffer."""
    client, published = await started_server()
    uri = f"file:///nonexistent/burst_{lines}.i"
    text = document(lines)
    await client.initialize_async(types.InitializeParams(capabilities=types.ClientCapabilities()))
    client.initialized(types.InitializedParams())
    opened = time.perf_counter()
    client.text_document_did_open(
        types.DidOpenTextDocumentParams(
            text_document=types.TextDocumentItem(uri=uri, language_id="qel", version=1, text=text)
        )
    )
    arrived, _ = await published.get()
    out = {"analysis": arrived - opened}
    line = text.splitlines().index("top = 1")
    sent = time.perf_counter()
    for edit in range(edits):
        digit = types.Range(start=types.Position(line=line, character=6), end=types.Position(line=line, character=7))
        client.text_document_did_change(
            types.DidChangeTextDocumentParams(
                text_document=types.VersionedTextDocumentIdentifier(uri=uri, version=edit + 2),
                content_changes=[types.TextDocumentContentChangePartial(range=digit, text=str(edit % 10))],
            )
        )
    while True:
        arrived, params = await published.get()
        if params.version == edits + 1:
            break
    out["burst"] = arrived - sent
    asked = time.perf_counter()
    await client.text_document_document_symbol_async(
        types.DocumentSymbolParams(text_document=types.TextDocumentIdentifier(uri=uri))
    )
    out["symbols"] = time.perf_counter() - asked
    await client.shutdown_async(None)
    client.exit(None)
    await client.stop()
    return out


def symbols_in_process(lines: int) -> tuple:
    """The server's outline of a buffer built in this process (no transport, no client), in seconds,
    beside its peer: reading the same buffer's syntax items."""
    from quarl.lsp import _outline
    from quarl.lsp._analysis import Analysis

    text = document(lines).encode()
    analysis = Analysis(f"file:///nonexistent/outline_{lines}.i", text, 1 << 26)
    started = time.perf_counter()
    _outline.symbols(analysis)
    outline = time.perf_counter() - started
    started = time.perf_counter()
    analysis.document.items()
    analysis.positions()
    return outline, time.perf_counter() - started


def _median_seconds(call, runs: int) -> float:
    times = []
    for _ in range(runs):
        started = time.perf_counter()
        call()
        times.append(time.perf_counter() - started)
    return statistics.median(times)


def change_in_process(lines: int, runs: int) -> None:
    """One change of a buffer to its diagnostics, as the server's worker computes them (the kept
    document given the changed text, its findings, the schema's violations, positions), against one
    parse_text of the same buffer, and with a "#:schema" line against that parse plus one validation.
    Then where the time of a change goes, each part as a share of that parse: the document's reading
    of the changed text, its findings, and the rest (schema, positions and protocol types)."""
    import _quarl
    from quarl.lsp import _server

    with tempfile.TemporaryDirectory() as folder:
        path = pathlib.Path(folder) / f"doc_{lines}.i"
        text = document(lines).encode()
        # A change: one value edited, alternately breaking and mending a reference.
        texts = [text, text.replace(b"${Block0/f3}", b"${Block0/f33}", 1)]
        uri = uris.from_fs_path(str(path))

        def changes(prefix: bytes = b""):
            kept, _ = _server._analysed(None, uri, prefix + text, None, 1 << 26, {})
            count = iter(range(1 << 30))
            return kept, lambda: prefix + texts[next(count) % 2]

        parse = _median_seconds(lambda: _quarl.parse_text(text.decode()), runs)
        kept, changed = changes()
        change = _median_seconds(lambda: _server._analysed(kept, uri, changed(), None, 1 << 26, {}), runs)
        reading = _median_seconds(lambda: kept.update(changed(), 1 << 26, {}), runs)
        findings = _median_seconds(lambda: (kept.update(changed(), 1 << 26, {}), kept.document.findings()), runs) - reading
        (pathlib.Path(folder) / "schema.json").write_text(_quarl.infer_schema([_quarl.parse_text(text.decode())]))
        typed = b"#:schema schema.json\n" + text
        schema = _quarl.Schema.load(str(pathlib.Path(folder) / "schema.json"))
        peer = _median_seconds(lambda: schema.validate(_quarl.parse_text(typed.decode())), runs)
        kept, changed = changes(b"#:schema schema.json\n")
        with_schema = _median_seconds(lambda: _server._analysed(kept, uri, changed(), None, 1 << 26, {}), runs)
    print(f"{len(text) / 1e6:6.2f} MB: change -> diagnostics {change * 1000:7.1f} ms = {change / parse:4.2f}x parse_text "
          f"({parse * 1000:.1f} ms); with #:schema {with_schema * 1000:7.1f} ms = {with_schema / peer:4.2f}x parse + validate "
          f"({peer * 1000:.1f} ms)")
    print(f"          where a change goes, in parses: reading {reading / parse:4.2f}, findings {findings / parse:4.2f}, "
          f"the rest {(change - reading - findings) / parse:4.2f}")


# The work whose instructions are counted, `count` times, in a fresh interpreter: "nothing" opens the
# buffer's analysis as the others do before their work, so that it is what they subtract.
COUNTED = """
import pathlib, sys, tempfile
sys.path.insert(0, {bench!r})  # the module comes from PYTHONPATH, as this script's does
import _quarl
from bench_lsp import document
from lsprotocol import types
from pygls import uris
from quarl.lsp import _navigation, _server
work, count = {work!r}, {count}
text = document({lines}).encode()
texts = [text, text.replace(b"${{Block0/f3}}", b"${{Block0/f33}}", 1)]
as_str = text.decode()
line = as_str.splitlines().index("  f4 = '${{Block0/f3}} and ${{top}}'")
at = types.Position(line=line, character=len("  f4 = '${{Block0/f"))
with tempfile.TemporaryDirectory() as folder:
    uri = uris.from_fs_path(str(pathlib.Path(folder) / "doc.i"))
    kept, _ = _server._analysed(None, uri, text, None, 1 << 26, {{}})
    for turn in range(count):
        changed = texts[(turn + 1) % 2]
        if work == "parse":
            _quarl.parse_text(as_str)
        elif work == "change":
            _server._analysed(kept, uri, changed, None, 1 << 26, {{}})
        elif work == "reading":
            kept.update(changed, 1 << 26, {{}})
        elif work == "findings":
            kept.update(changed, 1 << 26, {{}})
            kept.document.findings()
        elif work == "hover":
            kept.update(changed, 1 << 26, {{}})
            _navigation.hover(kept, at)
"""


def change_in_instructions(lines: int, count: int = 3) -> None:
    """The change of change_in_process and its split, and the first hover after a change (the name
    index it makes, beyond the reading), each in instructions as a share of one parse_text."""
    if shutil.which("valgrind") is None:
        raise SystemExit("--instructions needs valgrind")

    def counted(work: str) -> int:
        script = COUNTED.format(bench=str(pathlib.Path(__file__).parent), work=work, count=count, lines=lines)
        return interpreter_instructions(script)

    base = counted("nothing")
    per = {work: (counted(work) - base) / count for work in ("parse", "change", "reading", "findings", "hover")}
    parse = per["parse"]
    findings = per["findings"] - per["reading"]
    print(f"{len(document(lines)) / 1e6:6.2f} MB, instructions (callgrind): one parse_text {parse / 1e6:.1f} M; "
          f"change -> diagnostics {per['change'] / parse:5.3f}x parse_text: reading {per['reading'] / parse:4.2f}, "
          f"findings {findings / parse:4.2f}, the rest {(per['change'] - per['findings']) / parse:4.2f}; "
          f"first hover after a change {(per['hover'] - per['reading']) / parse:4.2f}")


def requests_in_process(sizes: list, runs: int) -> None:
    """Hover and definition on ${Block0/f3} of a buffer of each size (the analysis made once), each as
    a ratio to its time on the first size; the first request after a change makes the name index."""
    from lsprotocol import types as lsp
    from quarl.lsp import _navigation
    from quarl.lsp._analysis import Analysis

    base = {}
    for lines in sizes:
        text = document(lines)
        line = text.splitlines().index("  f4 = '${Block0/f3} and ${top}'")
        at = lsp.Position(line=line, character=len("  f4 = '${Block0/f"))
        analysis = Analysis(f"file:///nonexistent/requests_{lines}.i", text.encode(), 1 << 26)
        started = time.perf_counter()
        _navigation.definition(analysis, at)
        first = time.perf_counter() - started
        found = {
            "hover": _median_seconds(lambda: _navigation.hover(analysis, at), runs),
            "definition": _median_seconds(lambda: _navigation.definition(analysis, at), runs),
        }
        base = base or found
        print(f"{len(text) / 1e6:6.2f} MB: " + "; ".join(
            f"{name} {seconds * 1000:6.3f} ms ({seconds / base[name]:4.2f}x)" for name, seconds in found.items()
        ) + f"; first request after a change {first * 1000:6.2f} ms")


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--lines", default="5000,50000")
    parser.add_argument("--changes", type=int, default=20)
    parser.add_argument("--scaling", default="1000,10000,100000",
                        help="sizes (1x/10x/100x) for the burst of edits and the document symbols")
    parser.add_argument("--edits", type=int, default=100)
    parser.add_argument("--in-process", default="750,75000",
                        help="sizes (12 KB and 1.25 MB by default) for the change and the requests measured in process")
    parser.add_argument("--runs", type=int, default=15)
    parser.add_argument("--instructions", action="store_true",
                        help="also count the change at the largest in-process size in instructions (needs valgrind)")
    arguments = parser.parse_args()
    in_process = [int(n) for n in arguments.in_process.split(",") if n]
    for lines in in_process:
        change_in_process(lines, arguments.runs)
    if arguments.instructions and in_process:
        change_in_instructions(max(in_process))
    requests_in_process(in_process, arguments.runs)
    for lines in (int(n) for n in arguments.scaling.split(",") if n):
        outline, peer = symbols_in_process(lines)
        print(f"{lines:>7} lines: outline in process {outline * 1000:8.1f} ms "
              f"({outline / peer:5.1f}x reading its items and line table)")
    for lines in (int(n) for n in arguments.scaling.split(",") if n):
        found = asyncio.run(measure_bursts_and_symbols(lines, arguments.edits))
        print(f"{lines:>7} lines: first analysis {found['analysis'] * 1000:8.1f} ms; "
              f"{arguments.edits} edits -> last diagnostics {found['burst'] * 1000:8.1f} ms "
              f"({found['burst'] / found['analysis']:5.2f}x the analysis); "
              f"documentSymbol {found['symbols'] * 1000:8.1f} ms ({found['symbols'] / found['analysis']:5.2f}x)")
    for lines in (int(n) for n in arguments.lines.split(",") if n):
        waits = asyncio.run(measure(lines, arguments.changes))
        print(f"{lines:>7} lines: didChange -> publishDiagnostics median {statistics.median(waits):7.1f} ms, "
              f"worst {max(waits):7.1f} ms over {len(waits)} changes")


if __name__ == "__main__":
    main()
