"""Times the document as written against one parse of the same text, in one run.

  PYTHONPATH=build/python python3 bench/bench_model.py [--docs DIR] [--size 1m] [--memory 10m] [--repeats 7]

Ratios, each against the fastest parse_text of the same text in processor time:
  - open_source + one set on its line + text(): an editor's or a script's whole edit of a file;
  - update_text + findings() on an open document: what one change of a buffer costs a language
    server before it publishes the diagnostics;
  - check_file, which `quarl check` runs, against one parse_file + check_tree, the check as it was
    made before it read through the document model;
and the peak resident memory of a process that opens the --memory document as written and settles
its effective tree, against one that only parses it (parse_file), each in a fresh interpreter.

Processor time on a shared machine moves with the load, most for work that touches much fresh
memory. With --instructions the same ratios are also given in instructions, counted by callgrind
(valgrind) in one interpreter per measurement, less one that runs the same script without the work:
repeatable from run to run.
"""

import argparse
import pathlib
import shutil
import subprocess
import sys
import time

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent / "build" / "python"))

import _quarl  # noqa: E402
from callgrind_count import interpreter_instructions  # noqa: E402


def fastest(call, repeats):
    best = float("inf")
    for _ in range(repeats):
        start = time.process_time()
        call()
        best = min(best, time.process_time() - start)
    return best


def first_integer_field(doc):
    """The path of the first field whose value is a plain integer: a value set on its own line."""
    text = doc.text()
    for index, item in enumerate(doc.items()):
        if str(item.kind).endswith("field") and "=" == text[item.op[0]:item.op[1]].decode():
            value = text[item.value[0]:item.value[1]]
            if value.lstrip(b"-").isdigit():
                return doc.block_path(index) + "/" + text[item.name[0]:item.name[1]].decode()
    raise SystemExit("no integer field in the document")


def peak_kib(statement):
    """The peak resident memory, in KiB, of a fresh interpreter running `statement`."""
    code = (
        f"import sys; sys.path.insert(0, {str(HERE.parent / 'build' / 'python')!r}); import _quarl, resource; "
        f"{statement}; print(resource.getrusage(resource.RUSAGE_SELF).ru_maxrss)"
    )
    return int(subprocess.run([sys.executable, "-c", code], check=True, capture_output=True, text=True).stdout)


# The work whose instructions are counted, `count` times, in a fresh interpreter: "nothing" reads
# the text and opens the document as the others do before their work, so that it is what they subtract.
COUNTED = """
import sys
sys.path.insert(0, {module!r})
import _quarl
path, field, count = {path!r}, {field!r}, {count}
text = open(path, "rb").read()
as_str = text.decode()
doc = _quarl.open_source(path, overlays={{path: text}})
doc.findings()
variants = [text, text.replace(b"\\n", b"\\n\\n", 1)]
for turn in range(count):
    if {work!r} == "parse":
        _quarl.parse_text(as_str)
    elif {work!r} == "edit":
        edited = _quarl.open_source(path)
        edited.set(field, 12345)
        edited.text()
        del edited
    elif {work!r} == "change":
        doc.update_text(path, variants[(turn + 1) % 2])
        doc.findings()
    elif {work!r} == "check":
        _quarl.check_file(path)
    elif {work!r} == "parse_check":
        _quarl.check_tree(_quarl.parse_file(path))
"""


def instructions(work, path, field, count):
    """Instructions of a fresh interpreter doing `work` `count` times, as callgrind counts them."""
    script = COUNTED.format(module=str(HERE.parent / "build" / "python"), path=str(path), field=field,
                            count=count, work=work)
    return interpreter_instructions(script)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--docs", default=str(HERE / "documents"))
    parser.add_argument("--size", default="1m")
    parser.add_argument("--memory", default="10m")
    parser.add_argument("--repeats", type=int, default=7)
    parser.add_argument("--instructions", action="store_true",
                        help="also count instructions with callgrind (needs valgrind)")
    args = parser.parse_args()
    docs = pathlib.Path(args.docs)
    path = docs / f"doc_{args.size}.i"
    text = path.read_bytes()
    as_str = text.decode()

    parse = fastest(lambda: _quarl.parse_text(as_str), args.repeats)

    probe = _quarl.open_source(path)
    field = first_integer_field(probe).lstrip("/")

    def edit():
        doc = _quarl.open_source(path)
        doc.set(field, 12345)
        doc.text()

    edited = fastest(edit, args.repeats)

    doc = _quarl.open_source(path, overlays={path: text})
    doc.findings()
    variants = [text, text.replace(b"\n", b"\n\n", 1)]
    turn = [0]

    def change():
        turn[0] += 1
        doc.update_text(path, variants[turn[0] % 2])
        doc.findings()

    changed = fastest(change, args.repeats)
    checked = fastest(lambda: _quarl.check_file(path), args.repeats)
    parsed_and_checked = fastest(lambda: _quarl.check_tree(_quarl.parse_file(path)), args.repeats)

    print(f"document {path.name}, {len(text) / 1e6:.2f} MB; parse_text {parse * 1e3:.1f} ms (processor time)")
    print(f"open_source + set + text()   {edited * 1e3:8.1f} ms  {edited / parse:5.2f} x parse_text")
    print(f"update_text + findings()     {changed * 1e3:8.1f} ms  {changed / parse:5.2f} x parse_text")
    print(f"check_file                   {checked * 1e3:8.1f} ms  {checked / parsed_and_checked:5.2f} x parse_file + check_tree")

    if args.instructions:
        if shutil.which("valgrind") is None:
            raise SystemExit("--instructions needs valgrind")
        count = 3
        base = instructions("nothing", path, field, count)
        per = {work: (instructions(work, path, field, count) - base) / count
               for work in ("parse", "edit", "change", "check", "parse_check")}
        print(f"instructions (callgrind), one parse_text {per['parse'] / 1e6:.1f} M")
        print(f"open_source + set + text()   {per['edit'] / 1e6:8.1f} M   {per['edit'] / per['parse']:5.2f} x parse_text")
        print(f"update_text + findings()     {per['change'] / 1e6:8.1f} M   {per['change'] / per['parse']:5.2f} x parse_text")
        print(f"check_file                   {per['check'] / 1e6:8.1f} M   "
              f"{per['check'] / per['parse_check']:5.2f} x parse_file + check_tree")

    big = docs / f"doc_{args.memory}.i"
    model = peak_kib(f"doc = _quarl.open_source({str(big)!r}); doc.findings()")
    parsed = peak_kib(f"tree = _quarl.parse_file({str(big)!r})")
    print(f"peak memory, {big.name}: document as written with its tree {model / 1024:.0f} MiB, "
          f"parse_file {parsed / 1024:.0f} MiB ({model / parsed:.2f} x)")


if __name__ == "__main__":
    main()
